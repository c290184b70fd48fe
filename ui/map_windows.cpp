/*
 * Draws a map as a flat sketch of its layout boxes and shows it in a full-map window and in a
 * corner minimap. PlaceMapWindows loads the settings and layouts once and shares them; at the
 * start of a game each window has its MapPicture build a MapUI for the current map. Project then
 * turns world positions into picture positions. The full map keeps the picture still and places a
 * pin on opening, while the minimap slides the picture under a fixed mark on every update. Day and
 * night changes enter at the minimap, which passes them on to the full map.
 */
#include "ui/map_windows.h"

#include "core/data_asset_json.h"
#include "core/game_session_state.h"
#include "engine/assets/catalogue.h"
#include "engine/base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/game_manager.h"
#include "match/player_references.h"
#include "ui/inventory_windows.h"
#include "ui/menu_widgets.h"

#include <cmath>

#include <fmt/format.h>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

constexpr int kMapCount = 3;

// Relies on Refuse not returning, since the element is read right after the check. Parse catches
// the exception and logs it.
float Component(const nlohmann::json& array, std::size_t index, std::string_view what) {
    if (!array.is_array() || index >= array.size()) {
        core::DataAssetJson::Refuse(what, array);
    }
    return core::DataAssetJson::ToFloat(array[index], what);
}

// Alpha is optional: three components give an opaque colour.
engine::Color ColorFrom(const nlohmann::json& value, std::string_view what) {
    return {Component(value, 0, what), Component(value, 1, what), Component(value, 2, what),
            value.size() > 3 ? Component(value, 3, what) : 1.0f};
}

// The box's footprint: a yaw of a quarter turn swaps its sides; other turns keep them (the picture
// is a sketch of the layout, whose boxes stand square).
engine::Vector2 Footprint(const match::MapBox& box) {
    // Rounds to the nearest quarter: 80 gives 1 and swaps, 30 gives 0 and 180 gives 2, which do
    // not. A yaw of -90 gives a remainder of -1, hence the comparison with 0 and not with 1.
    const int quarterTurns = static_cast<int>(std::lround(box.yaw / 90.0f));
    const bool swapped = (quarterTurns % 2) != 0;
    return swapped ? engine::Vector2{box.size.z, box.size.x} : engine::Vector2{box.size.x, box.size.z};
}

// Falls back to mid grey when there is no catalogue or it lacks the material, so the box is still
// drawn.
engine::Color MaterialColor(const std::string& material) {
    if (auto* catalogue = engine::Catalogue::Current()) {
        if (const engine::Material* found = catalogue->FindMaterial(material)) {
            return found->color;
        }
    }
    return {0.5f, 0.5f, 0.5f, 1.0f};
}

// A flat rectangle of `box` on a picture `size` wide whose settings are `settings`.
GameObject* Rectangle(const std::string& name, GameObject* parent, const match::MapBox& box,
                      const MapUISettingsAsset& settings, float size, engine::Color color) {
    const float half = size * 0.5f;
    const engine::Vector2 at = MapUI::Project(box.center, settings, half);
    const engine::Vector2 footprint = Footprint(box);
    // Picture units per world unit. With a picture 400 wide and a camera size of 50 this is 200 /
    // 50 = 4, so a 10 by 5 box becomes 40 by 20. Project uses the same ratio, which keeps sizes
    // and positions in step.
    const float scale = half / settings.capturingCameraSize;
    GameObject* object = w::Place(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f},
                                  {footprint.x * scale, footprint.y * scale}, {at.x, at.y});
    w::Background(object, color, "")->raycastTarget = false;
    return object;
}

} // namespace

// --- Data ----------------------------------------------------------------------------------------

