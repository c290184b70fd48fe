#pragma once

#include "core/configuration_assets.h"
#include "core/player_records.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"

#include <memory>
#include <string>

namespace engine {
class Renderer;
}

namespace match {

class MapReferences;
class WorldLabel;

// A prisoner's storage box, shown from the match start with its owner's colour skin and, where the
// match shows names (always on the own box), the owner's name over it.
class StorageBoxLogic : public engine::Component {
public:
    static constexpr const char* kColorsAsset = "StorageBoxColors";
    static constexpr const char* kOwnName = "Yours";
    static constexpr engine::Color kOwnNameColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};

    engine::Handle<WorldLabel> ownerText;
    engine::Handle<engine::Renderer> boxRenderer;
    // One colour per storage-box colour skin; the data folder's "StorageBoxColors" when not set.
    std::shared_ptr<const core::ColorArrayAsset> colorArray;

    void Init(const std::string& ownerName, bool isMine, const core::SkinSet& skins);

    // The shared colour list of the data folder, read once; empty (logged) when it cannot be read.
    static std::shared_ptr<const core::ColorArrayAsset> LoadColors();
};

// The boxes at the match start: every box hidden, then each other prisoner's box at their start index
// with their name and skins, and the local prisoner's own box as "Yours", usable by them.
void SetupStorageBoxes(MapReferences& map);

// The storage box of a placed "storageBoxes" entry, with its name label above the box; the boxes of one
// map share their colour list.
StorageBoxLogic* AddStorageBoxLogic(engine::GameObject* box,
                                    std::shared_ptr<const core::ColorArrayAsset> colors);

} // namespace match
