/*
 * Keeps one entry per remote player, pairing the avatar spawned from the template with the
 * player's session data, and applies match events to both. Init supplies the template before
 * AddPlayer can spawn from it. players_ owns the entries, while order_ holds plain pointers to
 * them and is rebuilt or emptied whenever the map changes. InterpolateRemotePlayers runs the
 * moving part: LineOfSightVisibility first shows or hides the avatars, then each is eased towards
 * its latest movement sample.
 */
#include "match/remote_players_registry.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "core/utilities.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"
#include "match/active_game_ui_manager.h"
#include "match/interactable_logic.h"
#include "match/interaction_detector.h"
#include "match/map_references.h"
#include "match/player_area_detector.h"
#include "match/player_references.h"
#include "match/player_visuals.h"
#include "match/remote_cameras.h"
#include "server_client/voice_chat_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace match {

namespace {

constexpr engine::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Null both when the avatar is gone and when it has no NonLocalPlayer, so callers need only one
// test.
NonLocalPlayer* NonLocalOf(const RemotePlayer& player) {
    return player.references ? player.references->nonLocalPlayer.Get() : nullptr;
}

PlayerVisuals* VisualsOf(const RemotePlayer& player) {
    return player.references ? player.references->playerVisuals.Get() : nullptr;
}

} // namespace

// Builds the turn about the vertical axis straight from the half angle: 90 degrees gives a half of
// about 0.785 radians and the quaternion (0, 0.707, 0, 0.707).
engine::Quaternion YawRotation(float degrees) {
    // Euler's two turns by nothing only add zeros: the same sine and cosine make the same bits.
    if (!std::isfinite(degrees)) {
        return engine::Quaternion::Euler(0.0f, degrees, 0.0f);
    }
    const float half = degrees * engine::Mathf::Deg2Rad * 0.5f;
    // Adding 0.0f turns a sine of -0.0 into +0.0, which keeps the bits equal for a yaw of -0.0 as
    // well.
    return {0.0f, std::sin(half) + 0.0f, 0.0f, std::cos(half)};
}

void RemotePlayersRegistry::Init(engine::Template playerTemplate) {
    // Runs before the lock is taken, because Clear locks mutex_ itself.
    Clear();
    std::lock_guard lock(mutex_);
    playerTemplate_ = std::move(playerTemplate);
}

// The ids are gathered under the lock and the voice manager is told after its release, so a
// listener that asks the registry something does not meet a held lock. Unlike RemovePlayer, this
// makes no Destroy call on the avatars.
void RemotePlayersRegistry::Clear() {
    std::vector<int> ids;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, player] : players_) {
            ids.push_back(id);
        }
        players_.clear();
        // Emptied together with the map, since its pointers lead to the entries just deleted.
        order_.clear();
    }
    if (auto* voice = server_client::VoiceChatManager::Instance()) {
        for (int id : ids) {
            voice->OnRemotePlayerRemoved(id);
        }
    }
}

const engine::Template& RemotePlayersRegistry::PlayerTemplate() {
    return playerTemplate_;
}

// The returned pointer outlives the lock and holds until the entry is removed. Each entry sits
// behind its own unique_ptr, so adding other players does not move it.
RemotePlayer* RemotePlayersRegistry::GetPlayer(int id, bool logIfMissing) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = players_.find(id); it != players_.end()) {
            return it->second.get();
        }
    }
    if (logIfMissing) {
        core::ErrorReporter::LogError(fmt::format("Couldn't get this player, {0}", id));
    }
    return nullptr;
}

// Shares ownership, so the session data survives the player's removal for as long as the caller
// holds it. An unknown id gives null without a log entry.
std::shared_ptr<core::SessionPlayerInfo> RemotePlayersRegistry::FindInfo(int id) {
    std::lock_guard lock(mutex_);
    auto it = players_.find(id);
    return it != players_.end() ? it->second->info : nullptr;
}