std::optional<MapUISettingsAsset> MapUISettingsAsset::Parse(std::string_view text, std::string_view name) {
    const auto json = core::DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    // A missing key makes at() throw, so a record is either read whole or logged and dropped.
    try {
        MapUISettingsAsset asset;
        const auto& position = json->at("capturingCameraPosition");
        asset.capturingCameraPosition = {Component(position, 0, "capturingCameraPosition"),
                                         Component(position, 1, "capturingCameraPosition"),
                                         Component(position, 2, "capturingCameraPosition")};
        asset.capturingCameraSize =
            core::DataAssetJson::ToFloat(json->at("capturingCameraSize"), "capturingCameraSize");
        // The projection divides by the size.
        if (!(asset.capturingCameraSize > 0.0f)) {
            // The test is written as not greater than zero so that NaN is refused along with zero
            // and negative sizes.
            core::DataAssetJson::Refuse("capturingCameraSize", json->at("capturingCameraSize"));
        }
        const auto& rect = json->at("fullMapRectPosition");
        asset.fullMapRectPosition = {Component(rect, 0, "fullMapRectPosition"),
                                     Component(rect, 1, "fullMapRectPosition")};
        asset.mapDayColor = ColorFrom(json->at("mapDayColor"), "mapDayColor");
        asset.mapNightColor = ColorFrom(json->at("mapNightColor"), "mapNightColor");
        return asset;
    } catch (const std::exception& e) {
        core::DataAssetJson::LogFailure(name, e.what());
        return std::nullopt;
    }
}

std::optional<MapUISettingsAsset> MapUISettingsAsset::Load(core::MapId map) {
    const std::string name = fmt::format("Data/MapUISettingsMap{}", static_cast<int>(map));
    const auto text = core::DataAssetJson::LoadText(name);
    return text ? Parse(*text, name) : std::nullopt;
}

std::shared_ptr<const MapsUITemplateReferencesAsset> MapsUITemplateReferencesAsset::Load() {
    auto asset = std::make_shared<MapsUITemplateReferencesAsset>();
    for (int map = 1; map <= kMapCount; ++map) {
        const auto id = static_cast<core::MapId>(map);
        auto settings = MapUISettingsAsset::Load(id);
        if (!settings) {
            // The empty entry keeps the numbering: if map 2 fails, map 3 still lies at index 2.
            asset->mapUITemplates.emplace_back();
            continue;
        }
        match::MapLayout layout = match::MapLayoutReader::Load(id);
        asset->mapUITemplates.push_back(
            MapUITemplate{*settings, std::move(layout.geometry), std::move(layout.dayAllowedAreas)});
    }
    return asset;
}

// Checks the lower bound before the cast, so a negative number never becomes a huge index. The
// pointer leads into this asset and is valid only as long as the asset lives.
const MapUITemplate* MapsUITemplateReferencesAsset::Find(int map) const {
    // The number comes from the server.
    if (map < 1 || static_cast<std::size_t>(map) > mapUITemplates.size() ||
        !mapUITemplates[static_cast<std::size_t>(map - 1)]) {
        engine::Log::Error(fmt::format("There is no map picture for map {}", map));
        return nullptr;
    }
    return &*mapUITemplates[static_cast<std::size_t>(map - 1)];
}

// --- MapUI ---------------------------------------------------------------------------------------

engine::Vector2 MapUI::Project(engine::Vector3 world, const MapUISettingsAsset& settings, float halfWidth) {
    // World x runs across and world z runs up; height is ignored. With the camera at x 10, z 20,
    // size 50 and half width 200, the point x 35, z -5 lands at (100, -100). Points beyond the
    // camera size fall outside the picture and are not clamped.
    const engine::Vector3 c = settings.capturingCameraPosition;
    const float s = settings.capturingCameraSize;
    return {(world.x - c.x) / s * halfWidth, (world.z - c.z) / s * halfWidth};
}

