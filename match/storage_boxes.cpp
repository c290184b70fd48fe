/*
 * Gives each prisoner's storage box its colour and name label at the match start.
 * AddStorageBoxLogic equips a placed box with its component and a hidden label, and has to run
 * before SetupStorageBoxes, which finds boxes by that component. SetupStorageBoxes hides them all,
 * then calls Init for each box that has an owner, and Init makes it visible again.
 */
#include "match/storage_boxes.h"

#include "core/data_asset_json.h"
#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"
#include "match/player_labels.h"

namespace match {

// The result is never null, so Init can use it unchecked. If parsing throws, the assignment does
// not happen and the list stays empty.
std::shared_ptr<const core::ColorArrayAsset> StorageBoxLogic::LoadColors() {
    auto asset = std::make_shared<core::ColorArrayAsset>();
    if (const auto text = core::DataAssetJson::LoadText(kColorsAsset)) {
        try {
            *asset = core::ColorArrayAsset::FromJson(*text);
        } catch (const std::exception& e) {
            core::DataAssetJson::LogFailure(kColorsAsset, e.what());
        }
    }
    return asset;
}

void StorageBoxLogic::Init(const std::string& ownerName, bool isMine, const core::SkinSet& skins) {
    gameObject()->SetActive(true);
    // A player without a colour skin leaves the box's material as it is. The list is loaded here
    // only when none was handed over on creation.
    if (skins.storageBoxColor.IsSet()) {
        if (!colorArray) {
            colorArray = LoadColors();
        }
        const engine::Color color = colorArray->GetColor(skins.storageBoxColor.value);
        if (engine::Renderer* renderer = boxRenderer.Get()) {
            renderer->material().color = color;
        }
    }
    // The label comes last, so a box without one is still shown and coloured.
    WorldLabel* label = ownerText.Get();
    if (label == nullptr) {
        return;
    }
    const bool show = core::GameSessionState::gameSettings.ShowNamesOnStorages || isMine;
    label->gameObject()->SetActive(show);
    if (show) {
        engine::Text* text = label->text();
        text->text = ownerName;
        text->color = isMine ? kOwnNameColor : engine::Color::white();
    }
}

void SetupStorageBoxes(MapReferences& map) {
    // Hiding has to come before the Init calls, which activate the boxes in use; a box left
    // without an owner stays hidden.
    for (auto& box : map.storageBoxes) {
        if (box) {
            box->SetActive(false);
        }
    }
    // Gives null both for an index that yields no box and for a box without StorageBoxLogic; such
    // players are skipped.
    const auto boxAt = [&map](int index) -> StorageBoxLogic* {
        engine::GameObject* box = MapReferences::Entry(map.storageBoxes, index, "storageBoxes");
        return box != nullptr ? box->GetComponent<StorageBoxLogic>() : nullptr;
    };
    for (const auto& player : core::GameSessionState::GetOtherPlayers()) {
        if (player && player->role == core::PlayerRole::Prisoner) {
            if (StorageBoxLogic* box = boxAt(player->storageBoxIndex)) {
                box->Init(player->name, false, player->skins);
            }
        }
    }
    // A guard has no box of their own but still sees those of the prisoners set up above.
    if (core::GameSessionState::localRole != core::PlayerRole::Prisoner) {
        return;
    }
    StorageBoxLogic* own = boxAt(core::GameSessionState::localStorageBoxIndex);
    if (own == nullptr) {
        return;
    }
    // Only the own box gets the prisoner role here; the other boxes keep whatever role they had.
    if (auto* interactable = own->GetComponent<InteractableLogic>()) {
        interactable->SetInteractableRole(InteractableRole::Prisoner);
    }
    own->Init(StorageBoxLogic::kOwnName, true, core::GameSessionState::localSkins);
}

StorageBoxLogic* AddStorageBoxLogic(engine::GameObject* box,
                                    std::shared_ptr<const core::ColorArrayAsset> colors) {
    auto* logic = box->AddComponent<StorageBoxLogic>();
    logic->colorArray = std::move(colors);
    logic->boxRenderer = engine::Handle<engine::Renderer>(box->GetComponent<engine::Renderer>());
    engine::GameObject* labelObject = engine::GameObject::Create("OwnerText", box);
    labelObject->transform()->SetLocalPosition({0.0f, 1.0f, 0.0f});
    auto* label = labelObject->AddComponent<WorldLabel>();
    label->fontSize = 16;
    logic->ownerText = engine::Handle<WorldLabel>(label);
    // The label stays hidden until Init knows the owner and whether names are shown.
    labelObject->SetActive(false);
    return logic;
}

} // namespace match
