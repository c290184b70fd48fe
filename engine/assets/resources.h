#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Read-only access to the data assets the build carries, by resource name.
//
// Names use "/" as separator and never carry the file extension:
//   "Data/ItemsData"   -> <data>/ItemsData.json, else <data>/ItemsData.txt  (the leading "Data/"
//                         names the data folder's root, as the game's asset names do)
//   "scenes/LoadGame"  -> <data>/scenes/LoadGame.json, else .txt           (any other name maps below
//                         the root the same way)
// A name that already ends in an extension ("i18n/en.json") is also tried as written, after the
// extension-less candidates. `LoadBytes` additionally tries ".bytes" first.
//
// Names can come from data files, so they are checked: no absolute path, no "." or ".." part, no empty
// part, no backslash or NUL, and the file found must resolve (symbolic links followed) to a place inside
// the data folder. A refused name logs "Invalid resource name: <name>"; a name with no file logs
// "Resource not found: <name>". Both return no value.
//
// The data folder is, in order: the one given to `SetDataDirectory` (the app's --data), the
// GAME_DATA_DIR environment variable, or "data" below the working directory. Thread-safe.
class Resources {
public:
    static void SetDataDirectory(std::filesystem::path directory);
    // Forgets a folder given to SetDataDirectory, so that the environment/default applies again.
    static void ResetDataDirectory();
    static std::filesystem::path DataDirectory();

    static std::optional<std::string> LoadText(std::string_view name);
    static std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view name);

    // The file a name resolves to, without reading it; no value (and no log) when invalid or missing.
    static std::optional<std::filesystem::path> Find(std::string_view name);
    // True when the name passes the checks above (it need not exist).
    static bool IsValidName(std::string_view name);
};

} // namespace engine
