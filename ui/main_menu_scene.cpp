// The "MainMenu" scene: its managers and every window panel, built in code. Sizes are chosen so that
// each screen fits 800x600 and stays anchored up to 1920x1080: the shared top band holds the name, the
// windows stand centred below it, links and version sit in the bottom corners.
#include "ui/main_menu_scene.h"
#include "core/stats_manager.h"
#include "core/translation_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/match_transitions.h"
#include "ui/case_opening.h"
#include "ui/feedback_window.h"
#include "ui/game_browser.h"
#include "ui/guide.h"
#include "ui/main_menu_manager.h"
#include "ui/menu_buttons.h"
#include "ui/menu_widgets.h"
#include "ui/meta_screens.h"
#include "ui/settings_windows.h"
#include "ui/skins_inventory.h"
#include "ui/string_filter_manager.h"

#include <functional>

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Vector2;
namespace w = widgets;

constexpr Vector2 kCenter{0.5f, 0.5f};
constexpr Vector2 kTop{0.5f, 1.0f};
// The name bar starts 30 down and is 48 tall, so it ends at 78, inside this band. WindowPanel
// derives its offset from the value; the main window has a fixed offset of its own and does not
// follow a change here.
constexpr float kTopBand = 110.0f;
constexpr float kColumnWidth = 360.0f;

// The handle is copied into the listener and tested on each press, so a press whose target is
// empty does nothing. T is deduced from the handle, so a caller holding a raw pointer has to wrap
// it in a Handle first.
template <class T> void OnClick(engine::Button* button, Handle<T> target, void (T::*method)()) {
    button->onClick.AddListener([target, method] {
        if (target) {
            (target.Get()->*method)();
        }
    });
}

// For actions that need arguments or several steps. Nothing is tested here, so the lambdas passed
// in check their own handles.
void OnClick(engine::Button* button, std::function<void()> action) {
    button->onClick.AddListener(std::move(action));
}

// A window panel centred below the top band.
GameObject* WindowPanel(const std::string& name, GameObject* parent, Vector2 size) {
    // The offset is -110 / 2 + 10 = -45. On a canvas 600 high, a panel 470 tall then runs from 190
    // above the centre to 280 below it: its top edge meets the band and 20 stay free at the
    // bottom. A taller panel would reach into the band.
    GameObject* panel = w::Place(name, parent, kCenter, kCenter, size, {0.0f, -kTopBand / 2.0f + 10.0f});
    w::Background(panel, MenuStyle::Panel);
    return panel;
}

// A titled column of rows inside a window panel.
GameObject* ColumnIn(GameObject* panel, const std::string& titleTerm) {
    GameObject* column = w::Fill("Column", panel, 20, 20, 16, 16);
    w::Column(column, 10);
    // An empty term leaves the title row out altogether, so the first row moves up.
    if (!titleTerm.empty()) {
        w::Label(w::Row("Title", column, 40), titleTerm, true, MenuStyle::TitleSize);
    }
    return column;
}

// Rows stack in the order of the calls, so moving a call moves the button on screen.
engine::Button* ColumnButton(GameObject* column, const std::string& name, const std::string& term,
                             engine::Color color = MenuStyle::ButtonColor) {
    return w::MakeButton(w::Row(name, column, MenuStyle::RowHeight), term, color);
}

} // namespace

// The cell widths repeat those of the header in BuildBrowserWindow. They add up to 678; five gaps
// of 8 and 4 at each end make 726, which fits the 740 wide list. Change a width in both places, or
// the headings drift off their columns.
GameBrowserButton* BuildBrowserRow(GameObject* parent) {
    GameObject* row = w::Row("GameRow", parent, GameBrowserManager::RowHeight);
    w::Background(row, {0.16f, 0.18f, 0.23f, 1.0f});
    auto* button = row->AddComponent<engine::Button>();
    auto* entry = row->AddComponent<GameBrowserButton>();
    w::Line(row, 8, 4);
    // A clipping cell cuts its text at its own edge, so a long value cannot run into the next
    // column.
    const auto cell = [&](const std::string& name, float width, bool clip) {
        GameObject* object = w::Row(name, row, 32, width);
        if (clip) {
            object->AddComponent<engine::RectMask2D>();
        }
        return object;
    };
    entry->gameNameText = Handle<engine::Text>(
        w::Label(cell("Name", 250, true), "", false, 18, engine::TextAnchor::MiddleLeft));
    // Shows the name literally; with rich text on, markup inside a name would be read as
    // formatting.
    entry->gameNameText->richText = false;
    entry->gameStatusText = Handle<engine::Text>(w::Label(cell("Status", 90, true), "", false, 18));
    entry->playerCountText = Handle<engine::Text>(w::Label(cell("Players", 60, false), "", false, 18));
    entry->languageText = Handle<engine::Text>(w::Label(cell("Language", 100, true), "", false, 18));
    entry->gameSettingsText = Handle<engine::Text>(w::Label(cell("Settings", 130, true), "", false, 16));
    GameObject* map = cell("Map", 48, false);
    auto* image = map->AddComponent<engine::Image>();
    image->color = {0.55f, 0.65f, 0.75f, 1.0f};
    // Lets a click on the picture reach the button on the row.
    image->raycastTarget = false;
    entry->mapImage = Handle<engine::Image>(image);
    OnClick(button, Handle<GameBrowserButton>(entry), &GameBrowserButton::OnPress);
    return entry;
}

