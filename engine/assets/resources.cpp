/*
 * Turns a resource name into one file below the data folder and reads it whole. A name passes the
 * text checks first, then becomes a list of candidate paths; the first that is a regular file
 * resolving inside the folder wins. Nothing is cached: the folder is looked up again for each
 * search, so a new setting applies from the next call. The shared state is the optional folder,
 * whose mutex is held just while it is copied or replaced, not during file access.
 */
#include "engine/assets/resources.h"

#include "engine/base/log.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;

namespace {

struct ResourceState {
    std::mutex mutex;
    std::optional<fs::path> directory;
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

constexpr std::string_view RootPrefix = "Data/";

// The part of a name below the data folder's root ("Data/X" and "X" both name <data>/X).
std::string_view RelativePart(std::string_view name) {
    // One prefix is removed, so "Data/Data/X" means <data>/Data/X, and a bare "Data/" becomes
    // empty, which IsValidName refuses.
    if (name.starts_with(RootPrefix)) {
        name.remove_prefix(RootPrefix.size());
    }
    return name;
}

bool HasExtension(std::string_view relative) {
    // Looks at the last part alone, so the dot in "v1.2/map" does not count. "en.json" has an
    // extension; ".json" (nothing before the dot) and "map." (nothing after it) do not.
    auto slash = relative.rfind('/');
    auto last = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    auto dot = last.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size();
}

// True when `inner` is `outer` or lies below it; both are canonical.
bool IsInside(const fs::path& inner, const fs::path& outer) {
    // Compares whole path elements, since a plain text prefix would place "/data2/x" inside
    // "/data".
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) {
            continue; // a trailing separator
        }
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

std::optional<fs::path> FindFile(std::string_view name, std::initializer_list<std::string_view> extensions) {
    if (!Resources::IsValidName(name)) {
        return std::nullopt;
    }
    std::string relative(RelativePart(name));
    std::error_code ec;
    // Resolving the root, which must exist, makes it comparable with the resolved file path below,
    // even when the folder is relative or a link.
    fs::path root = fs::canonical(Resources::DataDirectory(), ec);
    if (ec) {
        return std::nullopt;
    }
    std::vector<std::string> candidates;
    // List order is precedence, and extensions are appended, not replaced: "i18n/en.json" tries
    // "en.json.json" and "en.json.txt" before "en.json".
    for (auto extension : extensions) {
        candidates.push_back(relative + std::string(extension));
    }
    if (HasExtension(relative)) {
        candidates.push_back(relative);
    }
    for (const auto& candidate : candidates) {
        fs::path path = root / fs::path(candidate);
        if (!fs::is_regular_file(path, ec)) {
            continue;
        }
        // Links inside the data folder may point anywhere; only files that really lie inside count.
        fs::path real = fs::canonical(path, ec);
        // A candidate that leads outside is passed over, and the next extension still gets its
        // chance.
        if (ec || !IsInside(real, root)) {
            continue;
        }
        return real;
    }
    return std::nullopt;
}

template <typename Container>
std::optional<Container> ReadFile(std::string_view name, std::initializer_list<std::string_view> extensions) {
    // FindFile gives the same empty result for a bad name and a missing file; checking here first
    // lets the log tell them apart.
    if (!Resources::IsValidName(name)) {
        Log::Error("Invalid resource name: " + std::string(name));
        return std::nullopt;
    }
    auto path = FindFile(name, extensions);
    if (!path) {
        Log::Error("Resource not found: " + std::string(name));
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        Log::Error("Resource could not be read: " + std::string(name));
        return std::nullopt;
    }
    Container content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        Log::Error("Resource could not be read: " + std::string(name));
        return std::nullopt;
    }
    return content;
}

} // namespace

void Resources::SetDataDirectory(fs::path directory) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.directory = std::move(directory);
}

void Resources::ResetDataDirectory() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.directory.reset();
}

fs::path Resources::DataDirectory() {
    auto& state = State();
    {
        std::lock_guard lock(state.mutex);
        // A folder set in code wins even when its path is empty; the optional, not the path,
        // records whether one was set.
        if (state.directory) {
            return *state.directory;
        }
    }
    if (const char* env = std::getenv("GAME_DATA_DIR"); env != nullptr && *env != '\0') {
        return fs::path(env);
    }
    return fs::path("data");
}

bool Resources::IsValidName(std::string_view name) {
    std::string_view relative = RelativePart(name);
    if (relative.empty() || relative.front() == '/') {
        return false;
    }
    for (char c : relative) {
        if (c == '\0' || c == '\\') {
            return false;
        }
    }
    std::size_t start = 0;
    // The "<=" gives a trailing slash its empty last part: for "a/", start reaches 2, the size,
    // and the name is refused. For "a/b" start becomes 4, past the size of 3, and the loop ends.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        std::string_view part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::optional<fs::path> Resources::Find(std::string_view name) {
    return FindFile(name, {".json", ".txt"});
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    return ReadFile<std::string>(name, {".json", ".txt"});
}

std::optional<std::vector<std::uint8_t>> Resources::LoadBytes(std::string_view name) {
    return ReadFile<std::vector<std::uint8_t>>(name, {".bytes", ".json", ".txt"});
}

} // namespace engine
