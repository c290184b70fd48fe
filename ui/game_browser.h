#pragma once

#include "core/player_records.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class Dropdown;
class GameObject;
class Image;
class InputField;
class RectTransform;
class ScrollRect;
class Text;
class Toggle;
} // namespace engine

namespace ui {

enum class GameLanguage : std::uint8_t {
    Any = 0,
    English = 1,
    Portuguese = 2,
    Spanish = 3,
    German = 4,
    Italian = 5,
    French = 6,
    Indonesian = 7,
    Hebrew = 8,
    Czech = 9,
    Polish = 10,
    Chinese = 11,
    Russian = 12,
    Ukrainian = 13,
    Dutch = 14,
    Swedish = 15,
    Turkish = 16,
    Greek = 17,
    Thai = 18,
    Danish = 19,
    Serbian = 20,
    Bulgarian = 21,
    Lithuanian = 22,
    Korean = 23,
};

inline constexpr int GameLanguageCount = 24;
// The enumeration name of a language value; none past the table.
std::optional<std::string_view> GameLanguageName(std::uint8_t value);

// One row of the game browser: a game's name, status, player count, language, settings kind and
// map picture; a press joins it.
class GameBrowserButton : public engine::Component {
public:
    engine::Color customSettingsColor{1.0f, 0.72f, 0.3f, 1.0f};
    engine::Handle<engine::Text> gameNameText;
    engine::Handle<engine::Text> gameStatusText;
    engine::Handle<engine::Text> playerCountText;
    engine::Handle<engine::Text> languageText;
    engine::Handle<engine::Text> gameSettingsText;
    engine::Handle<engine::Image> mapImage;
    std::array<std::string, 3> mapsIcons{"Maps/Map1", "Maps/Map2", "Maps/Map3"};

    void Init(const core::GameBrowserEntry& entry);
    void OnPress();
    std::int32_t gameId() const { return gameId_; }

private:
    std::int32_t gameId_ = 0;
};

// The game browser: asks the server for the list (at most once per 2 s of real time), shows every
// game it answers (lobby games first, the newest on top), and joins the pressed one after the join
// guards. Rows are kept and reused between answers, so a refresh builds no objects it already has;
// they are placed by index (one height for all), and only those inside the scroll view are active,
// so thousands of rows cost a view's worth of layout and drawing.
class GameBrowserManager : public engine::Singleton<GameBrowserManager> {
public:
    static constexpr double RefreshDelaySeconds = 2.0;
    static constexpr float RowHeight = 40.0f;
    static constexpr float RowPitch = 44.0f;

    engine::Handle<engine::RectTransform> serverListParent;
    engine::Handle<engine::ScrollRect> scrollRect;
    engine::Handle<engine::Button> refreshListButton;
    engine::Handle<engine::GameObject> noGamesFoundText;
    engine::Handle<engine::GameObject> loadingGamesText;
    // Builds one row under the list (the row template).
    std::function<GameBrowserButton*(engine::GameObject* parent)> gameBrowserButtonTemplate;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void RequestGameBrowserData();
    void AddToGamesList(const std::vector<core::GameBrowserEntry>& entries);
    void TryToJoinGame(std::int32_t gameId);
    void EnableRefereshListButton();
    void ClearList();

    bool canRefresh() const { return canRefresh_; }
    // The rows of the list, top to bottom (those scrolled out of view included).
    std::vector<GameBrowserButton*> Rows() const;
    // Activates the rows inside the scroll view and deactivates the others.
    void ShowVisibleRows();

private:
    GameBrowserButton* TakeRow();
    void RebuildLayout();

    bool canRefresh_ = true;
    double enableAt_ = -1.0;
    std::vector<engine::Handle<GameBrowserButton>> pool_;
    std::size_t shown_ = 0;
    std::vector<engine::Handle<GameBrowserButton>> order_;
    std::size_t visibleFirst_ = 0;
    std::size_t visibleLast_ = 0;
};

// The create form: game name, private, explore mode, language and map.
class CreateGameUI : public engine::Component {
public:
    engine::Handle<engine::InputField> gameNameInputField;
    engine::Handle<engine::Toggle> gameCreateIsPrivateToggle;
    engine::Handle<engine::Toggle> exploreModeToggle;
    engine::Handle<engine::Dropdown> languageDropDown;
    // The parent of one toggle per map, in map order.
    engine::Handle<engine::GameObject> mapSelectionToggleGroup;

    void Start() override;
    void CreateGame();
    void SetDefaultGameName();
    void SetExploreModeToggle(bool on);
    bool IsGameNameValid(const std::string& name) const;
};

} // namespace ui