namespace {

// Covers the whole canvas while a connection is being made and offers a way to enter another
// address. BuildMainMenu builds it after the windows, so as a later child of the canvas it is
// drawn over them.
void BuildConnectingPanel(GameObject* canvas, MainMenuManager* manager) {
    GameObject* panelObject = w::Fill("ConnectionToServerPanel", canvas);
    w::Background(panelObject, {0.0f, 0.0f, 0.0f, 0.85f}, "UI/WhitePixel");
    auto* panel = panelObject->AddComponent<ConnectionToServerPanel>();
    manager->connectionToServerPanel = Handle<ConnectionToServerPanel>(panel);
    GameObject* box = w::Place("Box", panelObject, kCenter, kCenter, {420, 260});
    GameObject* column = ColumnIn(box, "Menu.Connecting");
    engine::Button* change = ColumnButton(column, "ChangeAddress", "Menu.ChangeAddress");
    GameObject* changeIP = w::Row("ChangeIP", column, 104);
    w::Column(changeIP, 8);
    auto* field =
        w::MakeInputField(w::Row("Address", changeIP, MenuStyle::RowHeight), "Menu.AddressPlaceholder");
    Handle<ConnectionToServerPanel> target(panel);
    // UpdateServerAddress takes no argument, so the typed text is copied into the panel on every
    // edit and is already there when Connect is pressed.
    field->onValueChanged.AddListener([target](const std::string& text) {
        if (target) {
            target->newServerAddress = text;
        }
    });
    engine::Button* connect = ColumnButton(changeIP, "Connect", "Menu.Connect");
    panel->changeIP = Handle<GameObject>(changeIP);
    OnClick(change, target, &ConnectionToServerPanel::ShowChangeIP);
    OnClick(connect, target, &ConnectionToServerPanel::UpdateServerAddress);
}

// The shared top band: the name field with its random-name button, the link buttons and the version.
void BuildGlobalThings(GameObject* canvas, MainMenuManager* manager, MainMenuNavigation* navigation) {
    // The name bar, links and version hang under this one object, so navigation can treat them as
    // a unit for windows marked in hideGlobalThings.
    GameObject* global = w::Fill("GlobalThings", canvas);
    navigation->globalThings = Handle<GameObject>(global);
    Handle<MainMenuManager> menu(manager);

    GameObject* nameBar = w::Place("PlayerName", global, kTop, kTop, {440, 48}, {0, -30});
    w::Line(nameBar, 8);
    auto* name = w::MakeInputField(w::Row("NameField", nameBar, 48, 320), "Menu.NamePlaceholder");
    // The field's 320, a gap of 8 and the button's 110 make 438 of the bar's 440. The flexible
    // width gives the spare 2 to the field, and more if the bar is widened.
    name->gameObject()->GetComponent<engine::LayoutElement>()->flexibleWidth = 1;
    name->onValueChanged.AddListener([menu](const std::string& text) {
        if (menu) {
            menu->OnNameInputFieldChange(text);
        }
    });
    manager->playerNameInputField = Handle<engine::InputField>(name);
    OnClick(w::MakeButton(w::Row("RandomName", nameBar, 48, 110), "Menu.RandomName"), menu,
            &MainMenuManager::SetRandomName);

    GameObject* links = w::Place("Links", global, {0, 0}, {0, 0}, {640, 34}, {10, 10});
    w::Line(links, 6);
    // The methods share one signature, so one table and one loop serve them all. Six buttons of
    // 100 and five gaps of 6 take 630 of the strip's 640, so a seventh needs a wider strip. The
    // term also becomes the name of the row object.
    const std::pair<const char*, void (MainMenuManager::*)()> linkButtons[] = {
        {"Menu.Links.Store", &MainMenuManager::OpenSteamLink},
        {"Menu.Links.PhoneStore", &MainMenuManager::OpenGooglePlay},
        {"Menu.Links.Community", &MainMenuManager::OpenDiscordLink},
        {"Menu.Links.Support", &MainMenuManager::OpenSteamSupportLink},
        {"Menu.Links.News", &MainMenuManager::OpenSteamNewsLink},
        {"Menu.Links.OtherGame", &MainMenuManager::OpenOtherGameLink},
    };
    for (const auto& [term, method] : linkButtons) {
        OnClick(w::MakeButton(w::Row(term, links, 34, 100), term, MenuStyle::ButtonColor, 13), menu, method);
    }
    GameObject* version = w::Place("Version", global, {1, 0}, {1, 0}, {160, 30}, {-10, 10});
    manager->gameVersionText =
        Handle<engine::Text>(w::Label(version, "", false, 16, engine::TextAnchor::MiddleRight));
}

// Holds the main buttons and the settings panel as separate children, so the manager can swap them
// without a change of window. Other windows are opened through navigation; settings and quitting
// go to the manager, as the settings have no slot in the navigation's window table.
GameObject* BuildMainWindow(GameObject* canvas, MainMenuManager* manager, MainMenuNavigation* navigation) {
    GameObject* window = w::Place("Main", canvas, kCenter, kCenter, {kColumnWidth + 40, 484}, {0, -40});
    Handle<MainMenuManager> menu(manager);
    Handle<MainMenuNavigation> nav(navigation);
    GameObject* mainButtons = w::Fill("MainButtons", window);
    manager->mainButtons = Handle<GameObject>(mainButtons);
    // The large play button grows on hover and shrinks on press.
    GameObject* play = w::Place("PlayButton", mainButtons, kTop, kTop, {kColumnWidth, 84}, {0, 0});
    OnClick(w::MakeButton(play, "Menu.Play", MenuStyle::PlayColor, 34), [nav] {
        if (nav) {
            nav->OpenWindow(MainMenuWindow::Play);
        }
    });
    play->AddComponent<PlayButtonsUI>();

    // Starting 104 down leaves 20 below the 84 tall play button. Seven rows and six gaps of 10
    // share the 354, which gives 42 a row; one more entry needs a taller box and window.
    GameObject* buttons = w::Place("Buttons", mainButtons, kTop, kTop, {kColumnWidth, 354}, {0, -104});
    w::Column(buttons, 10);
    // BuildMainMenu finds this button by the path MainButtons/Buttons/Guide, so a new name for it
    // or for either parent has to be repeated there.
    OnClick(ColumnButton(buttons, "Guide", "Menu.Guide"), [nav] {
        if (nav) {
            nav->OpenWindow(MainMenuWindow::Guide);
        }
    });
    OnClick(ColumnButton(buttons, "Inventory", "Menu.Inventory"), [nav] {
        if (nav) {
            nav->OpenWindow(MainMenuWindow::Inventory);
        }
    });
    OnClick(ColumnButton(buttons, "Settings", "Menu.Settings"), menu, &MainMenuManager::OpenSettings);
    OnClick(ColumnButton(buttons, "Statistics", "Menu.Statistics"), [nav] {
        if (nav) {
            nav->OpenWindow(MainMenuWindow::Statistics);
        }
    });
    OnClick(ColumnButton(buttons, "Feedback", "Menu.Feedback"), [nav] {
        if (nav) {
            nav->OpenWindow(MainMenuWindow::Feedback);
        }
    });
    OnClick(ColumnButton(buttons, "About", "Menu.About"), [nav] {
        if (nav) {
            nav->OpenWindow(MainMenuWindow::About);
        }
    });
    OnClick(ColumnButton(buttons, "Quit", "Menu.Quit"), menu, &MainMenuManager::QuitGame);

    // The settings replace the main buttons in the same window.
    GameObject* settings = BuildSettingsPanel(window, [menu] {
        if (menu) {
            menu->CloseSettings();
        }
    });
    engine::RectOf(settings)->SetAnchoredPosition({0, 20});
    manager->settings = Handle<GameObject>(settings);
    // Starts hidden because it takes the place of the main buttons. OpenSettings on the button
    // above and CloseSettings in the callback are the two ways to switch.
    settings->SetActive(false);
    // Parented to the main buttons rather than to the window, so these panels are hidden together
    // with them when the settings show.
    BuildMainMenuMetaPanels(mainButtons);
    return window;
}

GameObject* BuildPlayWindow(GameObject* canvas, MainMenuManager* manager, MainMenuNavigation* navigation) {
    GameObject* window = WindowPanel("Play", canvas, {kColumnWidth + 40, 400});
    GameObject* column = ColumnIn(window, "Menu.Play");
    Handle<MainMenuManager> menu(manager);
    Handle<MainMenuNavigation> nav(navigation);
    // Makes a click action for one window. The inner lambda copies both the handle and the target,
    // so it stays valid after this function has returned.
    const auto open = [nav](MainMenuWindow target) {
        return [nav, target] {
            if (nav) {
                nav->OpenWindow(target);
            }
        };
    };
    // The main menu's quick play is not a first game; only the first-run window's is.
    OnClick(ColumnButton(column, "QuickPlay", "Menu.QuickPlay", MenuStyle::PlayColor), [menu] {
        if (menu) {
            menu->JoinAnyGame(false);
        }
    });
    OnClick(ColumnButton(column, "Ranked", "Menu.Ranked"), menu, &MainMenuManager::FindRankedGame);
    OnClick(ColumnButton(column, "FindAGame", "Menu.FindAGame"), [nav] {
        if (!nav) {
            return;
        }
        // The window is opened first and the browser looked up only afterwards. Without an
        // instance the window still opens, just with no request for the list; the window's Refresh
        // button sends the same request.
        nav->OpenWindow(MainMenuWindow::FindAGame);
        if (auto* browser = GameBrowserManager::Instance()) {
            browser->RequestGameBrowserData();
        }
    });
    OnClick(ColumnButton(column, "CreateGame", "Menu.CreateGame"), [menu] {
        if (menu) {
            menu->OpenCreateGame(false);
        }
    });
    OnClick(ColumnButton(column, "JoinWithCode", "Menu.JoinWithCode"), open(MainMenuWindow::JoinWithCode));
    // The button does not name a window: GoBack follows backButtonPath, which BuildMainMenu fills,
    // and from Play that leads to Main.
    OnClick(ColumnButton(column, "Back", "Menu.Back"), nav, &MainMenuNavigation::GoBack);
    return window;
}

} // namespace

