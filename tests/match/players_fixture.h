/*
 * Gives match tests a world whose players, walls and areas are built in code, with no server
 * involved. SetUp fills the static session state and game constants and readies the avatar
 * registry. Join then adds other players, while SpawnLocal makes the local avatar on its own.
 * Because that state is static, TearDown puts it back so that one test can't affect the next.
 */
#pragma once

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "engine/physics/collider.h"
#include "engine/world/game_object.h"
#include "match/enterable_objects.h"
#include "match/map_objects.h"
#include "match/map_references.h"
#include "match/player_references.h"
#include "match/player_template.h"
#include "match/remote_players_registry.h"
#include "tests/support/headless_world.h"

#include <memory>
#include <string>
#include <vector>

namespace players_test {

// Stands in for the inside-object window of the interface layer: records what match code asked of it.
struct FakeInsideWindow : match::IInsideObjectWindow {
    // One entry per call, in order: "open 7 2 1" for id 7, type value 2 and object value 1, or
    // "close". Enums are stored as numbers, so reordering one changes the expected text.
    std::vector<std::string> calls;
    void OpenWindow(int id, core::InteractableType type, match::EnterableObject object) override {
        calls.push_back("open " + std::to_string(id) + " " + std::to_string(static_cast<int>(type)) + " " +
                        std::to_string(static_cast<int>(object)));
    }
    void CloseWindow() override { calls.push_back("close"); }
};

// A match world without scenes: the avatar templates, the registry, session records for the other
// players, and the map pieces a test asks for (walls, allowed areas, start poses, storage boxes).
class PlayersTest : public test_support::HeadlessWorldTest {
protected:
    static constexpr float kBaseSpeed = 4.0f;
    static constexpr float kSightRange = 20.0f;

    void SetUp() override {
        core::GameSessionState::ResetToDefaults();
        core::GlobalManager::gameConstants = core::GameConstants{};
        core::GlobalManager::gameConstants.PlayerBaseSpeed = kBaseSpeed;
        core::GlobalManager::gameConstants.SightRange = kSightRange;
        core::GlobalManager::gameConstants.MaxGuardSearchesLeft = 5;
        match::RemotePlayersRegistry::Init(match::PlayerTemplate());
    }
    void TearDown() override {
        // Runs before the base fixture's teardown, so the registry lets go of its avatars first.
        match::RemotePlayersRegistry::Clear();
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
        core::GlobalManager::gameConstants = core::GameConstants{};
    }

    // Another player joins: its session record, then its avatar.
    std::shared_ptr<core::SessionPlayerInfo> Join(int id, const std::string& name, engine::Vector3 at = {},
                                                  core::SkinSet skins = {}, float yaw = 0.0f) {
        core::MovementState sample;
        sample.position = at;
        sample.yaw = yaw;
        core::GameSessionState::AddPlayer(
            core::SessionPlayerInfo(id, name, sample, skins, core::OptionalPlatformId{}, false));
        // The registry is handed the same record that the test gets back. It is looked up in the
        // session state, so it has to be added there first.
        auto info = core::GameSessionState::FindPlayer(id);
        match::RemotePlayersRegistry::AddPlayer(info);
        return info;
    }

    match::PlayerReferences* Avatar(int id) {
        match::RemotePlayer* player = match::RemotePlayersRegistry::GetPlayer(id, false);
        // Null both for an unknown id and for a player whose avatar is gone, so a test can check
        // for removal.
        return player != nullptr ? player->references.Get() : nullptr;
    }

    match::PlayerReferences* SpawnLocal(engine::Vector3 at = {}) {
        engine::GameObject* avatar = engine::Instantiate(match::PlayerTemplate(), at, engine::Quaternion{});
        auto* references = avatar->GetComponent<match::PlayerReferences>();
        // The local avatar takes id 1, so joined players need other ids. No session record or
        // registry entry is added here.
        references->Init(true, 1, "YOU", core::SkinSet{});
        return references;
    }

    static engine::GameObject* Box(const std::string& name, engine::Vector3 center, engine::Vector3 size,
                                   bool trigger = false, int layer = 0) {
        engine::GameObject* object = engine::GameObject::Create(name);
        object->transform()->SetPosition(center);
        object->SetLayer(layer);
        auto* box = object->AddComponent<engine::BoxCollider>();
        box->size = size;
        box->SetIsTrigger(trigger);
        return object;
    }

    static engine::GameObject* AllowedArea(engine::Vector3 center, engine::Vector3 size) {
        // Marked by a tag on a trigger, whereas AllowedFloor is a solid box marked by its layer.
        engine::GameObject* area = Box("AllowedArea", center, size, true);
        area->SetTag(match::AllowedAreaTag);
        return area;
    }

    static engine::GameObject* AllowedFloor(engine::Vector3 center, engine::Vector3 size) {
        return Box("AllowedFloor", center, size, false, match::AllowedAreaFloorLayer);
    }

    match::MapReferences* Map() {
        // Created on first use, then reused. GoogleTest builds a new fixture object for each test,
        // so the pointer starts out null every time.
        if (map_ == nullptr) {
            map_ = engine::GameObject::Create("Map")->AddComponent<match::MapReferences>();
        }
        return map_;
    }

    // The match runs with the local player in `role`.
    static void StartMatch(core::PlayerRole role) {
        // Sets the state directly, without a start message from a server; the reset in TearDown
        // undoes it.
        core::GameSessionState::matchStarted = true;
        core::GameSessionState::localRole = role;
    }

private:
    match::MapReferences* map_ = nullptr;
};

} // namespace players_test