// Gives out the list itself without locking. Its pointers end with their entries, so a caller must
// not keep them across RemovePlayer or Clear.
const std::vector<RemotePlayer*>& RemotePlayersRegistry::Players() {
    return order_;
}

std::size_t RemotePlayersRegistry::Count() {
    std::lock_guard lock(mutex_);
    return players_.size();
}

// The caller must already hold mutex_. The result follows the iteration order of players_.
void RemotePlayersRegistry::RebuildOrder() {
    order_.clear();
    for (auto& [id, player] : players_) {
        order_.push_back(player.get());
    }
}

// The avatar is spawned and set up before the lock is taken, and the map is changed only once it
// is complete. A duplicate id therefore costs a spawned avatar, which the end of the method
// destroys, while the first player's entry stays as it was.
void RemotePlayersRegistry::AddPlayer(std::shared_ptr<core::SessionPlayerInfo> info) {
    if (info == nullptr) {
        return;
    }
    const core::MovementState sample = info->GetMovementState();
    engine::GameObject* avatar =
        engine::Instantiate(playerTemplate_, sample.position, YawRotation(sample.yaw));
    PlayerReferences* references = avatar != nullptr ? avatar->GetComponent<PlayerReferences>() : nullptr;
    if (references == nullptr) {
        engine::Log::Error("The avatar template has no PlayerReferences");
        if (avatar != nullptr) {
            // Destroyed at once: with no entry pointing to it, nothing in the registry could
            // remove it later.
            engine::Object::Destroy(avatar);
        }
        return;
    }
    references->Init(false, info->playerId, info->name, info->skins);
    // Placed once more after Init, so the avatar starts at the sampled pose whatever Init did to
    // its transform.
    avatar->transform()->SetPositionAndRotation(sample.position, YawRotation(sample.yaw));
    const int id = info->playerId;
    bool added = false;
    {
        std::lock_guard lock(mutex_);
        auto entry = std::make_unique<RemotePlayer>();
        entry->references = engine::Handle<PlayerReferences>(references);
        entry->info = info;
        // emplace leaves an existing entry for this id alone and reports false, so insertion and
        // duplicate check are one step under the lock.
        added = players_.emplace(id, std::move(entry)).second;
        if (added) {
            RebuildOrder();
        }
    }
    if (added) {
        // The player list hears of the new player with its own part of the interface.
        if (auto* voice = server_client::VoiceChatManager::Instance()) {
            voice->OnRemotePlayerAdded(info);
        }
        return;
    }
    engine::Log::Error("Duplicate player!");
    engine::Object::Destroy(avatar);
}

void RemotePlayersRegistry::RemovePlayer(int id) {
    // Takes the entry out of the map and keeps it alive to the end of the method, so the steps
    // after the lock can still read its avatar handle and session data.
    std::unique_ptr<RemotePlayer> removed;
    {
        std::lock_guard lock(mutex_);
        auto it = players_.find(id);
        if (it == players_.end()) {
            engine::Log::Error(fmt::format("Couldn't remove player {0}", id));
            return;
        }
        removed = std::move(it->second);
        players_.erase(it);
        RebuildOrder();
    }
    if (auto* voice = server_client::VoiceChatManager::Instance()) {
        voice->OnRemotePlayerRemoved(id);
    }
    // The handle is empty if the avatar has already been destroyed; the rest of the removal still
    // goes ahead.
    if (removed->references) {
        engine::Object::Destroy(removed->references->gameObject());
    }
    if (removed->info != nullptr && removed->info->role == core::PlayerRole::Prisoner) {
        HideStorageBox(*removed->info);
    }
}

// Does nothing when there is no map or the index yields no box.
void RemotePlayersRegistry::HideStorageBox(const core::SessionPlayerInfo& info) {
    if (MapReferences* map = MapReferences::Instance()) {
        if (engine::GameObject* box =
                MapReferences::Entry(map->storageBoxes, info.storageBoxIndex, "storageBoxes")) {
            box->SetActive(false);
        }
    }
}