// A fixed title, header and button strip frame a scrolling list. The manager component sits on the
// window itself and works through the handles set here. For its rows it gets the function
// BuildBrowserRow, not an object to copy.
GameObject* BuildBrowserWindow(GameObject* canvas, MainMenuNavigation* navigation) {
    GameObject* window = WindowPanel("FindAGame", canvas, {780, 470});
    auto* browser = window->AddComponent<GameBrowserManager>();
    w::Label(w::Place("Title", window, kTop, kTop, {400, 40}, {0, -10}), "Menu.FindAGame", true,
             MenuStyle::TitleSize);
    // Has the spacing and padding of a row and the width of the list (780 less 20 on each side),
    // so each heading stands over its cells.
    GameObject* header = w::Place("Header", window, kTop, kTop, {740, 26}, {0, -54});
    w::Line(header, 8, 4);
    const std::pair<const char*, float> columns[] = {
        {"Browser.Header.Name", 250},     {"Browser.Header.Status", 90},    {"Browser.Header.Players", 60},
        {"Browser.Header.Language", 100}, {"Browser.Header.Settings", 130}, {"Browser.Header.Map", 48}};
    for (const auto& [term, width] : columns) {
        w::Label(w::Row(term, header, 26, width), term, true, 15, engine::TextAnchor::MiddleLeft);
    }
    // The header ends 54 + 26 = 80 below the top and the buttons end 12 + 44 = 56 above the
    // bottom, so margins of 84 and 66 keep the list clear of both. Of the 470, 320 remain for
    // rows.
    GameObject* view = w::Fill("ScrollView", window, 20, 20, 84, 66);
    w::Background(view, {0, 0, 0, 0.25f}, "UI/WhitePixel");
    // Cuts off rows scrolled past the edge. The same object serves as the scroll viewport below,
    // so the two areas cannot differ.
    view->AddComponent<engine::RectMask2D>();
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    GameObject* content = engine::GameObject::Create("Content", view);
    engine::RectTransform* contentRect = engine::RectOf(content);
    // Anchored along the whole top edge with a zero size delta, the content is as wide as the
    // viewport and starts with no height. The pivot at the top makes it grow downwards, so the
    // first row keeps its place as rows are added.
    contentRect->SetAnchors({0, 1}, {1, 1});
    contentRect->SetPivot({0.5f, 1});
    contentRect->SetSizeDelta({0, 0});
    scroll->content = Handle<engine::RectTransform>(contentRect);
    scroll->viewport = Handle<engine::RectTransform>(engine::RectOf(view));
    browser->scrollRect = Handle<engine::ScrollRect>(scroll);
    browser->serverListParent = Handle<engine::RectTransform>(contentRect);
    browser->gameBrowserButtonTemplate = BuildBrowserRow;
    // This notice and the loading one fill the same area and would overlap if shown together, so
    // the manager gets a handle to each.
    GameObject* none = w::Fill("NoGamesFound", view);
    w::Label(none, "Browser.NoGames", true, MenuStyle::FontSize);
    browser->noGamesFoundText = Handle<GameObject>(none);
    GameObject* loading = w::Fill("Loading", view);
    w::Label(loading, "Browser.Loading", true, MenuStyle::FontSize);
    browser->loadingGamesText = Handle<GameObject>(loading);

    GameObject* bottom = w::Place("Buttons", window, {0.5f, 0}, {0.5f, 0}, {740, 44}, {0, 12});
    w::Line(bottom, 12);
    engine::Button* refresh = w::MakeButton(w::Row("Refresh", bottom, 44, 200), "Browser.Refresh");
    browser->refreshListButton = Handle<engine::Button>(refresh);
    OnClick(refresh, Handle<GameBrowserManager>(browser), &GameBrowserManager::RequestGameBrowserData);
    OnClick(w::MakeButton(w::Row("Back", bottom, 44, 200), "Menu.Back"),
            Handle<MainMenuNavigation>(navigation), &MainMenuNavigation::GoBack);
    return window;
}

