/*
 * Answers two server events: a used flash turns the local screen white for a while, and a used
 * radio pins the prisoners on the local player's floor and shows their number. Awake of each
 * manager puts its handler into a slot of ServerEventApplier::Targets(), so nothing happens before
 * Awake has run. The flash is a routine whose waits carry it from fade-in through hold to
 * fade-out, and flashRoutine_ together with a fixed tween id lets a new flash cut off the old one.
 * The radio handler does all its work in one pass over the remote players.
 */
#include "match/visual_effects.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/pin_points.h"
#include "match/player_references.h"
#include "match/player_visuals.h"
#include "match/remote_players_registry.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_events.h"

namespace match {
namespace {

constexpr engine::Color kDetectionGreen{0.0f, 1.0f, 0.0f, 1.0f};

} // namespace

void VisualEffectsManager::Awake() {
    // The slot below holds one handler and is assigned, so a second instance would replace the
    // handler of the registered one.
    if (!IsRegisteredInstance()) {
        return;
    }
    // The slot can outlive this object, so the handler captures a handle and does nothing once the
    // manager is destroyed.
    engine::Handle<VisualEffectsManager> self(this);
    server_client::ServerEventApplier::Targets().onPlayerUsedFlash = [self](int playerId) {
        if (self) {
            self->OnPlayerUsedFlash(playerId);
        }
    };
}

void VisualEffectsManager::OnPlayerUsedFlash(int playerId) {
    // The player's own flash skips the visibility test and takes the prisoner length, whatever the
    // local role is.
    float length = flashPrisonerLength;
    if (playerId != core::GameSessionState::localPlayerId.load()) {
        const RemotePlayer* player = RemotePlayersRegistry::GetPlayer(playerId);
        const PlayerReferences* avatar = player != nullptr ? player->references.Get() : nullptr;
        // Decided before anything stops: a flash the local player cannot see leaves a running one be.
        if (avatar == nullptr || !avatar->playerVisuals || !avatar->playerVisuals->IsVisible()) {
            return;
        }
        // The role of the local player who sees the flash picks the length, not the role of the
        // one who used it.
        length = core::GameSessionState::localRole == core::PlayerRole::Prisoner ? flashPrisonerLength
                                                                                 : flashGuardLength;
    }
    if (flashRoutine_) {
        StopRoutine(flashRoutine_);
    }
    flashRoutine_ = StartRoutine(Flash(length));
}

bool VisualEffectsManager::IsFlashing() const {
    return static_cast<bool>(flashRoutine_);
}

// The "Speed" fields serve as durations in seconds: with the defaults, 1 in, 1 held and 1 out, the
// image is hidden again after about 3 seconds.
engine::Routine VisualEffectsManager::Flash(float length) {
    engine::TweenSystem* tweens = engine::TweenSystem::Current();
    if (tweens != nullptr) {
        // Fades run in the tween system, apart from the routine, so one left from an earlier flash
        // would go on changing the alpha of this one.
        tweens->Kill(kFlashTweenId);
    }
    if (!flashEffect) {
        engine::Log::Error("Flash without a flash image");
        co_return;
    }
    try {
        // Alpha goes to 0 before the image is activated, so it doesn't appear at the opacity an
        // earlier flash left.
        flashEffect->color = engine::Color{1.0f, 1.0f, 1.0f, 0.0f};
        flashEffect->gameObject()->SetActive(true);
        if (tweens != nullptr) {
            tweens->Fade(flashEffect.Get(), 1.0f, flashFadeInSpeed).SetId(kFlashTweenId);
        }
        co_await engine::WaitSeconds(flashFadeInSpeed);
        co_await engine::WaitSeconds(length);
        // The image may have been destroyed during the waits, so the handle is tested again before
        // use.
        if (flashEffect && tweens != nullptr) {
            tweens->Fade(flashEffect.Get(), 0.0f, flashFadeOutSpeed).SetId(kFlashTweenId);
        }
        co_await engine::WaitSeconds(flashFadeOutSpeed);
    } catch (...) {
        HideFlash();
        throw;
    }
    HideFlash();
}

void VisualEffectsManager::HideFlash() {
    if (flashEffect) {
        flashEffect->gameObject()->SetActive(false);
    }
}

void RadioUseEffectManager::Awake() {
    if (!IsRegisteredInstance()) {
        return;
    }
    engine::Handle<RadioUseEffectManager> self(this);
    server_client::ServerEventApplier::Targets().onRadioUsed = [self] {
        if (self) {
            self->OnRadioUsed();
        }
    };
}

int RadioUseEffectManager::OnRadioUsed() {
    PinPointsManager* pins = PinPointsManager::Instance();
    const core::HeightLevel level = core::GameSessionState::localHeightLevel;
    int count = 0;
    for (const RemotePlayer* player : RemotePlayersRegistry::Players()) {
        const PlayerReferences* avatar = player->references.Get();
        if (avatar == nullptr || player->info == nullptr ||
            player->info->role != core::PlayerRole::Prisoner || player->info->escaped ||
            !avatar->nonLocalPlayer || avatar->nonLocalPlayer->GetHeightLevel() != level) {
            continue;
        }
        ++count;
        // The prisoner is already counted here, so the popup number is right even without a pin
        // manager.
        if (pins == nullptr) {
            continue;
        }
        // The marker is an object of its own, placed once, so it shows where the prisoner was at
        // this moment and doesn't follow.
        engine::GameObject* marker = engine::GameObject::Create(kMarkerName);
        marker->transform()->SetPosition(avatar->transform()->position());
        pins->AddPinPoint(marker, PinPointKind::RadioOtherPrisoners, timeToDisplayPinPoints, true);
    }
    // Shown for a count of 0 too. With three remote prisoners, one escaped and one on another
    // floor, it says 1.
    core::GlobalManager::ShowPopup(
        core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("Popup.Detection.PrisonersInFloor"), count),
        kDetectionGreen);
    return count;
}

} // namespace match