MapUI* MapUI::Create(const MapUITemplate& source, GameObject* parent, float size) {
    GameObject* root = w::Place("MapUI", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {size, size});
    auto* map = root->AddComponent<MapUI>();
    map->mapUISettings = source.settings;
    map->mapDayColor = source.settings.mapDayColor;
    map->mapNightColor = source.settings.mapNightColor;
    int index = 0;
    for (const match::MapBox& box : source.geometry) {
        if (box.solid && box.material != "Map/Trigger") {
            Rectangle(fmt::format("Box{}", index), root, box, source.settings, size,
                      MaterialColor(box.material));
        }
        // Skipped boxes count too, so the number in a name is the box's index in the geometry.
        ++index;
    }
    // The boxes are drawn in their own colours; the day or night colour lies over them as a veil.
    engine::Image* image = w::Background(w::Fill("Tint", root), source.settings.mapDayColor, "");
    image->raycastTarget = false;
    map->mapImage = Handle<engine::Image>(image);
    // The overlay tints the whole map red and leaves the allowed areas clear.
    GameObject* overlay = w::Fill("RestrictedAreas", root);
    w::Background(overlay, {0.9f, 0.1f, 0.1f, 0.25f}, "")->raycastTarget = false;
    index = 0;
    for (const match::MapBox& area : source.allowedAreas) {
        // The allowed areas are green rectangles over the red one, and as children of the overlay
        // they are hidden with it.
        Rectangle(fmt::format("Allowed{}", index++), overlay, area, source.settings, size,
                  {0.2f, 0.9f, 0.3f, 0.25f});
    }
    map->restrictedAreas = Handle<GameObject>(overlay);
    return map;
}

// Only prisoners see the restricted areas.
void MapUI::Init(core::PlayerRole role) {
    if (restrictedAreas) {
        restrictedAreas->SetActive(role == core::PlayerRole::Prisoner);
    }
}

void MapUI::OnTimeChange(bool isDay) {
    if (mapImage) {
        mapImage->color = isDay ? mapDayColor : mapNightColor;
    }
}

// The old picture goes first, so repeated calls do not stack pictures. If the map has no template,
// none is left and Project returns nothing.
void MapPicture::Build(const MapsUITemplateReferencesAsset* references, GameObject* parent, float size,
                       core::PlayerRole role) {
    if (map) {
        engine::Object::Destroy(map->gameObject());
        map.Reset();
    }
    const MapUITemplate* source =
        references != nullptr ? references->Find(static_cast<int>(core::GameSessionState::map)) : nullptr;
    if (source == nullptr || parent == nullptr) {
        return;
    }
    MapUI* created = MapUI::Create(*source, parent, size);
    map = Handle<MapUI>(created);
    halfWidth = engine::RectOf(created->gameObject())->sizeDelta().x * 0.5f;
    created->Init(role);
}

std::optional<engine::Vector2> MapPicture::Project(engine::Vector3 world) const {
    if (!map) {
        return std::nullopt;
    }
    return MapUI::Project(world, map->mapUISettings, halfWidth);
}

// --- FullMapWindowUI -----------------------------------------------------------------------------

void FullMapWindowUI::OnGameStart() {
    // The new picture lands on top of the pin, which already sits under the same parent, so the
    // pin is raised after each build.
    picture_.Build(mapUIReferences.get(), mapUIParent.Get(), pictureSize, core::GameSessionState::localRole);
    if (MapUI* map = picture_.map.Get()) {
        engine::RectOf(map->gameObject())->SetAnchoredPosition(map->mapUISettings.fullMapRectPosition);
        if (playerPositionPin) {
            // Above the picture.
            playerPositionPin->SetAsLastSibling();
        }
    }
}

// The pin is placed once per opening and does not follow the player while the window stays open.
void FullMapWindowUI::OpenWindow() {
    UIWindow::OpenWindow();
    const match::PlayerReferences* local = match::PlayerReferences::LocalPlayer();
    if (!playerPositionPin || local == nullptr) {
        return;
    }
    const auto at = picture_.Project(local->transform()->position());
    if (!at) {
        return;
    }
    const float y = at->y + picture_.map->mapUISettings.fullMapRectPosition.y;
    playerPositionPin->transform()->SetLocalPosition({at->x, y, 0.0f});
}

void FullMapWindowUI::OnTimeChanged(bool isDay) {
    if (MapUI* map = picture_.map.Get()) {
        map->OnTimeChange(isDay);
    }
}

// --- MiniMapUI -----------------------------------------------------------------------------------

void MiniMapUI::Register() {
    // The check goes through a handle and not through this, so it can still answer once the
    // component is gone.
    Handle<MiniMapUI> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IMapWindowsService>>(
        this, [self] { return static_cast<bool>(self); });
}

void MiniMapUI::OnDestroy() {
    registration_.reset();
}