namespace {

// The form component sits on the window and reaches its inputs through the handles set here, so a
// new input needs both a row and a handle.
GameObject* BuildCreateWindow(GameObject* canvas, MainMenuManager* manager, MainMenuNavigation* navigation) {
    GameObject* window = WindowPanel("CreateGame", canvas, {kColumnWidth + 100, 470});
    GameObject* column = ColumnIn(window, "Menu.CreateGame");
    auto* form = window->AddComponent<CreateGameUI>();
    manager->createGameUI = Handle<CreateGameUI>(form);
    form->gameNameInputField = Handle<engine::InputField>(
        w::MakeInputField(w::Row("GameName", column, MenuStyle::RowHeight), "CreateGame.NamePlaceholder"));
    form->gameCreateIsPrivateToggle =
        Handle<engine::Toggle>(w::MakeToggle(w::Row("Private", column, 36), "CreateGame.Private"));
    form->exploreModeToggle =
        Handle<engine::Toggle>(w::MakeToggle(w::Row("ExploreMode", column, 36), "CreateGame.ExploreMode"));
    form->languageDropDown = Handle<engine::Dropdown>(w::MakeDropdown(w::Row("Language", column, 40)));
    GameObject* maps = w::Row("Maps", column, 60);
    w::Line(maps, 10);
    auto* group = maps->AddComponent<engine::ToggleGroup>();
    // Maps are numbered from 1, and the number names the cell and picks the picture, for example
    // Maps/Map2. Three cells of 120 and two gaps of 10 take 380 of the 420 inside the column's
    // margins.
    for (int map = 1; map <= 3; ++map) {
        GameObject* cell = w::Row("Map" + std::to_string(map), maps, 60, 120);
        auto* toggle = w::MakeToggle(cell, "");
        // Joining one group makes the three toggles exclusive. Map 1 is switched on without
        // notifying, so the form starts with a choice already made and no change listener runs
        // during building.
        toggle->SetGroup(group);
        toggle->SetIsOnWithoutNotify(map == 1);
        // Leaves 40 on the left uncovered for the toggle itself and 80 by 60 for the picture,
        // which lets clicks through to the toggle.
        GameObject* picture = w::Fill("Picture", cell, 40, 0, 0, 0);
        auto* image = picture->AddComponent<engine::Image>();
        image->sprite = "Maps/Map" + std::to_string(map);
        image->raycastTarget = false;
    }
    form->mapSelectionToggleGroup = Handle<GameObject>(maps);
    GameObject* buttons = w::Row("Buttons", column, MenuStyle::RowHeight);
    w::Line(buttons, 12);
    OnClick(w::MakeButton(w::Row("Create", buttons, MenuStyle::RowHeight, 200), "CreateGame.Create",
                          MenuStyle::PlayColor),
            Handle<CreateGameUI>(form), &CreateGameUI::CreateGame);
    OnClick(w::MakeButton(w::Row("Back", buttons, MenuStyle::RowHeight, 200), "Menu.Back"),
            Handle<MainMenuNavigation>(navigation), &MainMenuNavigation::GoBack);
    return window;
}

GameObject* BuildJoinWithCodeWindow(GameObject* canvas, MainMenuManager* manager,
                                    MainMenuNavigation* navigation) {
    GameObject* window = WindowPanel("JoinWithCode", canvas, {kColumnWidth + 40, 250});
    GameObject* column = ColumnIn(window, "Menu.JoinWithCode");
    auto* code = w::MakeInputField(w::Row("Code", column, MenuStyle::RowHeight), "Menu.CodePlaceholder");
    // JoinGame takes no argument, so this handle on the manager is what links the typed code to
    // the Join button.
    manager->inviteCodeInputField = Handle<engine::InputField>(code);
    OnClick(ColumnButton(column, "Join", "Menu.Join", MenuStyle::PlayColor), Handle<MainMenuManager>(manager),
            &MainMenuManager::JoinGame);
    OnClick(ColumnButton(column, "Back", "Menu.Back"), Handle<MainMenuNavigation>(navigation),
            &MainMenuNavigation::GoBack);
    return window;
}

} // namespace

