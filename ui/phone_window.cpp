/*
 * Runs the in-match phone, on which the player picks a place and requests the escape vehicle.
 * OnGameStart calls Init, which makes one button for each place of the current map; pressing one
 * goes to SelectLocation, which unlocks the request button, and RequestHelicopter sends the chosen
 * number and closes the phone. The position of a button in placeButtons_ is the place number sent
 * to the server, so the order of that list must not change. Each opening decides between the
 * request panel and the no-signal panel.
 */
#include "ui/phone_window.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "core/text_localizer.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "ui/menu_widgets.h"

namespace ui {
namespace {

namespace w = widgets;

std::string Translated(std::string_view key) {
    return core::TranslationManager::GetTranslation(key);
}

} // namespace

// Can be run again: it clears the choice and replaces the buttons of the earlier run. The request
// button starts disabled, so nothing can be sent before a place is chosen.
void RequestAnObjectPhoneAppUI::Init() {
    if (requestButton) {
        requestButton->interactable = false;
    }
    selected_ = -1;
    // Maps count from 1 and the tables from 0, so the lookups below use map - 1: map 3 reads entry
    // 2.
    const int map = static_cast<int>(core::GameSessionState::map);
    // The map is checked before anything is read by it: the server's number may be out of range.
    const bool known = map >= 1 && map <= static_cast<int>(PlacesPerMap.size());
    const std::string vehicle = Translated("Popup.EscapeVehicle.Map" + std::to_string(map));
    if (explanationText) {
        core::TextLocalizer::SetText(
            explanationText.Get(),
            core::SafeStringFormat::Format(Translated("Phone.CallVehicle.Explanation"),
                                           core::GlobalManager::gameConstants.ObjectArrivalTimeFromRequest,
                                           vehicle));
    }
    if (requestObjectTitle) {
        core::TextLocalizer::SetText(
            requestObjectTitle.Get(),
            core::SafeStringFormat::Format(Translated("Phone.CallVehicle.Title"), vehicle));
    }
    // The old buttons are destroyed at once, so they do not share the column with the new ones
    // added below.
    for (const auto& button : placeButtons_) {
        if (button) {
            engine::Object::DestroyImmediate(button->gameObject());
        }
    }
    placeButtons_.clear();
    // Tested only after the old buttons are gone, so an unknown map leaves an app with no places
    // and a disabled request button, not the places of the previous map.
    if (!known) {
        engine::Log::Error("Missing Map");
        return;
    }
    if (objectImage) {
        // The range check was made against PlacesPerMap, so vehiclesSpriteBasedOnMap needs an
        // entry for every map listed there.
        objectImage->sprite = vehiclesSpriteBasedOnMap[static_cast<std::size_t>(map - 1)];
    }
    if (!locationButtonsParent || !locationButtonTemplate) {
        return;
    }
    const engine::Handle<RequestAnObjectPhoneAppUI> self(this);
    // A map with 3 places gets the numbers 0, 1 and 2, and on map 1 the labels come from
    // "Phone.CallVehicle.Locations.Map1.0" to "Map1.2".
    for (int place = 0; place < PlacesPerMap[static_cast<std::size_t>(map - 1)]; ++place) {
        engine::Button* button = locationButtonTemplate(locationButtonsParent.Get());
        button->gameObject()->SetName("Place " + std::to_string(place));
        if (engine::Text* label = w::ButtonLabel(button)) {
            core::TextLocalizer::SetText(label, Translated(core::SafeStringFormat::Format(
                                                    "Phone.CallVehicle.Locations.Map{0}.{1}", map, place)));
        }
        // Captures the button and not its number; SelectLocation finds the number from the list.
        // Both handles are checked because a later Init destroys these buttons.
        button->onClick.AddListener([self, button = engine::Handle<engine::Button>(button)] {
            if (self && button) {
                self->SelectLocation(button.Get());
            }
        });
        placeButtons_.emplace_back(button);
    }
}

// Finds the pressed button's position by comparing pointers. A button that is not in the list
// leaves the current choice as it was.
void RequestAnObjectPhoneAppUI::SelectLocation(engine::Button* button) {
    int index = -1;
    for (std::size_t i = 0; i < placeButtons_.size(); ++i) {
        if (placeButtons_[i].Get() == button) {
            index = static_cast<int>(i);
        }
    }
    if (index < 0) {
        engine::Log::Warning("A place button that is not the phone's own was pressed");
        return;
    }
    // The disabled button marks the choice. Going from place 0 to place 2 enables button 0 again
    // and disables button 2. The old one is enabled first, so choosing the same place twice still
    // ends with it disabled.
    if (selected_ >= 0 && placeButtons_[static_cast<std::size_t>(selected_)]) {
        placeButtons_[static_cast<std::size_t>(selected_)]->interactable = true;
    }
    selected_ = index;
    button->interactable = false;
    if (requestButton) {
        requestButton->interactable = true;
    }
}

void RequestAnObjectPhoneAppUI::RequestHelicopter() {
    // Also protects the cast below, where -1 would turn into place 255.
    if (selected_ < 0) {
        engine::Log::Error("This shouldn't happen, no location selected for helicopter");
        return;
    }
    server_client::ClientRequestsSender::RequestEscapeVehicle(static_cast<std::uint8_t>(selected_));
    if (auto* windows = core::UIWindowsManager::Instance()) {
        windows->CloseWindowIfOpen(core::WindowType::Phone);
    }
}

// Map2 and Map3 have signal everywhere; on other maps the local player has to be on the roof.
bool PhoneWindowUI::HasSignal() {
    const core::MapId map = core::GameSessionState::map;
    return map == core::MapId::Map2 || map == core::MapId::Map3 ||
           core::GameSessionState::localHeightLevel == core::HeightLevel::Roof;
}

// The signal is worked out on opening only, so a change of height while the phone is open shows at
// the next opening.
void PhoneWindowUI::OpenWindow() {
    UIWindow::OpenWindow();
    const bool signal = HasSignal();
    if (noSignalPanel) {
        noSignalPanel->SetActive(!signal);
    }
    if (requestObjectPanel) {
        requestObjectPanel->SetActive(signal);
    }
}

// Init reads the map from the session state, so it has to wait until the map of this match is set
// there.
void PhoneWindowUI::OnGameStart() {
    if (requestAnObjectApp) {
        requestAnObjectApp->Init();
    }
}

PhoneWindowUI* BuildPhoneWindow(engine::GameObject* windowsRoot) {
    engine::GameObject* window = w::Place("PhoneWindow", windowsRoot, {0.5f, 0.5f}, {0.5f, 0.5f}, {420, 620});
    w::Background(window, {0.05f, 0.05f, 0.07f, 0.97f});
    auto* phone = window->AddComponent<PhoneWindowUI>();

    // This panel and the request panel fill the same area; OpenWindow keeps just one of them
    // active.
    engine::GameObject* noSignal = w::Fill("NoSignalPanel", window, 20, 20, 20, 20);
    w::Label(noSignal, "Phone.NoSignal", true, MenuStyle::TitleSize);
    phone->noSignalPanel = engine::Handle<engine::GameObject>(noSignal);

    engine::GameObject* request = w::Fill("RequestObjectPanel", window, 20, 20, 20, 20);
    w::Column(request, 10);
    phone->requestObjectPanel = engine::Handle<engine::GameObject>(request);
    auto* app = request->AddComponent<RequestAnObjectPhoneAppUI>();
    app->requestObjectTitle =
        engine::Handle<engine::Text>(w::Label(w::Row("Title", request, 40), "", false, MenuStyle::TitleSize));
    auto* image = w::Row("ObjectImage", request, 140)->AddComponent<engine::Image>();
    image->raycastTarget = false;
    app->objectImage = engine::Handle<engine::Image>(image);
    engine::Text* explanation = w::Label(w::Row("Explanation", request, 90), "", false, MenuStyle::FontSize);
    explanation->wrap = true;
    app->explanationText = engine::Handle<engine::Text>(explanation);
    // Leaves room for three place buttons, each with the column's spacing of 8.
    engine::GameObject* places = w::Row("LocationButtons", request, 3 * (MenuStyle::RowHeight + 8));
    w::Column(places, 8);
    app->locationButtonsParent = engine::Handle<engine::GameObject>(places);
    // A function that makes a fresh button under the given parent on every call. The label starts
    // empty because Init writes the place name into it.
    app->locationButtonTemplate = [](engine::GameObject* parent) {
        return w::MakeButton(w::Row("Place", parent, MenuStyle::RowHeight), "");
    };
    engine::Button* call = w::MakeButton(w::Row("RequestButton", request, MenuStyle::RowHeight),
                                         "Phone.Request", MenuStyle::PlayColor);
    const engine::Handle<RequestAnObjectPhoneAppUI> target(app);
    call->onClick.AddListener([target] {
        if (target) {
            target->RequestHelicopter();
        }
    });
    // Matches the state Init sets, so the button cannot be pressed before the game has started
    // either.
    call->interactable = false;
    app->requestButton = engine::Handle<engine::Button>(call);
    phone->requestAnObjectApp = target;

    engine::Button* close =
        w::MakeButton(w::Place("Close", window, {1.0f, 1.0f}, {1.0f, 1.0f}, {44, 44}, {-6, -6}), "",
                      {0.6f, 0.2f, 0.2f, 1.0f});
    // Written straight into the label, since "X" is no translation key. The label is used
    // unchecked, so MakeButton has to create one even for an empty text.
    w::ButtonLabel(close)->text = "X";
    const engine::Handle<PhoneWindowUI> self(phone);
    close->onClick.AddListener([self] {
        if (self) {
            self->CloseWindow();
        }
    });
    // Left inactive once everything is wired; the window appears when OpenWindow is called.
    window->SetActive(false);
    return phone;
}

} // namespace ui