void RemotePlayersRegistry::SetupPlayerStartData(const core::PlayerRoleInfo& roleInfo) {
    // The lookup stays silent because a message naming the failed step follows, which keeps it to
    // one log entry.
    RemotePlayer* player = GetPlayer(roleInfo.playerId, false);
    if (player == nullptr) {
        core::ErrorReporter::LogError(
            fmt::format("Couldn't setup this player start data, player {0}", roleInfo.playerId));
        return;
    }
    if (PlayerVisuals* visuals = VisualsOf(*player)) {
        // The role comes from roleInfo here and below, since player->info receives it only in the
        // last step.
        visuals->SetupVisuals(roleInfo.role, false);
    }
    if (NonLocalPlayer* nonLocal = NonLocalOf(*player)) {
        nonLocal->OnGameStart(roleInfo);
    }
    if (MapReferences* map = MapReferences::Instance()) {
        // An index outside the map's list is logged there; this player then keeps its place.
        if (auto start = map->GetStartPosition(roleInfo.role, roleInfo.storageBoxIndex);
            start && player->references) {
            player->references->transform()->SetPosition(*start);
            // The smoothing aims at the sample: without this it would pull the avatar back to its
            // lobby place until the next sample arrives.
            player->info->SetMovementPosition(*start);
        }
    }
    // Stored even when the visuals, the map or the start position were missing, so the later role
    // checks work regardless.
    player->info->SetRoleInfo(roleInfo);
}

void RemotePlayersRegistry::SetPlayerWanted(int id, bool wanted) {
    RemotePlayer* player = GetPlayer(id, true);
    if (player == nullptr) {
        return;
    }
    // Set before anything else, because RefreshInteractability at the end reads this flag to
    // decide whether the avatar can be used.
    player->info->isWanted = wanted;
    if (PlayerVisuals* visuals = VisualsOf(*player)) {
        visuals->SetWantedVisuals(wanted);
    }
    if (auto* detector = LocalPlayerInteractionDetector::Instance()) {
        if (NonLocalPlayer* nonLocal = NonLocalOf(*player);
            nonLocal != nullptr && nonLocal->interactableLogic) {
            detector->UpdateInteractableIfNeeded(nonLocal->interactableLogic);
        }
    }
    RefreshInteractability(*player);
}

// Decides whether the local player may interact with a prisoner's avatar; avatars of other roles
// keep their setting. For example, a guard with no searches left gets None for an unwanted
// prisoner and Both once that prisoner is wanted. In solitary neither wanted state nor searches
// count, and only a local prisoner may interact.
void RemotePlayersRegistry::RefreshInteractability(RemotePlayer& player) {
    const core::SessionPlayerInfo& info = *player.info;
    if (info.role != core::PlayerRole::Prisoner) {
        return;
    }
    NonLocalPlayer* nonLocal = NonLocalOf(player);
    if (nonLocal == nullptr || nonLocal->interactableLogic == nullptr) {
        return;
    }
    const bool localPrisoner = core::GameSessionState::localRole == core::PlayerRole::Prisoner;
    bool usable = false;
    if (info.inSolitary) {
        usable = localPrisoner;
    } else {
        usable = localPrisoner || info.isWanted || core::GameSessionState::HasGuardSearchesLeft();
    }
    InteractableLogic* interactable = nonLocal->interactableLogic;
    // The local role has already been weighed above, so the choice left is simply between Both and
    // None.
    interactable->interactableRole = usable ? InteractableRole::Both : InteractableRole::None;
    interactable->UpdateInteractionLayer();
    if (PlayerVisuals* visuals = VisualsOf(player)) {
        visuals->SetInteractionOutlineColor(info.isWanted, core::GameSessionState::localRole);
    }
}

void RemotePlayersRegistry::RefreshInteractability(int id) {
    if (RemotePlayer* player = GetPlayer(id, true)) {
        RefreshInteractability(*player);
    }
}

