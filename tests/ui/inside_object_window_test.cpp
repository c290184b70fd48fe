/*
 * Opens the window once for each enterable object and checks that just that object's panel is
 * active. The button of each panel is then invoked, and a fake request service, registered in
 * place of the real one, records what the window sends. Finally the window is closed and
 * destroyed, which must also withdraw its service.
 */
#include "core/game_services.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"
#include "ui/inside_object_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps each request as text. std::to_string prints the two byte arguments as numbers, not
// characters.
struct FakeRequests : core::IInteractionRequestService {
    std::vector<std::string> sent;
    void Interact(int id, std::uint8_t type, std::uint8_t slot) override {
        sent.push_back(std::to_string(id) + " " + std::to_string(type) + " " + std::to_string(slot));
    }
};

class InsideObjectWindowTest : public test_support::HeadlessWorldTest {};

TEST_F(InsideObjectWindowTest, ShowsThePanelOfTheObjectAndSendsItsUseFromInside) {
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    ui::InsideObjectWindow* window = ui::BuildInsideObjectWindow(canvas);
    ASSERT_EQ(core::GameServices<match::IInsideObjectWindow>::Get(), window);
    FakeRequests requests;
    core::ScopedGameService<core::IInteractionRequestService> registration(&requests);

    for (int shown = 0; shown < match::kEnterableObjectCount; ++shown) {
        SCOPED_TRACE(shown);
        // The window is not closed between rounds, so opening it for another object must also hide
        // the previous panel.
        window->OpenWindow(7, core::InteractableType::EscapeSoloVehicle,
                           static_cast<match::EnterableObject>(shown));
        EXPECT_TRUE(window->IsWindowOpen());
        for (int i = 0; i < match::kEnterableObjectCount; ++i) {
            EXPECT_EQ(window->panels[static_cast<std::size_t>(i)]->activeSelf(), i == shown);
        }
        auto* button =
            window->panels[static_cast<std::size_t>(shown)]->GetComponentInChildren<engine::Button>();
        ASSERT_NE(button, nullptr);
        button->onClick.Invoke();
    }
    // One entry for each of the four objects. The 7 is the id given to OpenWindow, and the request
    // is the same whichever panel sent it.
    EXPECT_EQ(requests.sent, std::vector<std::string>(4, "7 18 255"));
    window->CloseWindow();
    EXPECT_FALSE(window->IsWindowOpen());
    engine::Object::DestroyImmediate(window->gameObject());
    EXPECT_EQ(core::GameServices<match::IInsideObjectWindow>::Get(), nullptr);
}

} // namespace