// Takes no navigation: Close calls the window component's own CloseWindow, so the window can also
// be built where there is no MainMenuNavigation.
GameObject* BuildFeedbackWindow(GameObject* canvas) {
    GameObject* window = WindowPanel("Feedback", canvas, {560, 430});
    GameObject* column = ColumnIn(window, "Feedback.Title");
    auto* feedback = window->AddComponent<FeedbackWindowUI>();
    auto* categories = w::MakeDropdown(w::Row("Category", column, 40));
    feedback->dropDown = Handle<engine::Dropdown>(categories);
    GameObject* textRow = w::Row("Text", column, 150);
    feedback->inputField = Handle<engine::InputField>(w::MakeInputField(textRow, "Feedback.Placeholder"));
    feedback->inputField->characterLimit = 1000;
    // The category names follow the language.
    Handle<engine::Dropdown> dropdown(categories);
    const auto fill = [dropdown] {
        if (!dropdown) {
            return;
        }
        // Clearing the options loses the selection, so the index is saved first and put back
        // afterwards. With Suggestion (index 1) chosen, index 1 is still chosen after a language
        // change, which holds only while the entries keep their order.
        const int chosen = dropdown->value();
        dropdown->ClearOptions();
        dropdown->AddOptions({core::TranslationManager::GetTranslation("Feedback.Category.Bug"),
                              core::TranslationManager::GetTranslation("Feedback.Category.Suggestion"),
                              core::TranslationManager::GetTranslation("Feedback.Category.Other")});
        // Set without notifying, since the user has not chosen anything new. The caption is
        // refreshed separately because the same index now stands for a text in another language.
        dropdown->SetValueWithoutNotify(chosen);
        dropdown->RefreshShownValue();
    };
    // Called directly for the first fill, then handed to the localizer for later language changes.
    // It holds a handle, so a call that finds no dropdown returns early.
    fill();
    engine::Locale::AddLocalizer(window, fill);
    GameObject* buttons = w::Row("Buttons", column, MenuStyle::RowHeight);
    w::Line(buttons, 10);
    Handle<FeedbackWindowUI> target(feedback);
    engine::Button* send = w::MakeButton(w::Row("Send", buttons, MenuStyle::RowHeight, 150), "Feedback.Send",
                                         MenuStyle::PlayColor);
    feedback->sendButton = Handle<engine::Button>(send);
    OnClick(send, target, &FeedbackWindowUI::SendFeedback);
    OnClick(w::MakeButton(w::Row("OpenForm", buttons, MenuStyle::RowHeight, 200), "Feedback.OpenForm"),
            target, &FeedbackWindowUI::OpenFeedbackFormLink);
    OnClick(w::MakeButton(w::Row("Close", buttons, MenuStyle::RowHeight, 130), "Feedback.Close"), target,
            &FeedbackWindowUI::CloseWindow);
    return window;
}