// Storage boxes and avatars both depend on the guard's remaining searches, so a change in that
// count has to come through here to reach them all.
void RemotePlayersRegistry::RefreshAllInteractability() {
    if (!core::GameSessionState::matchStarted) {
        return;
    }
    RefreshStorageBoxesForGuard();
    for (RemotePlayer* player : order_) {
        RefreshInteractability(*player);
    }
}

void RemotePlayersRegistry::RefreshStorageBoxesForGuard() {
    // For a local player who is not a guard, the boxes keep the roles they have.
    if (core::GameSessionState::localRole != core::PlayerRole::Guard) {
        return;
    }
    MapReferences* map = MapReferences::Instance();
    if (map == nullptr) {
        return;
    }
    const InteractableRole role =
        core::GameSessionState::HasGuardSearchesLeft() ? InteractableRole::Guard : InteractableRole::None;
    for (const ObjectRef& box : map->storageBoxes) {
        // A box whose entry was bad in the map file is a hole; one without its component is skipped.
        InteractableLogic* interactable = box ? box->GetComponent<InteractableLogic>() : nullptr;
        if (interactable != nullptr) {
            interactable->interactableRole = role;
            interactable->UpdateInteractionLayer();
        }
    }
}

void RemotePlayersRegistry::ForcePlayerPosition(int id, engine::Vector3 position, core::HeightLevel level) {
    RemotePlayer* player = GetPlayer(id, true);
    if (player == nullptr) {
        return;
    }
    // The sample moves even when the avatar is gone. With an avatar, it keeps the next
    // interpolation from easing back towards the old place.
    player->info->SetMovementPosition(position);
    if (player->references) {
        player->references->ForcePosition(position, level);
    }
}

// Hides the avatar but keeps the entry, so the player can still be looked up by id after the
// escape.
void RemotePlayersRegistry::OnOtherPlayerEscaped(int id) {
    RemotePlayer* player = GetPlayer(id, true);
    if (player == nullptr) {
        return;
    }
    player->info->escaped = true;
    if (NonLocalPlayer* nonLocal = NonLocalOf(*player)) {
        nonLocal->SetAvatarActive(false);
    } else if (player->references) {
        // Without a NonLocalPlayer there is no root transform to go through, so the object holding
        // the references is hidden instead.
        player->references->gameObject()->SetActive(false);
    }
    if (auto* global = core::GlobalManager::Instance()) {
        // The same escape is shown in green to a local prisoner and in red to anyone else.
        global->ShowPopupMessage(
            core::SafeStringFormat::Format(
                core::TranslationManager::GetTranslation("Popup.Escape.OtherEscaped"), {player->info->name}),
            core::GameSessionState::localRole == core::PlayerRole::Prisoner ? kGreen : kRed);
    }
    if (auto* active = ActiveGameUIManager::Instance()) {
        active->OnOtherEscaped();
    }
    if (player->info->role == core::PlayerRole::Prisoner) {
        HideStorageBox(*player->info);
    }
}

void RemotePlayersRegistry::InterpolateRemotePlayers(float positionSpeed, float rotationSpeed) {
    InterpolateRemotePlayers(positionSpeed, rotationSpeed, engine::Time::deltaTime());
}

