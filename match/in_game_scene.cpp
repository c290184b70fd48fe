/*
 * Registers the "InGame" scene and builds its contents in code: input, one canvas, the cameras,
 * the managers and the links between them. RegisterInGameScene only stores a callback; BuildInGame
 * does the work when the scene manager runs it, calling the helpers above it for single parts.
 * Elements are created first and then handed to manager fields, so that the managers can show,
 * hide and fill them during the match. Creation order counts: input comes before the game manager,
 * and later children of the canvas draw over earlier ones. The caller's placer runs near the end,
 * once the slots and managers it receives exist.
 */
#include "core/input_manager.h"
#include "core/stats_manager.h"
#include "core/text_localizer.h"
#include "core/ui_window.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/background_raycaster.h"
#include "match/breakables.h"
#include "match/cameras.h"
#include "match/doors.h"
#include "match/dynamic_interactables.h"
#include "match/game_manager.h"
#include "match/game_ui_manager.h"
#include "match/heads_up_counters.h"
#include "match/hud_elements.h"
#include "match/lobby_ui_manager.h"
#include "match/map_object_events.h"
#include "match/match_transitions.h"
#include "match/persistent_notifications.h"
#include "match/pin_points.h"
#include "match/player_animation.h"
#include "match/player_template.h"
#include "match/post_processing.h"
#include "match/proximity_manager.h"
#include "match/remote_players_registry.h"
#include "match/stamina_and_buffs.h"
#include "match/status_displays.h"
#include "match/tasks_manager.h"
#include "match/visual_effects.h"
#include "server_client/voice_chat_manager.h"

