/*
 * Turns hinged doors to the state the server sends, slides automatic doors by who stands in their
 * trigger, and holds the learned entrance code. AddDoorLogic sets up a hinged door from its map
 * entry, and ApplyDoorState later finds it by interactable id. Sliding doors are driven from
 * FixedUpdate, which reacts to changes in occupancy and either opens at once or schedules a
 * delayed close. Callbacks that may fire late hold a handle instead of a bare pointer, so they do
 * nothing once their object is gone.
 */
#include "match/doors.h"

#include "core/audio_manager.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"
#include "match/trigger_reporters.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_events.h"

#include <nlohmann/json.hpp>

namespace match {
namespace {

constexpr engine::Color kRevealGreen{0.0f, 1.0f, 0.0f, 1.0f};

// A missing key or an array that does not have three elements gives the fallback. An element that
// is not a number throws instead, which AutomaticDoorAsset::Load catches.
engine::Vector3 ReadVector(const nlohmann::json& object, const char* key, engine::Vector3 fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 3) {
        return fallback;
    }
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// A value of the wrong type gives the fallback and does not throw, so AddDoorLogic can call this
// without a try block.
float ReadFloat(const nlohmann::json& object, const char* key, float fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<float>() : fallback;
}

} // namespace

void DoorLogic::ForceDoorState(bool open) {
    // Sets an absolute local rotation in one step, with no tween, so applying the same state twice
    // leaves the door where it is.
    transform()->SetLocalRotation(
        engine::Quaternion::Euler(0.0f, open ? openDoorAngle : shutDoorAngle, 0.0f));
}

std::shared_ptr<const AutomaticDoorAsset> AutomaticDoorAsset::Load() {
    auto asset = std::make_shared<AutomaticDoorAsset>();
    const std::optional<std::string> text = engine::Resources::LoadText("AutomaticDoorAsset");
    if (!text) {
        engine::Log::Error("Missing AutomaticDoorAsset, the sliding doors use the defaults");
        return asset;
    }
    try {
        const nlohmann::json root = nlohmann::json::parse(*text);
        asset->openPosition = ReadVector(root, "openPosition", asset->openPosition);
        asset->closedPosition = ReadVector(root, "closedPosition", asset->closedPosition);
        asset->openDuration = ReadFloat(root, "openDuration", asset->openDuration);
        asset->closeDuration = ReadFloat(root, "closeDuration", asset->closeDuration);
        asset->automaticCloseAfterSeconds =
            ReadFloat(root, "automaticCloseAfterSeconds", asset->automaticCloseAfterSeconds);
        if (const auto ease = root.find("ease"); ease != root.end() && ease->is_number_integer()) {
            asset->ease = static_cast<engine::Ease>(ease->get<int>());
        }
    } catch (const std::exception& error) {
        engine::Log::Error(
            std::string("AutomaticDoorAsset cannot be read, the sliding doors use the defaults: ") +
            error.what());
        // Returns a fresh object, because the one being filled may already hold some values from
        // the file when a later one throws.
        return std::make_shared<AutomaticDoorAsset>();
    }
    return asset;
}

void AutomaticDoorLogic::Awake() {
    // A reporter assigned beforehand is kept; only an empty handle is filled from this object.
    if (!reporter) {
        reporter = engine::Handle<TriggerStayReporter>(GetComponent<TriggerStayReporter>());
    }
}

const AutomaticDoorAsset& AutomaticDoorLogic::Settings() const {
    static const AutomaticDoorAsset defaults;
    return settings ? *settings : defaults;
}

void AutomaticDoorLogic::FixedUpdate() {
    // A door without a reporter counts as empty and so never opens by itself.
    const bool inside = reporter && reporter->IsSomethingInside();
    // Only the change from empty to occupied starts a move; restarting the tween on every physics
    // step would keep it from finishing. Cancelling first means that someone who returns during
    // the wait keeps the door open.
    if (inside && !wasInside_) {
        CancelClose();
        MoveTo(Settings().openPosition, Settings().openDuration);
    } else if (!inside && wasInside_) {
        CancelClose();
        engine::Handle<AutomaticDoorLogic> self(this);
        closeCall_ = Invoke(
            [self] {
                if (self) {
                    // The call has fired, so its id is cleared first; 0 means that no close is
                    // pending.
                    self->closeCall_ = 0;
                    self->CloseDoor();
                }
            },
            Settings().automaticCloseAfterSeconds);
    }
    wasInside_ = inside;
}

void AutomaticDoorLogic::CloseDoor() {
    MoveTo(Settings().closedPosition, Settings().closeDuration);
}

void AutomaticDoorLogic::CancelClose() {
    if (closeCall_ != 0) {
        CancelInvoke(closeCall_);
        closeCall_ = 0;
    }
}

void AutomaticDoorLogic::MoveTo(engine::Vector3 position, float duration) {
    // The running tween is stopped before a new one starts, so that two never pull the same part,
    // as when someone enters while the door is still closing.
    tween_.Kill();
    engine::Transform* moving = door ? door->transform() : nullptr;
    auto* tweens = engine::TweenSystem::Current();
    if (moving == nullptr || tweens == nullptr) {
        return;
    }
    tween_ = tweens->LocalMove(moving, position, duration).SetEase(Settings().ease);
}

void KeypadDoorManager::Awake() {
    // A manager that is not the registered instance takes over neither the service nor the server
    // target, and an existing registration turns a repeated call into a no-op.
    if (!IsRegisteredInstance() || registration_) {
        return;
    }
    if (codeRevealUI) {
        codeRevealUI->SetActive(false);
    }
    engine::Handle<KeypadDoorManager> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IKeypadDoorService>>(
        this, [self] { return static_cast<bool>(self); });
    server_client::ServerEventApplier::Targets().onEntranceDoorCodeReveal = [self](const std::string& code) {
        if (self) {
            self->OnCodeReveal(code);
        }
    };
}

void KeypadDoorManager::OnDestroy() {
    // Only the service is released here. The code reveal target stays set, and its handle check
    // makes it do nothing from now on.
    registration_.reset();
}

void KeypadDoorManager::OnCodeReveal(const std::string& code) {
    // Stored before any UI work, so IsCode accepts the code even when the panel or text handle is
    // empty.
    code_ = code;
    core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation("Popup.KeypadCodeRevealed"),
                                   kRevealGreen);
    if (codeText) {
        codeText->text = core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("GenericUI.EntranceCode"), code);
    }
    if (codeRevealUI) {
        codeRevealUI->SetActive(true);
    }
}

