#pragma once

namespace engine {
class GameObject;
}

namespace ui {

class GameBrowserButton;
class MainMenuNavigation;

// One row of the game browser (the row template).
GameBrowserButton* BuildBrowserRow(engine::GameObject* parent);
// The game browser window with its manager under `canvas`; its Back goes through `navigation`.
engine::GameObject* BuildBrowserWindow(engine::GameObject* canvas, MainMenuNavigation* navigation);

// The feedback window (its FeedbackWindowUI on the returned object) under `canvas`.
engine::GameObject* BuildFeedbackWindow(engine::GameObject* canvas);

// Builds the main menu's managers, canvas and windows under `root`.
void BuildMainMenu(engine::GameObject* root);

} // namespace ui
