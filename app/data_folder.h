#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The assets the client cannot run without: the game constants, both platforms' default settings,
// the input actions and every catalogue. Without them a start would make its own empty defaults
// (no key bindings, no volumes, render scale 0) and store them over the user's settings, so a data
// folder that lacks any of them is refused before anything is stored. Every other asset is optional:
// the part that reads it logs the loss and keeps its defaults.
const std::vector<std::string_view>& RequiredAssets();

// The required assets the current data folder (engine::Resources::DataDirectory) does not hold.
std::vector<std::string> MissingRequiredAssets();

// One line for the user when the current data folder cannot run the client, naming the folder and
// what it lacks; none when it can.
std::optional<std::string> DataFolderProblem();

} // namespace app
