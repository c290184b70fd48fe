/*
 * Tests texts for acceptance and cleans them for display against a list of forbidden words. The
 * list is stored in lower case and each lookup lowers the text too, so both sides compare alike.
 * The manager holds one filter, loaded on waking unless one was set before; without a filter the
 * rules for blanks and brackets still apply.
 */
#include "ui/string_filter_manager.h"

#include "core/data_asset_json.h"
#include "core/settings_manager.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace ui {
namespace {

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool CensorsProfanity() {
    // Without a settings manager the text is censored.
    auto* settings = core::SettingsManager::Instance();
    return settings == nullptr || settings->GetSettings().censorProfanity;
}

} // namespace

WordListFilter::WordListFilter(std::vector<std::string> words) {
    for (auto& word : words) {
        // An empty word would be found in every text, and IsAllowed would then refuse them all.
        if (!word.empty()) {
            words_.push_back(LowerAscii(word));
        }
    }
}

std::unique_ptr<WordListFilter> WordListFilter::FromAsset() {
    std::vector<std::string> words;
    if (const auto text = core::DataAssetJson::LoadText("Data/BadWords")) {
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            // A carriage return or blank left at the end would become part of the word and keep it
            // from matching.
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) {
                line.pop_back();
            }
            words.push_back(line);
        }
    }
    return std::make_unique<WordListFilter>(std::move(words));
}

bool WordListFilter::ContainsBadWord(std::string_view text) const {
    const std::string lowered = LowerAscii(text);
    return std::any_of(words_.begin(), words_.end(),
                       [&](const std::string& word) { return lowered.find(word) != std::string::npos; });
}

std::string WordListFilter::ReplaceBadWords(std::string_view text) const {
    std::string out(text);
    const std::string lowered = LowerAscii(text);
    for (const auto& word : words_) {
        // Searching the lowered copy, not the masked one, keeps overlapping matches findable: "aa"
        // in "aaa" masks all three bytes.
        for (std::size_t at = lowered.find(word); at != std::string::npos; at = lowered.find(word, at + 1)) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
                      out.begin() + static_cast<std::ptrdiff_t>(at + word.size()), '*');
        }
    }
    return out;
}

void StringFilterManager::Awake() {
    if (!filter_) {
        filter_ = WordListFilter::FromAsset();
    }
}

bool StringFilterManager::IsAllowed(std::string_view text) const {
    if (filter_ && filter_->ContainsBadWord(text)) {
        return false;
    }
    if (text.find("  ") != std::string_view::npos || text.find("__") != std::string_view::npos) {
        return false;
    }
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

std::string StringFilterManager::FilterString(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    // Brackets go first, so a word they split is whole again when the mask runs.
    for (char c : text) {
        if (c != '<' && c != '>') {
            out.push_back(c);
        }
    }
    if (filter_ && CensorsProfanity()) {
        out = filter_->ReplaceBadWords(out);
    }
    // The search resumes at the same position, so three blanks shrink to two and then to one.
    for (std::size_t at = out.find("  "); at != std::string::npos; at = out.find("  ", at)) {
        out.erase(at, 1);
    }
    return out;
}

} // namespace ui