namespace {

// Serves windows that show one message and one button. Title and body are translation terms, not
// finished text, and the body wraps inside a row 460 wide and 150 tall.
GameObject* BuildTextWindow(const std::string& name, GameObject* canvas, const std::string& title,
                            const std::string& body, const std::string& buttonTerm,
                            std::function<void()> action) {
    GameObject* window = WindowPanel(name, canvas, {kColumnWidth + 140, 330});
    GameObject* column = ColumnIn(window, title);
    engine::Text* text = w::Label(w::Row("Body", column, 150), body, true, MenuStyle::FontSize);
    text->wrap = true;
    OnClick(ColumnButton(column, "Button", buttonTerm, MenuStyle::PlayColor), std::move(action));
    return window;
}

// This window has no name field of its own. NameTarget is an empty row as tall as the shared name
// bar, and the window component gets the rects of both the bar and that row.
GameObject* BuildNewPlayerWindow(GameObject* canvas, MainMenuManager* manager) {
    GameObject* window = WindowPanel("NewPlayer", canvas, {kColumnWidth + 140, 360});
    GameObject* column = ColumnIn(window, "Menu.NewPlayer.Title");
    engine::Text* text =
        w::Label(w::Row("Body", column, 90), "Menu.NewPlayer.Body", true, MenuStyle::FontSize);
    text->wrap = true;
    GameObject* target = w::Row("NameTarget", column, 48);
    auto* windowUI = window->AddComponent<NewPlayerWindowUI>();
    windowUI->mainMenuManager = Handle<MainMenuManager>(manager);
    windowUI->playerNameTarget = Handle<engine::RectTransform>(engine::RectOf(target));
    // The field sits in a row of the name bar, so its parent is the whole bar, random-name button
    // included. With no field on the manager, playerName stays unset.
    if (manager->playerNameInputField) {
        windowUI->playerName = Handle<engine::RectTransform>(
            engine::RectOf(manager->playerNameInputField->gameObject()->parent()));
    }
    OnClick(ColumnButton(column, "Play", "Menu.Play", MenuStyle::PlayColor),
            Handle<NewPlayerWindowUI>(windowUI), &NewPlayerWindowUI::OnPlayButton);
    return window;
}

} // namespace