// Covers a fraction of the remaining way per call. With dt 0.02 and positionSpeed 10, t is 0.2: an
// avatar 1 unit from a resting target moves 0.2 units, then 0.16 in the next equal step, slowing
// as it nears.
void RemotePlayersRegistry::InterpolateRemotePlayers(float positionSpeed, float rotationSpeed, float dt) {
    // Runs before the movement, so visibility is judged from where the avatars stood at the end of
    // the previous step.
    LineOfSightVisibility::UpdateAll(order_);
    const float speed = core::PlayerSpeedQuery::GetPlayerSpeed();
    const float runMultiplier = core::PlayerSpeedQuery::GetRunningSpeedMultiplier();
    // Capped at 1 so that a long frame lands on the target instead of overshooting it; the turn
    // below is capped likewise.
    const float t = std::clamp(dt * positionSpeed, 0.0f, 1.0f);
    const float turn = std::clamp(dt * rotationSpeed, 0.0f, 1.0f);
    for (RemotePlayer* player : order_) {
        PlayerReferences* references = player->references.Get();
        if (references == nullptr) {
            continue;
        }
        const core::MovementState sample = player->info->GetMovementState();
        // Aims ahead of the sample by a fixed time at its velocity: at 5 units per second, a lead
        // of 0.1 seconds would put the target 0.5 units further on.
        const engine::Vector3 target =
            sample.position + sample.GetVelocity(speed, runMultiplier) * kPredictionSeconds;
        engine::Transform* avatar = references->transform();
        const engine::Vector3 current = avatar->position();
        avatar->SetPositionAndRotation(
            current + (target - current) * t,
            engine::Quaternion::Slerp(avatar->rotation(), YawRotation(sample.yaw), turn));
        // Taken from the sampled input, not from the distance covered, so an avatar still easing
        // into place after its player stopped counts as standing.
        references->SetMovingState(!sample.input.IsZero(), sample.running);
    }
}

// Fog concerns only players whose role differs from the local one. It is lifted while a remote
// camera is watched, because the sight test starts at the local avatar and not at the camera.
bool LineOfSightVisibility::FogApplies(const core::SessionPlayerInfo& info) {
    if (!core::GameSessionState::matchStarted || !core::GameSessionState::gameSettings.FogOfSight ||
        info.role == core::GameSessionState::localRole) {
        return false;
    }
    return !RemoteCameraWatched();
}

void LineOfSightVisibility::UpdateAll(const std::vector<RemotePlayer*>& players) {
    for (RemotePlayer* player : players) {
        UpdatePlayer(*player);
    }
}

// Casts up to five parallel rays and answers true as soon as one gets through or lands on the
// target. With a memo, each ray first retries the collider that stopped it last time; without one,
// every ray tested takes the full query.
bool LineOfSightVisibility::CanSee(engine::Vector3 from, engine::Vector3 to, const engine::GameObject* target,
                                   SightMemo* memo) {
    engine::PhysicsSystem* physics = engine::PhysicsSystem::Current();
    if (physics == nullptr) {
        return true; // nothing to stand in the way
    }
    const engine::Vector3 offset = to - from;
    const float d = offset.magnitude();
    // Below this distance a direction cannot be divided out reliably, so it becomes zero. The side
    // offset is then zero too, and the two side rays start at the same point as the middle one.
    const engine::Vector3 dir = d > 1e-5f ? offset / d : engine::Vector3{};
    const engine::Vector3 up = engine::Vector3::up();
    // For a level direction the offset is 0.3 units sideways: (0, 0, 1) crossed with up gives (-1,
    // 0, 0), scaled to (-0.3, 0, 0). A sloping direction gives less.
    const engine::Vector3 side = engine::Vector3::Cross(dir, up) * 0.3f;
    // Only the origins differ. As direction and length are shared, a ray starting 1 unit above
    // `from` also ends 1 unit above `to`.
    const std::array<engine::Vector3, kRays> origins{from + up * 0.1f, from + up, from + up * 2.0f,
                                                     from + up + side, from + up - side};
    if (memo != nullptr) {
        RefreshTarget(*physics, *memo, target);
    }
    // One direction for the five: made a unit vector once.
    engine::Ray ray(origins[0], dir);
    for (int i = 0; i < kRays; ++i) {
        ray.origin = origins[static_cast<std::size_t>(i)];
        if (memo != nullptr && StillBlocked(*physics, ray, d, *memo, i)) {
            continue;
        }
        // The nearest hit into the one shared entry: the query stops at the first thing in the way.
        if (!physics->Raycast(ray, hitBuffer_.data(), d, engine::LayerMask::Everything(),
                              engine::QueryTriggers::Ignore)) {
            return true;
        }
        // The ray runs the full distance to the avatar, so it ends on the avatar's own collider: that
        // hit is the player being seen, not something in the way.
        engine::Collider* hit = hitBuffer_[0].collider;
        if (target != nullptr && hit != nullptr && hit->gameObject() != nullptr &&
            (hit->gameObject() == target || hit->gameObject()->IsChildOf(target))) {
            return true;
        }
        if (memo != nullptr) {
            // Kept per ray, since the five can be stopped by different colliders. A hit on the
            // target returned above, so it is not remembered as a blocker.
            memo->blockers[static_cast<std::size_t>(i)] = engine::Handle<engine::Collider>(hit);
        }
    }
    // Reached only when all five rays were stopped by something other than the target.
    return false;
}

