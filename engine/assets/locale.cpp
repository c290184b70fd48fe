/*
 * Loads the language list and one table of terms per language, answers lookups from the current
 * language's table and tells interested code when the language changes. A lookup first fills in
 * parameters from the registered providers and then, if asked, puts right-to-left text into
 * display order. SetCurrentLanguage switches the index, runs the localizers and then the language
 * listeners, both through CallEach, which copes with callbacks that add or remove entries. All of
 * this works on the one LocaleState returned by State(), with no locking.
 */
#include "engine/assets/locale.h"

#include "engine/base/utf8.h"

#include "engine/assets/resources.h"
#include "engine/base/log.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

namespace engine {
namespace fs = std::filesystem;

namespace {

// texts serves lookups and sorts its keys; order keeps them as the file lists them, for
// GetTermsList.
struct Table {
    std::vector<std::string> order;
    std::map<std::string, std::string, std::less<>> texts;
};

// Holds either a target or a callback, not both; LocalizeAll calls the target when there is one.
// The id lets CallEach find the entry again after the list has changed.
struct Localizer {
    Locale::ListenerId id;
    ILocalizeTarget* target;
    std::function<void()> callback;
    std::shared_ptr<LifeToken> owner; // set for owner-bound localizers
    bool Live() const { return owner == nullptr || owner->alive; }
};

struct LanguageListener {
    Locale::ListenerId id;
    std::function<void(const LanguageInfo&)> callback;
};

// languages and tables run in parallel: tables[i] belongs to languages[i], and Load replaces both
// together so that current fits both.
struct LocaleState {
    bool loaded = false;
    // Set once Initialize has tried to load, whether or not that worked; loaded tells whether a
    // Load succeeded.
    bool initialized = false;
    std::vector<LanguageInfo> languages;
    std::vector<Table> tables;
    std::size_t current = 0; // index into languages; meaningful only when languages is not empty
    // Not owned, and asked in the order they were added.
    std::vector<ILocalizationParamsProvider*> providers;
    std::vector<Localizer> localizers;
    std::vector<LanguageListener> listeners;
    // Shared by localizers and listeners. It starts at 1 because 0 is what a refused registration
    // returns.
    Locale::ListenerId nextId = 1;
};

LocaleState& State() {
    static LocaleState state;
    return state;
}

const Table* CurrentTable() {
    auto& state = State();
    if (state.languages.empty()) {
        return nullptr;
    }
    return &state.tables[state.current];
}

// Folds the letters A to Z alone, so "EN" equals "en", while other letters must match byte for
// byte. The sizes are compared first because std::equal reads as many characters from b as a has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Codes become file names, and they come from a data file.
bool IsValidCode(std::string_view code) {
    // With neither dots nor slashes allowed, a code such as "pt-BR" passes and "../x" does not, so
    // the file name built from it stays within the language directory.
    return !code.empty() && code.size() <= 32 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// A file that cannot be opened and one that does not parse both give nullopt. The ordered JSON
// type keeps members in file order, which ReadTable passes on to Table::order.
std::optional<nlohmann::ordered_json> ReadJson(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

// Failure gives an empty table instead of an error, so Load still gets one table per language and
// the two lists stay parallel.
Table ReadTable(const fs::path& path, const std::string& code) {
    Table table;
    auto json = ReadJson(path);
    if (!json || !json->is_object()) {
        Log::Error("Language table missing or malformed: " + code);
        return table;
    }
    for (const auto& [key, value] : json->items()) {
        if (!value.is_string()) {
            Log::Warning("Language table " + code + ": term " + key + " is not a text");
            continue;
        }
        // A key joins the order list only if the map accepted it, so both hold the same terms.
        if (table.texts.emplace(key, value.get<std::string>()).second) {
            table.order.push_back(key);
        }
    }
    return table;
}

// --- text helpers -------------------------------------------------------------------------------------

bool IsLatinAlnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// These join a left-to-right run only when a Latin letter or digit follows, as in "3.5" or
// "10:30".
bool IsInnerPunctuation(char32_t c) {
    return c == '.' || c == ',' || c == ':' || c == '/' || c == '-' || c == '_' || c == '%' || c == '+' ||
           c == '\'';
}

// Reversing a line swaps the places of an opening and a closing bracket, so each must become its
// partner to still enclose the same text.
char32_t Mirror(char32_t c) {
    switch (c) {
    case '(':
        return ')';
    case ')':
        return '(';
    case '[':
        return ']';
    case ']':
        return '[';
    case '{':
        return '}';
    case '}':
        return '{';
    case '<':
        return '>';
    case '>':
        return '<';
    default:
        return c;
    }
}

// One line into display order: characters reversed, left-to-right runs kept, brackets mirrored.
std::string ReverseLine(const std::vector<char32_t>& line) {
    // A token is what moves as a unit: a whole left-to-right run, or any other single character.
    // With X and Y standing for right-to-left letters, the line "XY 12.5" splits into X, Y, a
    // space and "12.5", and comes out as "12.5 YX".
    std::vector<std::vector<char32_t>> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (!IsLatinAlnum(line[i])) {
            tokens.push_back({Mirror(line[i])});
            ++i;
            continue;
        }
        std::size_t end = i;
        // Punctuation needs a letter or digit right behind it to stay in the run. In "1,250." the
        // comma is kept inside, while the final dot becomes a token of its own and moves to the
        // other side of the number.
        while (end < line.size() &&
               (IsLatinAlnum(line[end]) ||
                (IsInnerPunctuation(line[end]) && end + 1 < line.size() && IsLatinAlnum(line[end + 1])))) {
            ++end;
        }
        tokens.emplace_back(line.begin() + static_cast<std::ptrdiff_t>(i),
                            line.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    std::string out;
    // The tokens are walked backwards but the characters within each forwards, which keeps numbers
    // and Latin words readable.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        for (char32_t c : *it) {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// Greedy wrap at spaces; a word longer than the limit stands on its own line.
std::vector<std::vector<char32_t>> Wrap(const std::vector<char32_t>& line, std::size_t limit) {
    // The limit counts code points, not bytes, as the line is already decoded.
    std::vector<std::vector<char32_t>> lines;
    std::vector<char32_t> current;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ') {
            ++end;
        }
        std::size_t wordLength = end - i;
        // The 1 is the space that would join the word to the line. With a limit of 10, "hello" and
        // "world" need 5 + 1 + 5 = 11 and are split; with 11 they share a line. An empty current
        // line takes a word of any length, so the loop always moves on.
        if (!current.empty() && current.size() + 1 + wordLength > limit) {
            lines.push_back(std::move(current));
            // A moved-from vector has no guaranteed content, so it is emptied explicitly before
            // reuse.
            current.clear();
        } else if (!current.empty()) {
            current.push_back(' ');
        }
        current.insert(current.end(), line.begin() + static_cast<std::ptrdiff_t>(i),
                       line.begin() + static_cast<std::ptrdiff_t>(end));
        i = end < line.size() ? end + 1 : end;
    }
    // The last line is added even when empty, so an empty input gives one empty line and blank
    // lines in a text survive.
    lines.push_back(std::move(current));
    return lines;
}

// A provider that translates a parameter may apply parameters again; a term that names itself must not
// recurse without end.
thread_local int parameterDepth = 0;
// Calls nested at depths 0 to 3 fill in parameters; a fifth one inside them returns its text with
// the placeholders left in.
constexpr int MaxParameterDepth = 4;

// Takes the ids first and looks each one up again just before its call, because a callback may add
// or remove entries and so invalidate iterators. Entries added during the round wait for the next
// one. An exception is logged and does not keep the remaining callbacks from running.
template <typename Entry, typename Call> void CallEach(std::vector<Entry>& entries, Call call) {
    std::vector<Locale::ListenerId> ids;
    ids.reserve(entries.size());
    for (const auto& entry : entries) {
        ids.push_back(entry.id);
    }
    for (auto id : ids) {
        auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries.end()) {
            continue; // removed by an earlier callback
        }
        Entry entry = *it; // the callback may change the list
        try {
            call(entry);
        } catch (const std::exception& e) {
            Log::Error(std::string("Localization callback failed: ") + e.what());
        } catch (...) {
            Log::Error("Localization callback failed");
        }
    }
}

} // namespace

// Builds the new lists in locals and swaps them in at the end, so an unreadable language list
// returns false with the old languages still in use. A bad entry is skipped without failing the
// load. The localizers are not run here.
bool Locale::Load(const fs::path& directory) {
    auto& state = State();
    auto json = ReadJson(directory / "languages.json");
    if (!json || !json->is_array()) {
        Log::Error("Language list missing or malformed: " + (directory / "languages.json").string());
        return false;
    }
    std::vector<LanguageInfo> languages;
    for (const auto& entry : *json) {
        if (!entry.is_object() || !entry.contains("code") || !entry["code"].is_string()) {
            Log::Error("Language entry without a code");
            continue;
        }
        LanguageInfo info;
        info.code = entry["code"].get<std::string>();
        if (!IsValidCode(info.code)) {
            Log::Error("Invalid language code: " + info.code);
            continue;
        }
        // The comparison is exact, so "en" and "EN" count as two languages. The first entry with a
        // code is the one kept.
        if (std::any_of(languages.begin(), languages.end(),
                        [&](const LanguageInfo& l) { return l.code == info.code; })) {
            Log::Warning("Duplicate language code: " + info.code);
            continue;
        }
        info.name = entry.contains("name") && entry["name"].is_string() ? entry["name"].get<std::string>()
                                                                        : info.code;
        info.rightToLeft = entry.contains("rtl") && entry["rtl"].is_boolean() && entry["rtl"].get<bool>();
        languages.push_back(std::move(info));
    }
    std::vector<Table> tables;
    for (const auto& language : languages) {
        tables.push_back(ReadTable(directory / (language.code + ".json"), language.code));
    }
    // The code has to be read before the lists are replaced. It carries the chosen language over a
    // reload even if its position changed; if it is gone, or on the first load, the first language
    // becomes current.
    std::string previous = CurrentLanguageCode();
    state.languages = std::move(languages);
    state.tables = std::move(tables);
    state.current = 0;
    for (std::size_t i = 0; i < state.languages.size(); ++i) {
        if (state.languages[i].code == previous) {
            state.current = i;
        }
    }
    // This also holds for an empty language list, which is why lookups test languages and not
    // loaded.
    state.loaded = true;
    return true;
}

bool Locale::Initialize() {
    auto& state = State();
    if (!state.initialized) {
        // Set before loading, so a failed attempt is not repeated on every call; Reset clears it.
        state.initialized = true;
        Load(Resources::DataDirectory() / "i18n");
    }
    return state.loaded;
}

bool Locale::IsLoaded() {
    return State().loaded;
}

// Providers, localizers and listeners go as well, and ids start again at 1. An id from before the
// reset may therefore match a new registration and must not be used any more.
void Locale::Reset() {
    State() = LocaleState{};
}

const std::vector<LanguageInfo>& Locale::Languages() {
    return State().languages;
}

std::string Locale::CurrentLanguage() {
    auto& state = State();
    return state.languages.empty() ? std::string() : state.languages[state.current].name;
}

std::string Locale::CurrentLanguageCode() {
    auto& state = State();
    return state.languages.empty() ? std::string() : state.languages[state.current].code;
}

// Accepts a code or a display name. Returns false and keeps the current language when nothing
// matches.
bool Locale::SetCurrentLanguage(std::string_view nameOrCode) {
    auto& state = State();
    if (!state.loaded) {
        Initialize(); // settings may choose the language before anything asked for a text
    }
    auto find = [&](auto equal) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < state.languages.size(); ++i) {
            if (equal(state.languages[i].code, nameOrCode) || equal(state.languages[i].name, nameOrCode)) {
                return i;
            }
        }
        return std::nullopt;
    };
    // The exact pass covers the whole list before the looser one starts, so an exact match wins
    // over an earlier language that differs just in case.
    auto index = find([](std::string_view a, std::string_view b) { return a == b; });
    if (!index) {
        index = find(EqualsIgnoringCase);
    }
    if (!index) {
        Log::Warning("Unknown language: " + std::string(nameOrCode));
        return false;
    }
    // Choosing the language already in use succeeds without calling any localizer or listener.
    if (*index == state.current) {
        return true;
    }
    // The index changes first so that localizers already read the new language's texts; listeners
    // run after them and find those texts in place.
    state.current = *index;
    LocalizeAll();
    // A copy, so every listener of this round gets the same language even if one of them reloads
    // the list or switches again.
    LanguageInfo language = state.languages[state.current];
    CallEach(state.listeners, [&](LanguageListener& listener) { listener.callback(language); });
    return true;
}