void KeypadDoorManager::OnCodeReset() {
    code_.reset();
    if (codeRevealUI) {
        codeRevealUI->SetActive(false);
    }
}

bool KeypadDoorManager::IsCode(const std::string& digits) const {
    // Before a reveal and after a reset there is no code, and no digits match, not even an empty
    // string.
    return code_ && *code_ == digits;
}

void ApplyDoorState(const server_client::InteractableValueRecord& record) {
    MapReferences* map = MapReferences::Instance();
    if (map == nullptr) {
        engine::Log::Error("Door state for interactable " + std::to_string(record.interactableId) +
                           " without a map");
        return;
    }
    engine::GameObject* object =
        MapReferences::Entry(map->interactables, record.interactableId, "interactables");
    if (object == nullptr) {
        return;
    }
    // Both components are looked up before anything changes, so a record for another kind of
    // interactable leaves that object untouched.
    auto* door = object->GetComponent<DoorLogic>();
    auto* logic = object->GetComponent<InteractableLogic>();
    if (door == nullptr || logic == nullptr) {
        engine::Log::Error("Door state for interactable " + std::to_string(record.interactableId) +
                           ", which is no door");
        return;
    }
    // Any value other than 0 means open. The state is not compared with the previous one, so a
    // repeated record is applied and heard again.
    const bool open = record.value != 0;
    if (auto* effects = core::AudioEffectsManager::Instance()) {
        effects->Player3DSound(open ? core::SoundEffect::DoorOpen : core::SoundEffect::DoorClosed,
                               core::AudioLayer::Effects, object->transform()->position());
    }
    door->ForceDoorState(open);
    // An open door is for guards to shut, a shut one for prisoners to open.
    logic->SetInteractableRole(open ? InteractableRole::Guard : InteractableRole::Prisoner);
}

DoorLogic* AddDoorLogic(const MapInteractable& entry, engine::GameObject* object) {
    const auto member = entry.kindMembers.find("door");
    // An entry without the member is simply no door, so this returns null without logging, unlike
    // the malformed member below.
    if (member == entry.kindMembers.end()) {
        return nullptr;
    }
    if (!member->is_object() || !member->contains("openYaw") || !(*member)["openYaw"].is_number()) {
        engine::Log::Error("Interactable " + std::to_string(entry.id) +
                           ": a door needs a number \"openYaw\"");
        return nullptr;
    }
    // The component is added only after the check, so a rejected entry leaves no door with default
    // angles behind.
    auto* door = object->AddComponent<DoorLogic>();
    door->openDoorAngle = (*member)["openYaw"].get<float>();
    // Both angles are absolute, not a swing from the shut position: an entry yaw of 90 with
    // openYaw 180 and no shutYaw turns between 90 and 180. Nothing is turned here; the angles take
    // effect at the next ForceDoorState.
    door->shutDoorAngle = ReadFloat(*member, "shutYaw", entry.box.yaw);
    return door;
}

} // namespace match