namespace match {
namespace {

// Anchors are fractions of the parent's rectangle, measured from its bottom left corner. The
// clock's {0.44, 0.9} to {0.56, 0.99} thus covers 12% of the width and 9% of the height, near the
// top edge.
engine::GameObject* Element(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                            engine::Vector2 anchorMax) {
    return AnchoredElement(name, parent, anchorMin, anchorMax);
}

// The text stays empty until the caller sets it. Pointer handling is left at the component's
// default, so callers whose text must let clicks through switch raycastTarget off themselves.
engine::Text* Label(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                    engine::Vector2 anchorMax, int size) {
    auto* text = Element(name, parent, anchorMin, anchorMax)->AddComponent<engine::Text>();
    text->fontSize = size;
    text->alignment = engine::TextAnchor::MiddleCenter;
    return text;
}

// A full-screen panel that starts hidden: its image catches the pointer while a transition runs.
engine::Image* Panel(const std::string& name, engine::GameObject* parent, engine::Color color) {
    // The object is left active here and callers do the hiding: the flash goes off right after it
    // is made, the transitions and the results at the end of BuildInGame.
    engine::GameObject* object = Element(name, parent, {0.0f, 0.0f}, {1.0f, 1.0f});
    auto* image = object->AddComponent<engine::Image>();
    image->color = color;
    // Pointer hits are off by default for these panels; in this scene's setup only the results
    // panel turns them on.
    image->raycastTarget = false;
    return image;
}

engine::Button* ButtonWithLabel(const std::string& name, engine::GameObject* parent,
                                engine::Vector2 anchorMin, engine::Vector2 anchorMax,
                                const std::string& text) {
    engine::GameObject* object = Element(name, parent, anchorMin, anchorMax);
    object->AddComponent<engine::Image>()->color = engine::Color{0.2f, 0.2f, 0.25f, 1.0f};
    auto* button = object->AddComponent<engine::Button>();
    // The child's name matters: BuildMatchInterface looks up "Text" on the use button to give it a
    // translated caption, so a rename here must be made there too.
    Label("Text", object, {0.0f, 0.0f}, {1.0f, 1.0f}, 22)->text = text;
    return button;
}

// A text that only shows: the pointer goes through it.
engine::Text* TranslatedLabel(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                              engine::Vector2 anchorMax, int size, const std::string& key) {
    engine::Text* text = Label(name, parent, anchorMin, anchorMax, size);
    text->raycastTarget = false;
    core::TextLocalizer::SetTranslatedText(text, key);
    return text;
}

// A square on-screen button showing an icon, with the key that does the same beside it.
engine::Button* IconButton(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                           engine::Vector2 anchorMax, const std::string& keyName, engine::Image*& icon) {
    // The button is returned, while the icon comes back through the reference parameter, because
    // the caller has to store both: one to enable or hide, the other to swap its sprite.
    engine::GameObject* object = Element(name, parent, anchorMin, anchorMax);
    object->AddComponent<engine::Image>()->color = engine::Color{0.1f, 0.1f, 0.12f, 0.75f};
    auto* button = object->AddComponent<engine::Button>();
    // The icon is inset by 15% on each side and so fills the middle 70% of the button. It takes no
    // pointer hits, which leaves them to the button's background image.
    icon = Element(name + "Icon", object, {0.15f, 0.15f}, {0.85f, 0.85f})->AddComponent<engine::Image>();
    icon->raycastTarget = false;
    Label("Key", object, {0.7f, 0.0f}, {1.0f, 0.3f}, 16)->text = keyName;
    return button;
}

// The clock at the top, the solitary countdown below it and the stamina bar above the inventory; all
// three show only once their first value comes.
void BuildStatusDisplays(engine::GameObject* hudRoot, ActiveGameUIManager* hud) {
    engine::GameObject* clockObject = Element("TimeUI", hudRoot, {0.44f, 0.9f}, {0.56f, 0.99f});
    auto* clock = clockObject->AddComponent<TimeUI>();
    // The clock box is split at 30% of its width: the fill image takes the left part, the text the
    // remaining 70%.
    engine::GameObject* fillObject = Element("ClockFill", clockObject, {0.0f, 0.0f}, {0.3f, 1.0f});
    auto* fill = fillObject->AddComponent<engine::Image>();
    // A filled image can be drawn in part, by a fraction, which is what lets one picture show how
    // far the clock has run.
    fill->type = engine::Image::Type::Filled;
    fill->raycastTarget = false;
    clock->clockFill = engine::Handle<engine::Image>(fill);
    clock->clockText =
        engine::Handle<engine::Text>(Label("ClockText", clockObject, {0.3f, 0.0f}, {1.0f, 1.0f}, 20));
    clock->clockText->raycastTarget = false;
    clockObject->SetActive(false);
    hud->timeUI = engine::Handle<engine::GameObject>(clockObject);

    engine::Text* solitaryText = Label("SolitaryUI", hudRoot, {0.35f, 0.82f}, {0.65f, 0.88f}, 22);
    solitaryText->raycastTarget = false;
    // The component sits on the text's own object, so a single SetActive hides or shows the
    // countdown and its logic together.
    auto* solitary = solitaryText->gameObject()->AddComponent<SolitaryUI>();
    solitary->timeLeftInSolitary = engine::Handle<engine::Text>(solitaryText);
    solitaryText->gameObject()->SetActive(false);
    hud->solitaryUI = engine::Handle<engine::GameObject>(solitaryText->gameObject());

    engine::GameObject* staminaObject = engine::GameObject::Create("StaminaUI", hudRoot);
    engine::RectTransform* staminaRect = engine::RectOf(staminaObject);
    // Both anchors are the same point, so the bar doesn't stretch with its parent: its size comes
    // from the size delta alone, 240 by 14 units. With anchors apart, the delta would be added to
    // the stretched size instead.
    staminaRect->SetAnchors({0.5f, 0.0f}, {0.5f, 0.0f});
    staminaRect->SetSizeDelta({240.0f, 14.0f});
    staminaObject->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.5f};
    auto* barFill = Element("Fill", staminaObject, {0.0f, 0.0f}, {1.0f, 1.0f})->AddComponent<engine::Image>();
    barFill->type = engine::Image::Type::Filled;
    barFill->fillMethod = engine::ImageFillMethod::Horizontal;
    barFill->color = engine::Color{1.0f, 0.85f, 0.2f, 1.0f};
    // Unlike the clock and the countdown, this object is neither switched off here nor linked to a
    // field of the heads-up manager.
    staminaObject->AddComponent<StaminaUI>()->fill = engine::Handle<engine::Image>(barFill);
}

// The on-screen stick of phones, bottom left: its ring and knob are drawn while the action buttons
// show. Desktops move with the keys, so there it stays off.
engine::GameObject* BuildTouchJoystick(engine::GameObject* hudRoot) {
    engine::GameObject* stick = Element("TouchJoystick", hudRoot, {0.03f, 0.06f}, {0.18f, 0.33f});
    auto* ring = stick->AddComponent<engine::Image>();
    ring->color = engine::Color{1.0f, 1.0f, 1.0f, 0.25f};
    // Neither the ring nor the knob takes pointer hits, so the images are there for looks only and
    // don't shield what lies beneath them.
    ring->raycastTarget = false;
    auto* knob = Element("Knob", stick, {0.35f, 0.35f}, {0.65f, 0.65f})->AddComponent<engine::Image>();
    knob->color = engine::Color{1.0f, 1.0f, 1.0f, 0.6f};
    knob->raycastTarget = false;
    auto* enabler = stick->AddComponent<TouchJoystickEnabler>();
    enabler->backgroundImage = engine::Handle<engine::Image>(ring);
    enabler->joystickImage = engine::Handle<engine::Image>(knob);
    // The platform is asked once, while the scene is built. The stick object exists on desktops as
    // well, merely inactive, so the handle returned to the caller is valid on both.
    stick->SetActive(engine::Platform::IsMobile());
    return stick;
}

// The interaction and action buttons with the tips, the heads-up display's own elements and the
// lasting notices. The heads-up display shows from the match start; the tips until then.
void BuildMatchInterface(engine::GameObject* canvasObject, engine::GameObject* managers) {
    engine::GameObject* hudRoot = Element("ActiveGameUI", canvasObject, {0.0f, 0.0f}, {1.0f, 1.0f});
    auto* hud = managers->AddComponent<ActiveGameUIManager>();
    hud->activeGameUI = engine::Handle<engine::GameObject>(hudRoot);
    // Two full-size containers, one for each role, let a whole set of role elements be switched at
    // once. The guards' one is also passed to the world object services and the tasks list below,
    // so it has to exist before those calls.
    hud->prisonerUI =
        engine::Handle<engine::GameObject>(Element("PrisonerUI", hudRoot, {0.0f, 0.0f}, {1.0f, 1.0f}));
    hud->guardUI =
        engine::Handle<engine::GameObject>(Element("GuardUI", hudRoot, {0.0f, 0.0f}, {1.0f, 1.0f}));
    engine::Text* escaped = TranslatedLabel("EscapedUI", hudRoot, {0.3f, 0.88f}, {0.7f, 0.95f}, 28,
                                            "Popup.Notification.General.YouEscaped");
    escaped->color = engine::Color{0.0f, 1.0f, 0.0f, 1.0f};
    escaped->gameObject()->SetActive(false);
    hud->escapedUI = engine::Handle<engine::GameObject>(escaped->gameObject());
    // Click listeners capture a handle rather than the raw pointer and test it on each click, so a
    // click that comes after the manager is destroyed does nothing instead of using a dead object.
    engine::Handle<ActiveGameUIManager> hudHandle(hud);
    engine::Button* use = ButtonWithLabel("UseItemButton", hudRoot, {0.88f, 0.32f}, {0.98f, 0.39f}, "");
    // The button was made with an empty caption because the localizer fills it in from the key.
    core::TextLocalizer::SetTranslatedText(use->gameObject()->FindChild("Text")->GetComponent<engine::Text>(),
                                           "GameUI.UseItem");
    use->onClick.AddListener([hudHandle] {
        if (hudHandle) {
            hudHandle->OnItemUsePressed();
        }
    });
    hud->useItemButton = engine::Handle<engine::Button>(use);
    BuildStatusDisplays(hudRoot, hud);
    AddWorldObjectServices(managers, hud->guardUI.Get());
    BuildHeadsUpCounters(hud);
    // The guards' daily tasks list sits with the guards' own heads-up elements.
    BuildTasksManager(hud->guardUI.Get(), managers);
    // One switch hides the whole heads-up display with all its children, including those added
    // later under the same root, such as the touch stick.
    hudRoot->SetActive(false);

    engine::GameObject* gameRoot = Element("GameUI", canvasObject, {0.0f, 0.0f}, {1.0f, 1.0f});
    auto* buttons = managers->AddComponent<GameUIManager>();
    buttons->gameUI = engine::Handle<engine::GameObject>(gameRoot);
    engine::Handle<GameUIManager> buttonsHandle(buttons);
    // The settings and interaction buttons share this group, so that they can be shown or hidden
    // together.
    engine::GameObject* actions = Element("GeneralActionButtons", gameRoot, {0.0f, 0.0f}, {1.0f, 1.0f});
    buttons->generalActionButtons = engine::Handle<engine::GameObject>(actions);
    // The stick hangs under the heads-up root even though this manager keeps its handle. It is
    // therefore visible only while that root is active too.
    buttons->joystickEnabler = engine::Handle<engine::GameObject>(BuildTouchJoystick(hudRoot));
    engine::Button* settings =
        ButtonWithLabel("SettingsButton", actions, {0.01f, 0.82f}, {0.06f, 0.9f}, "II");
    settings->onClick.AddListener([buttonsHandle] {
        if (buttonsHandle) {
            buttonsHandle->OnToggleSettingsButton();
        }
    });
    engine::GameObject* interaction = Element("InteractionButtons", actions, {0.0f, 0.0f}, {1.0f, 1.0f});
    buttons->interactionButtonsParent = engine::Handle<engine::GameObject>(interaction);
    engine::Image* primaryIcon = nullptr;
    engine::Button* primary =
        IconButton("PrimaryInteractionButton", interaction, {0.88f, 0.14f}, {0.98f, 0.3f}, "E", primaryIcon);
    primary->onClick.AddListener([buttonsHandle] {
        if (buttonsHandle) {
            buttonsHandle->OnInteractionButtonPressed(InteractionSlot::Primary);
        }
    });
    // The primary button starts visible but can't be pressed, with the default icon on it. The
    // secondary one below starts hidden altogether.
    primary->interactable = false;
    // The default icon is read from the manager, so the manager component has to be added before
    // this point.
    primaryIcon->sprite = buttons->defaultInteractIcon;
    buttons->primaryInteractionButton = engine::Handle<engine::Button>(primary);
    buttons->primaryInteractionIconImage = engine::Handle<engine::Image>(primaryIcon);
    engine::Image* secondaryIcon = nullptr;
    engine::Button* secondary = IconButton("SecondaryInteractionButton", interaction, {0.77f, 0.14f},
                                           {0.87f, 0.3f}, "F", secondaryIcon);
    secondary->onClick.AddListener([buttonsHandle] {
        if (buttonsHandle) {
            buttonsHandle->OnInteractionButtonPressed(InteractionSlot::Secondary);
        }
    });
    secondary->gameObject()->SetActive(false);
    // The field for the secondary button holds its game object, not the button component, since
    // showing and hiding it works on the object.
    buttons->secondaryInteractionButton = engine::Handle<engine::GameObject>(secondary->gameObject());
    buttons->secondaryInteractionIconImage = engine::Handle<engine::Image>(secondaryIcon);
    // The tips are a sibling of the action button group, not a child, so hiding the buttons
    // doesn't take the tips away.
    engine::Text* tips = Label("TipsUI", gameRoot, {0.2f, 0.22f}, {0.8f, 0.27f}, 20);
    tips->raycastTarget = false;
    tips->gameObject()->SetActive(false);
    buttons->tipsUI = engine::Handle<engine::GameObject>(tips->gameObject());
    // Both managers are passed in, so this call has to follow the creation of each of them.
    BuildHudElements(canvasObject, hudRoot, hud, buttons);

    // Created after the heads-up and game roots, so the notices draw over both.
    engine::GameObject* notices =
        Element("PresistentNotifications", canvasObject, {0.0f, 0.0f}, {1.0f, 1.0f});
    auto* lasting = managers->AddComponent<PresistentNotificationsUIManager>();
    lasting->notificationsParent = engine::Handle<engine::GameObject>(notices);
    // Above the inventory bar: the top of the screen belongs to the popup line and the guide's hints,
    // which often come with these notices (the restricted area's hint does).
    engine::Text* restricted = TranslatedLabel("RestrictedAreaNotification", notices, {0.25f, 0.2f},
                                               {0.75f, 0.26f}, 24, "PresistentNotifications.RestrictedArea");
    restricted->color = engine::Color{1.0f, 0.25f, 0.2f, 1.0f};
    lasting->restrictedAreaNotification = engine::Handle<engine::GameObject>(restricted->gameObject());
    // This box spans heights 0.14 to 0.2 and the restricted area notice 0.2 to 0.26. They meet
    // without overlapping, so both can be read when they show together.
    engine::GameObject* energized = Element("EnergizedNotification", notices, {0.3f, 0.14f}, {0.7f, 0.2f});
    // The text is a child of the box and has a handle of its own: the box is what gets shown or
    // hidden, the text is what gets rewritten.
    engine::Text* energizedText =
        Label("EnergizedNotificationText", energized, {0.0f, 0.0f}, {1.0f, 1.0f}, 24);
    energizedText->color = engine::Color{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    lasting->energizedNotification = engine::Handle<engine::GameObject>(energized);
    lasting->energizedNotificationText = engine::Handle<engine::Text>(energizedText);

    // The local player's interaction animations and buffs live with the match, not with an avatar.
    managers->AddComponent<AnimationsManager>();
    managers->AddComponent<PlayerBuffsManager>();
}

void BuildInGame(const InGamePanelsPlacer& placePanels) {
    // Each match starts from a clear sky; the map's own sky comes when the load ends.
    if (auto* render = engine::RenderSettings::state()) {
        render->fog = false;
        render->skybox.clear();
    }
    // The input managers wake first: the game manager's first input block goes to them.
    engine::GameObject* inputObject = engine::GameObject::Create("InputManager");
    // The UI input manager is added first because the main input manager is given a handle to it
    // two lines down.
    auto* ui = inputObject->AddComponent<core::UIInputManager>();
    auto* input = inputObject->AddComponent<core::InputManager>();
    input->uiInputManager = engine::Handle<core::UIInputManager>(ui);
    // The pause window blocks input while open, and its own key must still close it.
    input->inputsThatBypassInputBlock = {"Pause"};
    inputObject->AddComponent<core::KeyEventsHandler>();
    inputObject->AddComponent<core::TouchManager>();

    engine::GameObject* canvasObject = engine::GameObject::Create("InGameCanvas");
    engine::RectOf(canvasObject)->Stretch();
    // Canvases with a lower sorting order are drawn beneath this one.
    canvasObject->AddComponent<engine::Canvas>()->sortOrder = 10;
    // Below everything else on the canvas: the windows, the transitions and the lobby draw over it.
    engine::GameObject* interfaceManagers = engine::GameObject::Create("MatchInterface");
    BuildMatchInterface(canvasObject, interfaceManagers);
    // Behind every element of the canvas: a click that hits nothing else lands on it.
    interfaceManagers->GetComponent<GameUIManager>()->backgroundRaycaster =
        engine::Handle<engine::GameObject>(AddBackgroundRaycaster(canvasObject)->gameObject());
    // Map markers over the heads-up display and under the windows.
    RegisterPinPointTemplate();
    // The marker layer is created after the match interface and before the windows root, and that
    // order alone gives the layering described above.
    auto* pins = interfaceManagers->AddComponent<PinPointsManager>();
    pins->pinPointsParent =
        engine::Handle<engine::GameObject>(Element("PinPoints", canvasObject, {0.0f, 0.0f}, {1.0f, 1.0f}));
    pins->pinPointTemplate = engine::Template{kPinPointTemplate};
    pins->pinPointArtstyleColors = {engine::Color{1.0f, 0.8f, 0.1f, 1.0f},
                                    engine::Color{0.2f, 1.0f, 0.3f, 1.0f}};

    // One closed window per type: the in-match windows fill these slots with their own content.
    auto* windows = engine::GameObject::Create("UIWindowsManager")->AddComponent<core::UIWindowsManager>();
    engine::GameObject* windowsRoot = Element("Windows", canvasObject, {0.0f, 0.0f}, {1.0f, 1.0f});
    // The type number serves as both the name and the index: type 3 becomes "Window 3" and is
    // stored in windows[3]. The array must therefore hold at least WindowTypeCount entries. Each
    // slot covers the middle 80% of the canvas in both directions.
    for (int type = 0; type < core::WindowTypeCount; ++type) {
        engine::GameObject* slot =
            Element("Window " + std::to_string(type), windowsRoot, {0.1f, 0.1f}, {0.9f, 0.9f});
        auto* window = slot->AddComponent<core::UIWindow>();
        slot->SetActive(false);
        windows->windows[static_cast<std::size_t>(type)] = engine::Handle<core::UIWindow>(window);
    }

    // Until the local avatar exists the follow camera has no target and keeps this view over the prison.
    CameraManager* cameras = BuildMatchCameras();
    // The camera starts 38 units up and 27 units back along z. Its angles come from the follow
    // logic, so this first view has the same tilt the follow camera is set up with.
    cameras->cameraComp->transform()->SetPosition({0.0f, 38.0f, -27.0f});
    cameras->cameraComp->transform()->SetEulerAngles(cameras->playerCameraLogic->cameraRotation);

    engine::GameObject* managers = engine::GameObject::Create("GameManager");
    // The game manager gets its references piece by piece from here on: ping text and player
    // template now, then the two transitions and the results panel as each one is built.
    auto* game = managers->AddComponent<GameManager>();
    managers->AddComponent<core::StatsManager>();
    managers->AddComponent<core::PlayTimeTracker>();
    AddDynamicInteractablesManager(managers);
    game->pingText = Label("PingText", canvasObject, {0.85f, 0.94f}, {1.0f, 1.0f}, 16);
    game->playerTemplate = PlayerTemplate();
    // Who hears the local voice: the proximity rule of the chat decides for players of the match.
    auto* voice = managers->AddComponent<server_client::VoiceChatManager>();
    // The rule is asked with a player id, and the player is looked up afresh on each call. An id
    // without a registered player gives null and so counts as "don't transmit"; the proximity
    // check runs only for a player that was found.
    voice->canTransmitTo = [](int playerId) {
        const RemotePlayer* player = RemotePlayersRegistry::GetPlayer(playerId, false);
        return player != nullptr && ProximityManager::CanTransmitChatMessageToPlayer(*player);
    };

    // The entrance code a prisoner learned stays on the heads-up display until the entrance shuts.
    engine::GameObject* codePanel = Element("CodeRevealUI", canvasObject, {0.4f, 0.86f}, {0.6f, 0.92f});
    codePanel->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.6f};
    // The panel and its text are stored separately, so the code can be filled in while the panel
    // is still hidden.
    auto* keypad = managers->AddComponent<KeypadDoorManager>();
    keypad->codeText =
        engine::Handle<engine::Text>(Label("CodeText", codePanel, {0.0f, 0.0f}, {1.0f, 1.0f}, 20));
    keypad->codeRevealUI = engine::Handle<engine::GameObject>(codePanel);
    codePanel->SetActive(false);
    managers->AddComponent<MapObjectEvents>();
    auto* postProcessing = managers->AddComponent<PostProcessingManager>();
    postProcessing->postProcessingData = DefaultMatchPostProcessing();
    // The volume gets a scene object of its own, since it belongs to the rendered world and not to
    // the canvas.
    postProcessing->ppVolume = engine::Handle<engine::PostProcessVolume>(
        engine::GameObject::Create("PostProcessVolume")->AddComponent<engine::PostProcessVolume>());

    // The panel is 85% opaque black, so the scene behind it still shows faintly. As it is created
    // after the windows root, it draws over open windows.
    engine::Image* revealBackground = Panel("RoleRevealTransition", canvasObject, {0.0f, 0.0f, 0.0f, 0.85f});
    auto* reveal = revealBackground->gameObject()->AddComponent<RoleRevealTransition>();
    reveal->backgroundImage = revealBackground;
    // Nested anchors multiply. This box takes 60% of the screen's width and 40% of its height, so
    // the role image inside it, with 16% by 35% of the box, ends up at 9.6% by 14% of the screen.
    reveal->roleBackground =
        Element("RoleBackground", revealBackground->gameObject(), {0.2f, 0.3f}, {0.8f, 0.7f})
            ->AddComponent<engine::Image>();
    reveal->roleImage =
        Element("RoleImage", reveal->roleBackground->gameObject(), {0.42f, 0.6f}, {0.58f, 0.95f})
            ->AddComponent<engine::Image>();
    reveal->roleText =
        Label("RoleText", reveal->roleBackground->gameObject(), {0.0f, 0.35f}, {1.0f, 0.6f}, 48);
    reveal->roleGoalText =
        Label("RoleGoalText", reveal->roleBackground->gameObject(), {0.0f, 0.05f}, {1.0f, 0.35f}, 24);
    game->roleRevealTransition = reveal;

    engine::Image* timeBackground = Panel("TimeOfDayTransition", canvasObject, {0.0f, 0.0f, 0.0f, 0.8f});
    auto* time = timeBackground->gameObject()->AddComponent<TimeOfDayTransition>();
    time->backgroundImage = timeBackground;
    time->timeOfDayBorder =
        Element("TimeOfDayBorder", timeBackground->gameObject(), {0.3f, 0.38f}, {0.7f, 0.62f})
            ->AddComponent<engine::Image>();
    // The sun and moon element starts at height 0.62, exactly where the border ends. On a 16:9
    // screen its 10% of the width and 18% of the height come out almost equal, so it looks square.
    time->sunMoonRoot = Element("SunMoonRoot", timeBackground->gameObject(), {0.45f, 0.62f}, {0.55f, 0.8f});
    time->sunMoonRoot->AddComponent<engine::Image>()->color = engine::Color{1.0f, 0.9f, 0.4f, 1.0f};
    time->currentDayNumberText =
        Label("CurrentDayNumberText", time->timeOfDayBorder->gameObject(), {0.0f, 0.0f}, {1.0f, 1.0f}, 44);
    game->timeOfDayTransition = time;

    engine::Image* resultsBackground = Panel("GameEndResults", canvasObject, {0.0f, 0.0f, 0.0f, 0.9f});
    // This panel holds buttons and waits for a choice, so its background takes the pointer and
    // keeps clicks from reaching what is drawn below it.
    resultsBackground->raycastTarget = true;
    auto* results = resultsBackground->gameObject()->AddComponent<GameEndResultsUI>();
    results->resultBackgroundImage = resultsBackground;
    results->resultBorderImage =
        Element("ResultBorder", resultsBackground->gameObject(), {0.15f, 0.2f}, {0.85f, 0.85f})
            ->AddComponent<engine::Image>();
    // The remaining parts are laid out inside the border, so their anchors are fractions of the
    // border's area and move along when it is resized.
    engine::GameObject* inner = results->resultBorderImage->gameObject();
    results->wonRoleImage =
        Element("WonRoleImage", inner, {0.45f, 0.55f}, {0.55f, 0.75f})->AddComponent<engine::Image>();
    results->resultText = Label("ResultText", inner, {0.0f, 0.75f}, {1.0f, 0.95f}, 48);
    results->resultExplanationText =
        Label("ResultExplanationText", inner, {0.05f, 0.35f}, {0.95f, 0.55f}, 24);
    // The rating text has a parent of its own, so the whole rank part can be hidden without
    // touching the rest of the results.
    results->rankDisplayUIParent = Element("RankDisplay", inner, {0.35f, 0.22f}, {0.65f, 0.35f});
    results->rankRatingDifferenceText =
        Label("RankRatingDifferenceText", results->rankDisplayUIParent, {0.0f, 0.0f}, {1.0f, 1.0f}, 26);
    results->toLobbyButton = ButtonWithLabel("ToLobbyButton", inner, {0.1f, 0.04f}, {0.45f, 0.18f}, "Lobby");
    results->toMainMenuButton =
        ButtonWithLabel("ToMainMenuButton", inner, {0.55f, 0.04f}, {0.9f, 0.18f}, "Main menu");
    game->gameEndResultsUI = results;
    // The lobby's own interface: shown from the end of the load until the match starts.
    engine::GameObject* lobbyRoot = Element("LobbyUI", canvasObject, {0.0f, 0.0f}, {1.0f, 1.0f});
    auto* lobby = managers->AddComponent<LobbyUIManager>();
    lobby->lobbyUI = engine::Handle<engine::GameObject>(lobbyRoot);
    lobby->startGameButton = engine::Handle<engine::Button>(
        ButtonWithLabel("StartGameButton", lobbyRoot, {0.42f, 0.02f}, {0.58f, 0.09f}, "Start"));
    engine::Handle<LobbyUIManager> lobbyHandle(lobby);
    // The listener goes through a handle for the same reason as the match buttons do: the manager
    // may be gone by the time of a click.
    lobby->startGameButton->onClick.AddListener([lobbyHandle] {
        if (lobbyHandle) {
            lobbyHandle->OnGameStartButtonPressed();
        }
    });
    lobby->gameSettingsButton = engine::Handle<engine::Button>(
        ButtonWithLabel("GameSettingsButton", lobbyRoot, {0.78f, 0.02f}, {0.98f, 0.09f}, "Settings"));
    lobby->playerCountText =
        engine::Handle<engine::Text>(Label("PlayerCountText", lobbyRoot, {0.42f, 0.1f}, {0.58f, 0.15f}, 22));
    engine::Text* waiting = Label("WaitingForPlayersText", lobbyRoot, {0.3f, 0.9f}, {0.7f, 0.97f}, 24);
    waiting->text = "Waiting for players";
    // Only the object is stored: the wording is fixed here, and the manager needs no more than to
    // show or hide it.
    lobby->waitingForPlayersTextGO = engine::Handle<engine::GameObject>(waiting->gameObject());
    engine::Text* explore = Label("StartOnExploreModeText", lobbyRoot, {0.3f, 0.15f}, {0.7f, 0.2f}, 18);
    explore->text = "Explore mode";
    lobby->startOnExploreModeText = engine::Handle<engine::GameObject>(explore->gameObject());
    lobbyRoot->SetActive(false);
    // A flash whites out everything but the pointer, which goes through it.
    engine::Image* flash = Panel("FlashEffect", canvasObject, engine::Color::white());
    flash->gameObject()->SetActive(false);
    auto* effects = managers->AddComponent<VisualEffectsManager>();
    effects->flashEffect = engine::Handle<engine::Image>(flash);
    managers->AddComponent<RadioUseEffectManager>();
    // The placer may be empty, in which case the scene is built without extra panels. It runs
    // after the lobby, the windows and the reveal exist, and before the reveal is switched off.
    if (placePanels) {
        // The slots are filled by position, so this list must keep the order of the fields in
        // InGamePanelSlots.
        placePanels(InGamePanelSlots{lobbyRoot, windowsRoot, lobby, windows, reveal, game, canvasObject,
                                     interfaceManagers->GetComponent<ActiveGameUIManager>()});
    }

    // Hidden until their phase comes; each wakes the first time it shows.
    for (engine::Component* panel : std::initializer_list<engine::Component*>{reveal, time, results}) {
        panel->gameObject()->SetActive(false);
    }
}

} // namespace

// The placer is copied into the callback, so it stays usable after this call returns and serves
// every later load of the scene. Registration has to come before the first load of "InGame".
void RegisterInGameScene(InGamePanelsPlacer placePanels) {
    engine::SceneManager::RegisterScene("InGame", [placePanels](engine::Scene) { BuildInGame(placePanels); });
}

} // namespace match