bool Locale::IsRightToLeft() {
    auto& state = State();
    return !state.languages.empty() && state.languages[state.current].rightToLeft;
}

// nullopt means no language or no such term, which differs from a term whose text is empty.
// maxLineLength has an effect only when right-to-left fixing takes place.
std::optional<std::string> Locale::TryGetTranslation(std::string_view key, bool fixForRTL, int maxLineLength,
                                                     bool applyParameters) {
    const Table* table = CurrentTable();
    if (table == nullptr) {
        return std::nullopt;
    }
    auto it = table->texts.find(key);
    if (it == table->texts.end()) {
        return std::nullopt;
    }
    // Parameters go in before the right-to-left step: reversing first would mirror and reorder the
    // "{[" marks, and the inserted values would be left out of the wrapping.
    std::string text = applyParameters ? ApplyParameters(it->second) : it->second;
    if (fixForRTL && IsRightToLeft()) {
        text = FixRightToLeft(text, maxLineLength);
    }
    return text;
}

// A missing term and an empty text both give an empty string here; TryGetTranslation or HasTerm
// tells them apart.
std::string Locale::GetTranslation(std::string_view key, bool fixForRTL, int maxLineLength,
                                   bool applyParameters) {
    return TryGetTranslation(key, fixForRTL, maxLineLength, applyParameters).value_or(std::string());
}

