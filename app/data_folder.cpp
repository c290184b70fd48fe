/*
 * Checks the current data folder in two steps, the directory first and then each required name
 * through engine::Resources, and turns the result into one line of text or nothing. The folder is
 * looked up at each call, so a SetDataDirectory call has to come before these checks to count.
 */
#include "app/data_folder.h"

#include "core/game_constants.h"
#include "engine/assets/resources.h"

#include <filesystem>
#include <system_error>

namespace app {

const std::vector<std::string_view>& RequiredAssets() {
    static const std::vector<std::string_view> assets = {
        core::GameConstants::AssetName,
        "Data/DefaultPCSettingsData",
        "Data/DefaultMobileSettingsData",
        "input/PlayerControls",
        "catalogues/AudioMixer",
        "catalogues/AudioClips",
        "catalogues/Sprites",
        "catalogues/Materials",
        "catalogues/Fonts",
        "catalogues/AnimatorControllers",
    };
    return assets;
}

std::vector<std::string> MissingRequiredAssets() {
    std::vector<std::string> missing;
    for (std::string_view name : RequiredAssets()) {
        const auto path = engine::Resources::Find(name);
        std::error_code error;
        // The error_code overload turns a failed lookup into false instead of an exception, so an
        // unreadable path counts as missing, and so does a folder of that name.
        if (!path || !std::filesystem::is_regular_file(*path, error)) {
            // "Data/" names the folder's root; the user sees the names as they lie in the folder.
            missing.emplace_back(name.starts_with("Data/") ? name.substr(5) : name);
        }
    }
    return missing;
}

std::optional<std::string> DataFolderProblem() {
    const std::filesystem::path folder = engine::Resources::DataDirectory();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return "The data folder " + folder.string() + " does not exist or is not a folder";
    }
    const auto missing = MissingRequiredAssets();
    if (missing.empty()) {
        return std::nullopt;
    }
    std::string line = "The data folder " + folder.string() + " lacks what the client needs to start:";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // With A and B missing this appends " A, B".
        line += (i == 0 ? " " : ", ") + missing[i];
    }
    return line;
}

} // namespace app