void MiniMapUI::InitMiniMap(core::PlayerRole localRole) {
    picture_.Build(mapUIReferences.get(), mapUIParent.Get(), pictureSize, localRole);
}

void MiniMapUI::OnTimeChanged(bool isDay) {
    if (MapUI* map = picture_.map.Get()) {
        map->OnTimeChange(isDay);
    }
    if (fullMap) {
        fullMap->OnTimeChanged(isDay);
    }
}

void MiniMapUI::Update() {
    const match::PlayerReferences* local = match::PlayerReferences::LocalPlayer();
    if (local == nullptr) {
        return;
    }
    if (const auto at = picture_.Project(local->transform()->position())) {
        // Moves the picture against the player: a position of (30, -12) shifts it by (-30, 12),
        // which brings that spot under the mark in the middle.
        picture_.map->transform()->SetLocalPosition({-at->x, -at->y, 0.0f});
    }
}

void MiniMapUI::OnPointerClick(engine::PointerEventData&) {
    if (auto* windows = core::UIWindowsManager::Instance()) {
        if (core::UIWindow* map = windows->GetWindow(core::WindowType::FullMap)) {
            map->ToggleWindow();
        }
    }
}

// --- Building ------------------------------------------------------------------------------------

MapWindows PlaceMapWindows(const match::InGamePanelSlots& slots) {
    MapWindows made;
    if (!HasHudAndWindowSlots(slots, "map windows")) {
        return made;
    }
    match::ActiveGameUIManager* hud = slots.activeGame;
    // One loaded set serves both windows, each holding a shared pointer to it.
    const auto references = MapsUITemplateReferencesAsset::Load();

    GameObject* window =
        w::Place("FullMapWindowUI", slots.windowsRoot, {0.5f, 0.5f}, {0.5f, 0.5f}, {620.0f, 620.0f});
    w::Background(window, {0.08f, 0.08f, 0.1f, 0.95f});
    w::Label(w::Place("Title", window, {0.5f, 1.0f}, {0.5f, 1.0f}, {400.0f, 30.0f}), "FullMap.Title", true,
             MenuStyle::FontSize);
    // Has no size, so the picture and the pin both measure from the window's centre.
    GameObject* parent = w::Place("Map", window, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f});
    GameObject* pin = w::Place("PlayerPin", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {14.0f, 14.0f});
    w::Background(pin, {1.0f, 0.85f, 0.1f, 1.0f})->raycastTarget = false;
    made.fullMap = window->AddComponent<FullMapWindowUI>();
    made.fullMap->mapUIReferences = references;
    made.fullMap->mapUIParent = Handle<GameObject>(parent);
    made.fullMap->playerPositionPin = Handle<GameObject>(pin);
    window->SetActive(false);
    PutInWindowSlot(slots.windows, core::WindowType::FullMap, made.fullMap);

    GameObject* corner = w::Place("MiniMap", hud->activeGameUI.Get(), {1.0f, 1.0f}, {1.0f, 1.0f},
                                  {200.0f, 200.0f}, {-12.0f, -44.0f});
    w::Background(corner, {0.05f, 0.05f, 0.05f, 0.85f});
    corner->AddComponent<engine::RectMask2D>();
    // Created before the mark, so the moving picture stays beneath it; the mask on the corner
    // hides whatever reaches past the 200 by 200 square.
    GameObject* centre = w::Place("Centre", corner, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f});
    GameObject* mark = w::Place("Player", corner, {0.5f, 0.5f}, {0.5f, 0.5f}, {10.0f, 10.0f});
    w::Background(mark, {1.0f, 0.85f, 0.1f, 1.0f})->raycastTarget = false;
    made.miniMap = corner->AddComponent<MiniMapUI>();
    made.miniMap->mapUIReferences = references;
    made.miniMap->mapUIParent = Handle<GameObject>(centre);
    made.miniMap->fullMap = Handle<FullMapWindowUI>(made.fullMap);
    // The heads-up display wakes only when the match shows it, after the match start asked for the map.
    made.miniMap->Register();
    hud->miniMap = Handle<GameObject>(corner);
    return made;
}

} // namespace ui