bool Locale::HasTerm(std::string_view key) {
    const Table* table = CurrentTable();
    return table != nullptr && table->texts.find(key) != table->texts.end();
}

// Merges the terms of all languages, keeping the first appearance of each. Tables with A, B and B,
// C give A, B, C.
std::vector<std::string> Locale::GetTermsList() {
    auto& state = State();
    std::vector<std::string> terms;
    std::map<std::string_view, bool, std::less<>> seen;
    for (const auto& table : state.tables) {
        for (const auto& key : table.order) {
            if (seen.emplace(key, true).second) {
                terms.push_back(key);
            }
        }
    }
    return terms;
}

// Replaces each "{[NAME]}" with the first value a provider gives. In "Hi {[NAME]}!" the opening
// mark is at 3 and the closing one at 9, so the name is the 4 characters from 5 on; with the value
// "Ann" the result is "Hi Ann!". Inserted values are not scanned again.
std::string Locale::ApplyParameters(std::string_view text) {
    if (parameterDepth >= MaxParameterDepth || text.find("{[") == std::string_view::npos) {
        return std::string(text);
    }
    ++parameterDepth;
    // The destructor lowers the depth on every way out, including an exception from a provider;
    // otherwise this thread would soon stop filling in parameters.
    struct DepthGuard {
        ~DepthGuard() { --parameterDepth; }
    } guard;
    // A provider may remove itself while asked.
    std::vector<ILocalizationParamsProvider*> providers = State().providers;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find("{[", i);
        if (open == std::string_view::npos) {
            break;
        }
        std::size_t close = text.find("]}", open + 2);
        if (close == std::string_view::npos) {
            break;
        }
        out.append(text.substr(i, open - i));
        std::string_view name = text.substr(open + 2, close - open - 2);
        std::optional<std::string> value;
        if (!name.empty()) {
            for (auto* provider : providers) {
                // The loop runs over a copy, so the live list is asked again: a provider removed
                // by an earlier one may no longer exist.
                if (!HasParameterProvider(provider)) {
                    continue;
                }
                value = provider->GetParameterValue(name);
                if (value) {
                    break;
                }
            }
        }
        // A parameter nobody knows, or one with an empty name, stays in the text exactly as
        // written.
        out.append(value ? std::string_view(*value) : text.substr(open, close + 2 - open));
        i = close + 2;
    }
    // Copies what follows the last placeholder, including a "{[" that is never closed.
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