// The order of the steps matters: managers, shared band, windows, navigation tables, first window,
// and then the dialogs that lie on top. Window slots, back paths and hide flags are all indexed by
// the MainMenuWindow value, so a new window needs a slot, and a back path too if it should not
// return to Main.
void BuildMainMenu(GameObject* root) {
    auto* manager = root->AddComponent<MainMenuManager>();
    root->AddComponent<StringFilterManager>();
    auto* navigation = root->AddComponent<MainMenuNavigation>();
    root->AddComponent<SkinsManager>();
    manager->mainMenuNavigation = Handle<MainMenuNavigation>(navigation);

    GameObject* canvas = engine::GameObject::Create("MenuCanvas", root);
    canvas->AddComponent<engine::Canvas>();
    w::Background(w::Fill("Backdrop", canvas), MenuStyle::Backdrop, "UI/WhitePixel")->raycastTarget = false;
    // Has to come before the windows: it sets playerNameInputField on the manager, which
    // BuildNewPlayerWindow reads.
    BuildGlobalThings(canvas, manager, navigation);

    Handle<MainMenuNavigation> nav(navigation);
    const auto open = [nav](MainMenuWindow target) {
        return [nav, target] {
            if (nav) {
                nav->OpenWindow(target);
            }
        };
    };
    auto& windows = navigation->windows;
    const auto slot = [&](MainMenuWindow window) -> Handle<GameObject>& {
        return windows[static_cast<std::size_t>(window)];
    };
    // Stored before the guide is built, because the guide's marker is looked up inside this
    // window.
    slot(MainMenuWindow::Main) = Handle<GameObject>(BuildMainWindow(canvas, manager, navigation));
    slot(MainMenuWindow::Play) = Handle<GameObject>(BuildPlayWindow(canvas, manager, navigation));
    slot(MainMenuWindow::FindAGame) = Handle<GameObject>(BuildBrowserWindow(canvas, navigation));
    slot(MainMenuWindow::CreateGame) = Handle<GameObject>(BuildCreateWindow(canvas, manager, navigation));
    slot(MainMenuWindow::JoinWithCode) =
        Handle<GameObject>(BuildJoinWithCodeWindow(canvas, manager, navigation));
    slot(MainMenuWindow::Feedback) = Handle<GameObject>(BuildFeedbackWindow(canvas));
    slot(MainMenuWindow::Statistics) = Handle<GameObject>(BuildStatisticsWindow(canvas, navigation));
    // The guide's "recommended" marker sits on the main window's guide button.
    slot(MainMenuWindow::Guide) = Handle<GameObject>(BuildGuideWindow(
        canvas, navigation, slot(MainMenuWindow::Main)->FindChild("MainButtons/Buttons/Guide")));
    slot(MainMenuWindow::About) = Handle<GameObject>(
        BuildTextWindow("About", canvas, "Menu.About", "Menu.AboutText", "Menu.Back", [nav] {
            if (nav) {
                nav->GoBack();
            }
        }));
    slot(MainMenuWindow::NewPlayer) = Handle<GameObject>(BuildNewPlayerWindow(canvas, manager));
    const auto back = [nav] {
        if (nav) {
            nav->GoBack();
        }
    };
    // Kept in a variable because its openCrate action can be set only once the case window below
    // exists.
    GameObject* inventoryWindow = BuildInventoryWindow(canvas, back);
    slot(MainMenuWindow::Inventory) = Handle<GameObject>(inventoryWindow);
    CaseOpeningUI* caseOpening = BuildCaseOpeningWindow(canvas, back);
    slot(MainMenuWindow::CaseOpening) = Handle<GameObject>(caseOpening->gameObject());
    // A crate's tile opens the case window on that crate.
    inventoryWindow->GetComponent<SkinsInventoryUI>()->openCrate =
        [nav, opening = Handle<CaseOpeningUI>(caseOpening)](const core::EconomyInventoryItemData& crate,
                                                            std::uint64_t instanceId) {
            // Both handles are required, so a press never opens the case window without also
            // giving it the crate. The window is opened first and filled second.
            if (nav && opening) {
                nav->OpenWindow(MainMenuWindow::CaseOpening);
                opening->InitWindow(crate, instanceId);
            }
        };
    // Its button names Main directly instead of following the back path, and its flag in
    // hideGlobalThings is set below.
    slot(MainMenuWindow::DE2Virar) =
        Handle<GameObject>(BuildTextWindow("OneTime", canvas, "Menu.OneTime.Title", "Menu.OneTime.Body",
                                           "Menu.Continue", open(MainMenuWindow::Main)));

    // Back paths: sub-windows of Play go back to Play, everything else to Main; the first-run window
    // stays where it is (a first game is its only way on).
    navigation->backButtonPath.fill(static_cast<int>(MainMenuWindow::Main));
    // These exceptions have to follow the fill, which would overwrite them. From FindAGame, for
    // instance, one step back leads to Play and a second one to Main.
    for (MainMenuWindow child :
         {MainMenuWindow::FindAGame, MainMenuWindow::CreateGame, MainMenuWindow::JoinWithCode}) {
        navigation->backButtonPath[static_cast<std::size_t>(child)] = static_cast<int>(MainMenuWindow::Play);
    }
    navigation->backButtonPath[static_cast<std::size_t>(MainMenuWindow::CaseOpening)] =
        static_cast<int>(MainMenuWindow::Inventory);
    navigation->backButtonPath[static_cast<std::size_t>(MainMenuWindow::NewPlayer)] =
        static_cast<int>(MainMenuWindow::NewPlayer);
    navigation->hideGlobalThings[static_cast<std::size_t>(MainMenuWindow::DE2Virar)] = true;
    // Opened only now that the slots, back paths and hide flags it depends on are in place.
    navigation->OpenWindow(MainMenuWindow::Main);

    // Built after the windows, so the dialogs are later children of the canvas and are drawn above
    // whichever window is open.
    BuildAccountDialogs(canvas, manager);
    BuildConnectingPanel(canvas, manager);
    match::AddForceQuitPanel(root);
    // The statistics the server sends and the play time are counted wherever the player is.
    root->AddComponent<core::StatsManager>();
    root->AddComponent<core::PlayTimeTracker>();
}

// Only registers the builder. The menu is built when the scene manager runs it, and each run
// creates a root of its own.
void RegisterMainMenuScene() {
    engine::SceneManager::RegisterScene(
        "MainMenu", [](engine::Scene) { BuildMainMenu(engine::GameObject::Create("MainMenu")); });
}

} // namespace ui