// Gathers the target's colliders again only if the target, the physics registrations or the
// hierarchy changed since the last call; otherwise just their boxes are refreshed. It must run
// before StillBlocked, which relies on both lists.
void LineOfSightVisibility::RefreshTarget(engine::PhysicsSystem& physics, SightMemo& memo,
                                          const engine::GameObject* target) {
    const engine::World* world = target != nullptr ? target->world() : nullptr;
    const std::uint64_t registrations = physics.registrationVersion();
    const std::uint64_t hierarchy = world != nullptr ? world->hierarchyVersion() : 0;
    if (!memo.targetKnown || memo.target != target || memo.registrations != registrations ||
        memo.hierarchy != hierarchy) {
        // Remembered blockers belong to the line towards one target. A version change alone keeps
        // them, because StillBlocked tests each against the current scene before relying on it.
        if (memo.target != target) {
            memo.blockers = {};
        }
        memo.targetColliders.clear();
        if (target != nullptr) {
            for (engine::Collider* collider : target->GetComponentsInChildren<engine::Collider>(true)) {
                memo.targetColliders.emplace_back(collider);
            }
        }
        memo.target = target;
        memo.registrations = registrations;
        memo.hierarchy = hierarchy;
        memo.targetKnown = true;
    }
    // The boxes move with the target every frame.
    memo.targetBoxes.resize(memo.targetColliders.size());
    for (std::size_t i = 0; i < memo.targetColliders.size(); ++i) {
        engine::Bounds box;
        // Slot i of the boxes belongs to collider i. A collider with no registered bounds gets an
        // empty slot, which StillBlocked passes over.
        if (physics.RegisteredBounds(memo.targetColliders[i].Get(), &box)) {
            memo.targetBoxes[i] = box;
        } else {
            memo.targetBoxes[i].reset();
        }
    }
}

