#pragma once

namespace engine {
class GameObject;
}

namespace ui {

// Builds the main menu's managers, canvas and windows under `root`.
void BuildMainMenu(engine::GameObject* root);

} // namespace ui
