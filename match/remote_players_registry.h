#pragma once

#include "core/game_enums.h"
#include "core/game_session_state.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/physics/physics_system.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {
class Collider;
class GameObject;
class Transform;
} // namespace engine

namespace match {

class InteractableLogic;
class PlayerReferences;

// What the sight test of one player found last frame, so that a player who stays behind the same
// walls costs a shape test per ray instead of a walk of the grid. Only ever a first guess: each frame
// the remembered blocker is tested against the new ray, and the ray counts as blocked only when it
// meets that blocker before any collider of the target, which is what the full query would find too.
struct SightMemo {
    static constexpr int kRays = 5;
    // The collider that stopped each ray, or empty when the ray was not stopped.
    std::array<engine::Handle<engine::Collider>, kRays> blockers{};
    // The target's own colliders, as of the physics' registrations and the world's re-parentings.
    std::vector<engine::Handle<engine::Collider>> targetColliders;
    // Their boxes this frame; an empty optional for one that is not registered now.
    std::vector<std::optional<engine::Bounds>> targetBoxes;
    const engine::GameObject* target = nullptr;
    std::uint64_t registrations = 0;
    std::uint64_t hierarchy = 0;
    bool targetKnown = false;
};

// The turn about the vertical axis by `degrees`: Quaternion::Euler(0, degrees, 0) to the bit, made
// for every player every frame by the smoothing.
engine::Quaternion YawRotation(float degrees);

// One other player of the current game: its avatar and its session record. The record is the
// session state's own shared pointer: the receive thread writes its movement sample (only through
// the record's locked accessors) while the main thread may drop the entry, and neither frees it under
// the other. The avatar is held by a handle, so a destroyed avatar reads as empty.
struct RemotePlayer {
    engine::Handle<PlayerReferences> references;
    std::shared_ptr<core::SessionPlayerInfo> info;
    SightMemo sight{};
};

// Every other player of the game by id, with the avatar that shows them. Filled and emptied on the main
// thread by the game manager and the appliers; the entries' avatars and the pointers it returns are
// main-thread only. The map itself is locked, so a look-up of the record from another thread
// (FindInfo) is safe while the main thread adds and removes entries.
class RemotePlayersRegistry {
public:
    // Empties the registry and keeps the avatar template (the game manager's, once per match load).
    static void Init(engine::Template playerTemplate);
    // Destroys nothing: the avatars go with their scene.
    static void Clear();
    static const engine::Template& PlayerTemplate();

    // The entry, or null; a missing one is reported when asked to. Valid until RemovePlayer or Clear.
    static RemotePlayer* GetPlayer(int id, bool logIfMissing = true);
    // The record of a registered player, or null. Safe from any thread.
    static std::shared_ptr<core::SessionPlayerInfo> FindInfo(int id);
    // The entries in id order (main thread; the list changes with AddPlayer and RemovePlayer).
    static const std::vector<RemotePlayer*>& Players();
    static std::size_t Count();

    // Makes the avatar for the record; an id already registered keeps its first entry, and the avatar
    // made for the duplicate is destroyed.
    static void AddPlayer(std::shared_ptr<core::SessionPlayerInfo> info);
    static void RemovePlayer(int id);
    static void SetupPlayerStartData(const core::PlayerRoleInfo& roleInfo);
    static void SetPlayerWanted(int id, bool wanted);
    static void RefreshInteractability(RemotePlayer& player);
    static void RefreshInteractability(int id);
    static void RefreshAllInteractability();
    static void RefreshStorageBoxesForGuard();
    static void ForcePlayerPosition(int id, engine::Vector3 position, core::HeightLevel level);
    static void OnOtherPlayerEscaped(int id);
    // Once per frame: the sight test, then every avatar eased toward its latest sample.
    static void InterpolateRemotePlayers(float positionSpeed, float rotationSpeed);
    // The same with the frame time given.
    static void InterpolateRemotePlayers(float positionSpeed, float rotationSpeed, float dt);

    // How long ahead of the sample a moving avatar is aimed.
    static constexpr float kPredictionSeconds = 0.1f;

private:
    static void RebuildOrder();
    static void HideStorageBox(const core::SessionPlayerInfo& info);

    static inline std::mutex mutex_;
    static inline std::map<int, std::unique_ptr<RemotePlayer>> players_;
    static inline std::vector<RemotePlayer*> order_;
    static inline engine::Template playerTemplate_;
};

// Hides the avatars of players of the other role that the local player cannot see, while the match
// setting asks for it.
class LineOfSightVisibility {
public:
    static constexpr int kRays = SightMemo::kRays;

    static void UpdateAll(const std::vector<RemotePlayer*>& players);
    static void UpdatePlayer(RemotePlayer& player);
    // Whether one of the five rays from `from` to `to` reaches the target: a ray that hits nothing,
    // or whose first hit is one of the target's own colliders (`target`'s subtree), sees it. With a
    // memo, the blockers it remembers are tried first and it is brought up to date.
    static bool CanSee(engine::Vector3 from, engine::Vector3 to, const engine::GameObject* target,
                       SightMemo* memo = nullptr);
    // Whether the sight rule applies to this player at all now.
    static bool FogApplies(const core::SessionPlayerInfo& info);

private:
    // Whether the remembered blocker still stops the ray before it reaches any of the target's
    // colliders.
    static bool StillBlocked(engine::PhysicsSystem& physics, const engine::Ray& ray, float length,
                             SightMemo& memo, int index);
    static void RefreshTarget(engine::PhysicsSystem& physics, SightMemo& memo,
                              const engine::GameObject* target);

    static inline std::array<engine::RaycastHit, 1> hitBuffer_{};
};

// The remote-only side of an avatar: the interactable through which the local player uses this
// player, and the height level the server last put it on.
class NonLocalPlayer : public engine::Component {
public:
    engine::Transform* rootTransform = nullptr;
    InteractableLogic* interactableLogic = nullptr;
    engine::Handle<PlayerReferences> playerReferences;
    engine::Color arrestOutlineInteractionColor{1.0f, 0.0f, 0.0f, 1.0f};
    engine::Color searchOutlineInteractionColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    core::HeightLevel heightLevel = core::HeightLevel::GroundLevel;

    void Init();
    void SetAvatarActive(bool active);
    void CalculateArea();
    void OnGameStart(const core::PlayerRoleInfo& roleInfo);
    core::HeightLevel GetHeightLevel() const { return heightLevel; }
    void ForcePosition(engine::Vector3 position, core::HeightLevel level);
};

} // namespace match