// Wraps before reversing, so the first words of the text land on the top line. Wrapping the
// reversed text would put the end of the sentence there.
std::string Locale::FixRightToLeft(std::string_view text, int maxLineLength) {
    std::string out;
    std::size_t start = 0;
    bool first = true;
    // The test includes the end position so that a text ending in a newline keeps its last, empty
    // line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = DecodeUtf8(text.substr(start, end - start));
        std::vector<std::vector<char32_t>> segments;
        if (maxLineLength > 0) {
            segments = Wrap(line, static_cast<std::size_t>(maxLineLength));
        } else {
            segments.push_back(std::move(line));
        }
        for (const auto& segment : segments) {
            if (!first) {
                out.push_back('\n');
            }
            first = false;
            out += ReverseLine(segment);
        }
        start = end + 1;
    }
    return out;
}

// The value is an asset name, so it is read raw: reordering or parameters could change it into a
// name that matches nothing.
std::string Locale::GetFontName() {
    return GetTranslation(FontTerm, false, 0, false);
}

std::string Locale::GetMaterialName() {
    return GetTranslation(MaterialTerm, false, 0, false);
}

// Null and repeated providers are ignored. Just the pointer is kept, so a provider must be removed
// before it is destroyed.
void Locale::AddParameterProvider(ILocalizationParamsProvider* provider) {
    auto& providers = State().providers;
    if (provider != nullptr && !HasParameterProvider(provider)) {
        providers.push_back(provider);
    }
}

