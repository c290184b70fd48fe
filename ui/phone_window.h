#pragma once

#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
} // namespace engine

namespace ui {

// The phone's one app: calls the map's escape vehicle to one of the map's named places.
class RequestAnObjectPhoneAppUI : public engine::Component {
public:
    // Places per map (Map1, Map2, Map3).
    static constexpr std::array<int, 3> PlacesPerMap{3, 2, 3};

    engine::Handle<engine::Text> requestObjectTitle;
    engine::Handle<engine::Image> objectImage;
    // Holds the place buttons, one per place of the map, in place order.
    engine::Handle<engine::GameObject> locationButtonsParent;
    // Makes one place button (with a label child) under the parent.
    std::function<engine::Button*(engine::GameObject* parent)> locationButtonTemplate;
    engine::Handle<engine::Button> requestButton;
    engine::Handle<engine::Text> explanationText;
    // By map number - 1.
    std::array<std::string, 3> vehiclesSpriteBasedOnMap{"Vehicles/Map1", "Vehicles/Map2", "Vehicles/Map3"};

    void Init();
    void SelectLocation(engine::Button* button);
    void RequestHelicopter();

    int selectedLocation() const { return selected_; }
    const std::vector<engine::Handle<engine::Button>>& placeButtons() const { return placeButtons_; }

private:
    int selected_ = -1;
    std::vector<engine::Handle<engine::Button>> placeButtons_;
};

// The phone window: the call app when the phone has signal, a no-signal panel otherwise.
class PhoneWindowUI : public core::UIWindow {
public:
    engine::Handle<engine::GameObject> noSignalPanel;
    engine::Handle<engine::GameObject> requestObjectPanel;
    engine::Handle<RequestAnObjectPhoneAppUI> requestAnObjectApp;

    void OpenWindow() override;
    void OnGameStart() override;
    // Maps 2 and 3 have signal everywhere, map 1 only on the roof.
    static bool HasSignal();
};

// The phone window with its app, under `windowsRoot`.
PhoneWindowUI* BuildPhoneWindow(engine::GameObject* windowsRoot);

} // namespace ui
