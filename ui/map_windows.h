#pragma once

#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/map_windows_service.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"
#include "match/map_layout.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
class Image;
class RectTransform;
} // namespace engine

namespace match {
struct InGamePanelSlots;
}

namespace ui {

// Where the top-down picture of a map was taken from and how it shows.
struct MapUISettingsAsset {
    // The capture camera's world position and the capture's half-extent in world units.
    engine::Vector3 capturingCameraPosition;
    float capturingCameraSize = 1.0f;
    // Where the picture sits in the full-map window.
    engine::Vector2 fullMapRectPosition;
    engine::Color mapDayColor = engine::Color::white();
    engine::Color mapNightColor = engine::Color::white();

    // "Data/MapUISettingsMap<N>"; none (logged) when missing or malformed.
    static std::optional<MapUISettingsAsset> Load(core::MapId map);
    static std::optional<MapUISettingsAsset> Parse(std::string_view text, std::string_view name);
};

// What a map's picture is made from: its settings and its layout's boxes seen from above.
struct MapUITemplate {
    MapUISettingsAsset settings;
    std::vector<match::MapBox> geometry;
    std::vector<match::MapBox> allowedAreas;
};

// One picture template per map, indexed by map number minus 1 (a hole where a map has none).
struct MapsUITemplateReferencesAsset {
    std::vector<std::optional<MapUITemplate>> mapUITemplates;

    static std::shared_ptr<const MapsUITemplateReferencesAsset> Load();
    // The template of `map`; null (logged) for a map number without one.
    const MapUITemplate* Find(int map) const;
};

// One map picture: the map's boxes as flat rectangles, and the restricted areas as an overlay.
class MapUI : public engine::Component {
public:
    engine::Handle<engine::Image> mapImage;
    engine::Handle<engine::GameObject> restrictedAreas;
    MapUISettingsAsset mapUISettings;
    engine::Color mapDayColor = engine::Color::white();
    engine::Color mapNightColor = engine::Color::white();

    // A picture `size` units wide of `source` under `parent`, centred on it.
    static MapUI* Create(const MapUITemplate& source, engine::GameObject* parent, float size);
    // Restricted areas concern prisoners only.
    void Init(core::PlayerRole role);
    void OnTimeChange(bool isDay);
    // Where the world position (x, z) lies on a picture of half-width `halfWidth`.
    static engine::Vector2 Project(engine::Vector3 world, const MapUISettingsAsset& settings,
                                   float halfWidth);
};

// The picture of the game's map under `parent`, with its rectangle's half-width; none for a map the
// templates lack.
struct MapPicture {
    engine::Handle<MapUI> map;
    float halfWidth = 0.0f;

    void Build(const MapsUITemplateReferencesAsset* references, engine::GameObject* parent, float size,
               core::PlayerRole role);
    std::optional<engine::Vector2> Project(engine::Vector3 world) const;
};

class FullMapWindowUI : public core::UIWindow {
public:
    engine::Handle<engine::GameObject> playerPositionPin;
    std::shared_ptr<const MapsUITemplateReferencesAsset> mapUIReferences;
    engine::Handle<engine::GameObject> mapUIParent;
    float pictureSize = 560.0f;

    void OnGameStart() override;
    // Places the pin at the local player; it stays there while the window is open.
    void OpenWindow() override;
    void OnTimeChanged(bool isDay);
    MapUI* Picture() const { return picture_.map.Get(); }

private:
    MapPicture picture_;
};

// The corner map: the game's map scrolled under a fixed centre, where the local player stands; a
// click opens or closes the full map.
class MiniMapUI : public engine::Component,
                  public engine::IPointerClickHandler,
                  public core::IMapWindowsService {
public:
    std::shared_ptr<const MapsUITemplateReferencesAsset> mapUIReferences;
    engine::Handle<engine::GameObject> mapUIParent;
    engine::Handle<FullMapWindowUI> fullMap;
    float pictureSize = 600.0f;

    // Offers the minimap to the match's heads-up display, which may ask before this one wakes.
    void Register();
    void OnDestroy() override;
    void Update() override;
    void OnPointerClick(engine::PointerEventData& data) override;

    // core::IMapWindowsService
    void InitMiniMap(core::PlayerRole localRole) override;
    void OnTimeChanged(bool isDay) override;

    void Init(core::PlayerRole localRole) { InitMiniMap(localRole); }
    MapUI* Picture() const { return picture_.map.Get(); }

private:
    MapPicture picture_;
    std::unique_ptr<core::ScopedGameService<core::IMapWindowsService>> registration_;
};

struct MapWindows {
    MiniMapUI* miniMap = nullptr;
    FullMapWindowUI* fullMap = nullptr;
};

// The minimap in the heads-up display's corner and the full map in its window slot.
MapWindows PlaceMapWindows(const match::InGamePanelSlots& slots);

} // namespace ui