void Locale::RemoveParameterProvider(ILocalizationParamsProvider* provider) {
    auto& providers = State().providers;
    providers.erase(std::remove(providers.begin(), providers.end(), provider), providers.end());
}

bool Locale::HasParameterProvider(const ILocalizationParamsProvider* provider) {
    const auto& providers = State().providers;
    return std::find(providers.begin(), providers.end(), provider) != providers.end();
}

// A target is registered once; adding it again changes nothing. It is not localized on the spot
// but at the next LocalizeAll.
void Locale::AddLocalizer(ILocalizeTarget* target) {
    auto& state = State();
    if (target == nullptr || std::any_of(state.localizers.begin(), state.localizers.end(),
                                         [&](const Localizer& l) { return l.target == target; })) {
        return;
    }
    state.localizers.push_back({state.nextId++, target, {}, nullptr});
}

void Locale::RemoveLocalizer(ILocalizeTarget* target) {
    auto& localizers = State().localizers;
    std::erase_if(localizers, [&](const Localizer& l) { return l.target == target; });
}

Locale::ListenerId Locale::AddLocalizer(std::function<void()> localize) {
    auto& state = State();
    if (!localize) {
        return 0;
    }
    ListenerId id = state.nextId++;
    state.localizers.push_back({id, nullptr, std::move(localize), nullptr});
    return id;
}

// The entry shares the life token and not the owner itself. Once the token is no longer alive the
// callback is not run, and the next LocalizeAll or LocalizerCount drops the entry.
Locale::ListenerId Locale::AddLocalizer(std::shared_ptr<LifeToken> owner, std::function<void()> localize) {
    auto& state = State();
    if (owner == nullptr || !owner->alive || !localize) {
        return 0;
    }
    ListenerId id = state.nextId++;
    state.localizers.push_back({id, nullptr, std::move(localize), std::move(owner)});
    return id;
}

void Locale::RemoveLocalizer(ListenerId id) {
    auto& localizers = State().localizers;
    std::erase_if(localizers, [&](const Localizer& l) { return l.id == id; });
}

// Drops entries of dead owners first, so the number covers live localizers alone.
std::size_t Locale::LocalizerCount() {
    auto& localizers = State().localizers;
    std::erase_if(localizers, [](const Localizer& l) { return !l.Live(); });
    return localizers.size();
}

void Locale::LocalizeAll() {
    auto& localizers = State().localizers;
    std::erase_if(localizers, [](const Localizer& l) { return !l.Live(); });
    // CallEach passes a copy of the entry, but the copy shares the life token, so an owner that
    // died earlier in this round is still noticed.
    CallEach(localizers, [](Localizer& localizer) {
        if (!localizer.Live()) {
            return; // destroyed by an earlier localizer
        }
        if (localizer.target != nullptr) {
            localizer.target->OnLocalize();
        } else {
            localizer.callback();
        }
    });
}

// Returns 0 for an empty function. The listener is not called for the current language, just for
// later changes.
Locale::ListenerId Locale::AddLanguageChangedListener(std::function<void(const LanguageInfo&)> listener) {
    auto& state = State();
    if (!listener) {
        return 0;
    }
    ListenerId id = state.nextId++;
    state.listeners.push_back({id, std::move(listener)});
    return id;
}

void Locale::RemoveLanguageChangedListener(ListenerId id) {
    std::erase_if(State().listeners, [&](const LanguageListener& l) { return l.id == id; });
}

} // namespace engine