// True means the remembered collider still stops this ray and no collider of the target is met
// before it. False only means undecided, and CanSee then makes the full query.
bool LineOfSightVisibility::StillBlocked(engine::PhysicsSystem& physics, const engine::Ray& ray, float length,
                                         SightMemo& memo, int index) {
    engine::Handle<engine::Collider>& blocker = memo.blockers[static_cast<std::size_t>(index)];
    engine::RaycastHit hit;
    if (!blocker ||
        !physics.RaycastCollider(blocker.Get(), ray, &hit, length, engine::LayerMask::Everything(),
                                 engine::QueryTriggers::Ignore)) {
        // Forgotten once it is destroyed or no longer in the way, so later calls go to the full
        // query until a new blocker is found.
        blocker = {};
        return false;
    }
    // A collider of the target met first, or at the same distance (where the query's order by
    // instance id decides), leaves the answer to the full query. One whose box the ray enters only
    // well beyond the blocker cannot be met first; the margin covers rounding between box and shape.
    const float wall = hit.distance;
    // For a wall at 10 units the margin is 0.001 + 0.001 = 0.002: a box entered at 10.001 is still
    // examined, one entered at 10.003 is skipped.
    const float margin = 1e-3f + 1e-4f * wall;
    // An avatar's colliders mostly share one box (the body's capsule and its controller): a box the
    // same to the bit as the one before meets the ray where that one did.
    const engine::Bounds* previous = nullptr;
    float previousEntry = -1.0f;
    for (std::size_t i = 0; i < memo.targetColliders.size(); ++i) {
        const std::optional<engine::Bounds>& box = memo.targetBoxes[i];
        if (!box) {
            continue;
        }
        const bool same = previous != nullptr && std::memcmp(previous, &*box, sizeof(engine::Bounds)) == 0;
        const float entry = same ? previousEntry : box->IntersectRay(ray, length);
        // Points into targetBoxes, which must therefore keep its size during this loop.
        previous = &*box;
        previousEntry = entry;
        // A negative entry counts as the ray missing the box.
        if (entry < 0.0f || entry > wall + margin) {
            continue;
        }
        engine::RaycastHit own;
        // Entering the box only makes a hit possible, as a ray can cross a corner of the box and
        // miss a capsule inside it. The collider's own shape settles it.
        if (physics.RaycastCollider(memo.targetColliders[i].Get(), ray, &own, length,
                                    engine::LayerMask::Everything(), engine::QueryTriggers::Ignore) &&
            own.distance <= wall) {
            return false;
        }
    }
    return true;
}

// Sets the visibility on each call, so an avatar hidden by fog is shown again as soon as the fog
// no longer applies or there is no local avatar to look from.
void LineOfSightVisibility::UpdatePlayer(RemotePlayer& player) {
    PlayerVisuals* visuals = VisualsOf(player);
    if (visuals == nullptr) {
        return;
    }
    PlayerReferences* local = PlayerReferences::LocalPlayer();
    if (!FogApplies(*player.info) || local == nullptr) {
        visuals->SetVisible(true);
        return;
    }
    // No further check is needed: the visuals were reached through these same references, so they
    // exist.
    engine::GameObject* avatar = player.references->gameObject();
    visuals->SetVisible(
        CanSee(local->transform()->position(), avatar->transform()->position(), avatar, &player.sight));
}

void NonLocalPlayer::Init() {
    gameObject()->SetActive(true);
    gameObject()->SetLayer(0);
}

// Has no effect while rootTransform is unset.
void NonLocalPlayer::SetAvatarActive(bool active) {
    if (rootTransform != nullptr) {
        rootTransform->gameObject()->SetActive(active);
    }
}

// The avatar is hidden for the whole move and shown once at the end. CalculateArea, called in
// between, finds it hidden and leaves it so; its colliders therefore come back only at the new
// position.
void NonLocalPlayer::ForcePosition(engine::Vector3 position, core::HeightLevel level) {
    heightLevel = level;
    SetAvatarActive(false);
    if (rootTransform != nullptr) {
        rootTransform->SetPosition(position);
    }
    CalculateArea();
    SetAvatarActive(true);
}

void NonLocalPlayer::CalculateArea() {
    // Hidden and shown again, the avatar's colliders leave their trigger pairs and enter them afresh,
    // so the allowed areas are counted anew from zero. An avatar hidden for its escape stays hidden.
    const bool wasActive = rootTransform == nullptr || rootTransform->gameObject()->activeSelf();
    SetAvatarActive(false);
    if (playerReferences && playerReferences->playerAreaDetector) {
        // Must fall between hiding and showing, so that the fresh trigger entries are counted
        // after the reset.
        playerReferences->playerAreaDetector->CalculateArea();
    }
    SetAvatarActive(wasActive);
}

void NonLocalPlayer::OnGameStart(const core::PlayerRoleInfo& roleInfo) {
    if (interactableLogic != nullptr) {
        // Gives the interactable the player's own id, which ties an interaction with this avatar
        // to its player.
        interactableLogic->interactableId = roleInfo.playerId;
    }
}

} // namespace match
