// Feeds arbitrary bytes to the language loader as a language table, as the language list, or as both,
// then reads terms back with parameters applied and the right-to-left fix on. The loader reads files,
// so each run writes the bytes into a private folder first. Logged errors are the only failure
// allowed; a crash, a sanitizer report, an uncaught exception or a broken wrap limit is a fault.
//
// Input: byte 0 picks the mode, byte 1 the wrap limit, the rest is text.
//   mode 0: the text is the table of a right-to-left language listed after the source language
//   mode 1: the text is the language list; tables exist for "en", "ar" and "xx"
//   mode 2: the text up to the first NUL byte is the language list, the rest every listed table
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "engine/assets/locale.h"
#include "engine/base/log.h"

namespace {

namespace fs = std::filesystem;
using engine::Locale;

constexpr std::string_view FixedList =
    R"([{"code":"en","name":"English"},{"code":"xx","name":"Test","rtl":true}])";
constexpr std::string_view FixedTable =
    R"({"Greeting":"Hello {[NAME]}, day {[DAY]} {[Plain]}","Plain":"plain text"})";

// A private folder removed when the process ends normally.
struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("engine_locale_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& Directory() {
    static Folder folder;
    return folder.path;
}

void WriteFile(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void ClearFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(Directory(), ignored)) {
        fs::remove(entry.path(), ignored);
    }
}

// Values for a few names, one holding parameter marks of its own (it must not be scanned again); any
// other name is looked up as a term, as the game's own provider does.
class Provider : public engine::ILocalizationParamsProvider {
public:
    std::optional<std::string> GetParameterValue(std::string_view name) override {
        if (name == "NAME") {
            return std::string("{[DAY]} <b>");
        }
        if (name == "DAY") {
            return std::string("3");
        }
        return Locale::TryGetTranslation(name, false, 0, false);
    }
};

std::size_t CountCodePoints(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// A wrapped line longer than the limit is allowed only when it is a single word.
void CheckWrapped(std::string_view text, int limit) {
    if (limit <= 0) {
        return;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (CountCodePoints(line) > static_cast<std::size_t>(limit) &&
            line.find(' ') != std::string_view::npos) {
            std::abort();
        }
        start = end + 1;
    }
}

void ReadBack(int limit) {
    std::size_t asked = 0;
    for (const auto& term : Locale::GetTermsList()) {
        if (++asked > 64) {
            break;
        }
        (void)Locale::HasTerm(term);
        std::string text = Locale::GetTranslation(term, true, limit);
        if (Locale::IsRightToLeft()) {
            CheckWrapped(text, limit);
        }
        (void)Locale::TryGetTranslation(term, false, 0, false);
        auto raw = Locale::TryGetTranslation(term, false, 0, true);
        if (raw) {
            CheckWrapped(Locale::FixRightToLeft(*raw, limit), limit);
        }
    }
    (void)Locale::GetTranslation("Greeting", true, limit);
    (void)Locale::GetTranslation("missing term");
    (void)Locale::GetFontName();
    (void)Locale::GetMaterialName();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    Directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int mode = data[0] % 3;
    // Negative limits mean no wrap, small ones wrap hard.
    const int limit = static_cast<int>(data[1] % 40) - 4;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    ClearFolder();
    const fs::path& dir = Directory();
    if (mode == 0) {
        WriteFile(dir / "languages.json", FixedList);
        WriteFile(dir / "en.json", FixedTable);
        WriteFile(dir / "xx.json", text);
    } else if (mode == 1) {
        WriteFile(dir / "languages.json", text);
        WriteFile(dir / "en.json", FixedTable);
        WriteFile(dir / "ar.json", FixedTable);
        WriteFile(dir / "xx.json", FixedTable);
    } else {
        std::size_t split = text.find('\0');
        std::string_view list = text.substr(0, split);
        std::string_view table =
            split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
        WriteFile(dir / "languages.json", list);
        // Only codes the loader accepts become file names; write the table under the likely ones.
        for (const char* code : {"en", "ar", "xx"}) {
            WriteFile(dir / (std::string(code) + ".json"), table);
        }
    }

    Locale::Reset();
    Provider provider;
    Locale::AddParameterProvider(&provider);
    if (Locale::Load(dir)) {
        ReadBack(limit);
        // Every listed language in turn, the right-to-left ones included.
        std::size_t languages = Locale::Languages().size();
        for (std::size_t i = 0; i < languages && i < 8; ++i) {
            std::string code = Locale::Languages()[i].code;
            if (Locale::SetCurrentLanguage(code)) {
                ReadBack(limit);
            }
        }
        (void)Locale::SetCurrentLanguage("no such language");
        // Loading again keeps the current language when it is still listed.
        (void)Locale::Load(dir);
    }
    Locale::RemoveParameterProvider(&provider);
    Locale::Reset();
    return 0;
}
