/*
 * Builds the window shown to a player inside an object and sends that player's request to use it.
 * BuildInsideObjectWindow makes the panels, closes the window and registers it as a service. A
 * later OpenWindow stores the object's id and type and shows the matching panel, and its button
 * calls RequestInteraction, which sends the stored pair.
 */
#include "ui/inside_object_window.h"

#include "engine/ui/selectable.h"
#include "engine/world/game_object.h"
#include "ui/menu_widgets.h"

#include <string>

namespace ui {

namespace w = widgets;

void InsideObjectWindow::RegisterService() {
    engine::Handle<InsideObjectWindow> self(this);
    registration_ = std::make_unique<core::ScopedGameService<match::IInsideObjectWindow>>(
        this, [self] { return static_cast<bool>(self); });
}

void InsideObjectWindow::OnDestroy() {
    registration_.reset();
    core::UIWindow::OnDestroy();
}

void InsideObjectWindow::OpenWindow(int id, core::InteractableType type,
                                    match::EnterableObject enterableObject) {
    core::UIWindow::OpenWindow();
    interactableId = id;
    interactableType = type;
    // The enumeration value is used directly as the panel index. A value beyond the array matches
    // no index, so every panel is hidden.
    const auto shown = static_cast<std::size_t>(enterableObject);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (engine::GameObject* panel = panels[i].Get()) {
            panel->SetActive(i == shown);
        }
    }
}

void InsideObjectWindow::CloseWindow() {
    core::UIWindow::CloseWindow();
}

void InsideObjectWindow::RequestInteraction() {
    // Without a request service the press is dropped and the window stays open.
    if (auto* requests = core::GameServices<core::IInteractionRequestService>::Get()) {
        requests->Interact(interactableId, static_cast<std::uint8_t>(interactableType), 255);
    }
}

InsideObjectWindow* BuildInsideObjectWindow(engine::GameObject* parent) {
    engine::GameObject* window =
        w::Place("InsideObjectWindow", parent, {0.5f, 0.0f}, {0.5f, 0.0f}, {320, 90}, {0, 40});
    auto* inside = window->AddComponent<InsideObjectWindow>();
    engine::Handle<InsideObjectWindow> self(inside);
    // The names follow the panel indexes, so this order has to match the EnterableObject values
    // that OpenWindow uses as indexes.
    const char* names[match::kEnterableObjectCount] = {"Helicopter", "BuildableEscapeVehicle",
                                                       "SoloEscapeVehicle", "Ship"};
    for (std::size_t i = 0; i < inside->panels.size(); ++i) {
        engine::GameObject* panel = w::Fill(names[i], window);
        w::Background(panel, MenuStyle::Panel);
        w::MakeButton(w::Fill("GoButton", panel, 12, 12, 12, 12), "InsideObject.Go", MenuStyle::PlayColor)
            ->onClick.AddListener([self] {
                if (self) {
                    self->RequestInteraction();
                }
            });
        panel->SetActive(false);
        inside->panels[i] = engine::Handle<engine::GameObject>(panel);
    }
    window->SetActive(false);
    inside->RegisterService();
    return inside;
}

} // namespace ui
