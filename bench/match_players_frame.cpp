// A match frame with 30 remote players of the other role walking on fresh samples every 0.1 s, with the
// fog of sight on (their avatars, labels, sight rays and smoothing), against the same frame of the
// same scene with nobody else in it. One runtime serves both sides: before each timed batch the
// players join (or leave) and the frame settles, so neither side pays for the change itself.
#include "bench/side_by_side.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"
#include "engine/platform/frame_clock.h"
#include "engine/platform/time.h"
#include "engine/runtime.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "match/cameras.h"
#include "match/map_objects.h"
#include "match/map_references.h"
#include "match/player_references.h"
#include "match/player_template.h"
#include "match/remote_players_registry.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets up a whole match on Map1 under a manual clock and measures the real time its frames take
// with and without remote players. Match loads the scene, places the local avatar and fills the
// centres of MatchDriver; Join and Leave then add or remove the players between batches. Each Step
// advances the clock and runs the runtime, where the driver feeds movement samples to whoever is
// registered. Simulated time therefore moves by fixed steps, however slow the machine is.
constexpr int kPlayers = 30;
constexpr int kFrames = 120;
// At this step a batch of 120 frames covers 2 simulated seconds, about 20 samples for each player.
constexpr double kFrame = 1.0 / 60.0;
constexpr float kSampleInterval = 0.1f;
// Remote ids run from 10 to 39, and id minus 10 is the index into the centres, so ids must stay
// consecutive.
constexpr int kFirstId = 10;

// What the game manager does each frame for the remote players, and what the receive thread does
// every 0.1 s: each player walks a circle around its start and sends where it is.
class MatchDriver : public engine::Component {
public:
    // One entry for each remote player, in id order. It must be filled before any player joins,
    // since Update indexes it without a check.
    std::vector<engine::Vector3> centres;
    float untilSample = 0.0f;
    float angle = 0.0f;

    void Update() override {
        untilSample -= engine::Time::deltaTime();
        if (untilSample <= 0.0f) {
            // Adding the interval instead of assigning it carries the overshoot over: at -0.005
            // the next wait is 0.095 s, so the average rate holds. A frame delivers one sample at
            // most.
            untilSample += kSampleInterval;
            angle += 0.15f;
            for (match::RemotePlayer* player : match::RemotePlayersRegistry::Players()) {
                const int i = player->info->playerId - kFirstId;
                // The 0.2 rad offset for each index keeps players that share a centre apart on the
                // circle.
                const float a = angle + 0.2f * static_cast<float>(i);
                core::MovementState sample;
                sample.position = centres[static_cast<std::size_t>(i)] +
                                  engine::Vector3{3.0f * std::cos(a), 0.0f, 3.0f * std::sin(a)};
                // The heading is the tangent of the circle, the derivative of (cos a, sin a). At a
                // = 0 the player stands at x + 3 and faces +z, which gives yaw 0; at a quarter
                // turn it faces -x, yaw -90 degrees.
                const float dx = -std::sin(a);
                const float dz = std::cos(a);
                sample.input = core::MoveInput::FromVector(dx, dz);
                sample.yaw = std::atan2(dx, dz) * 57.29578f;
                player->info->SetMovementState(sample);
            }
        }
        // Runs every frame, not only when a sample arrives, so the players keep moving between
        // samples.
        match::RemotePlayersRegistry::InterpolateRemotePlayers(1.0f, 10.0f);
    }
};

struct Match {
    Match() {
        engine::Log::SetConsoleEnabled(false);
        engine::RuntimeOptions options;
        options.clock = clock;
        runtime = std::make_unique<engine::Runtime>(options);
        const char* data = std::getenv("GAME_DATA_DIR");
        engine::Resources::SetDataDirectory(data != nullptr ? data : "data");
        engine::SceneManager::SetOperationFrames(1);

        core::GameSessionState::ResetToDefaults();
        core::GlobalManager::gameConstants.PlayerBaseSpeed = 4.0f;
        core::GlobalManager::gameConstants.SightRange = 20.0f;
        core::GameSessionState::gameSettings.FogOfSight = true;
        core::GameSessionState::localRole = core::PlayerRole::Prisoner;
        core::GameSessionState::map = core::MapId::Map1;

        match::RegisterMapScenes();
        auto load = engine::SceneManager::LoadSceneAsync("Map1", true);
        // The load progresses only as frames are stepped, so the loop drives them itself and gives
        // up after 100. The null check below then catches a load that left no map.
        for (int i = 0; i < 100 && !load.isDone(); ++i) {
            Step();
        }
        map = match::MapReferences::Instance();
        if (map == nullptr) {
            std::fprintf(stderr, "Map1 did not load\n");
            std::exit(1);
        }
        match::CameraManager* cameras = match::BuildMatchCameras();
        match::RemotePlayersRegistry::Init(match::PlayerTemplate());
        const engine::Vector3 start =
            map->GetStartPosition(core::PlayerRole::Prisoner, 0).value_or(engine::Vector3{});
        engine::GameObject* avatar =
            engine::Instantiate(match::PlayerTemplate(), start, engine::Quaternion{});
        avatar->GetComponent<match::PlayerReferences>()->Init(true, 1, "YOU", core::SkinSet{});
        cameras->OnGameLoaded();
        driver = engine::GameObject::Create("MatchDriver")->AddComponent<MatchDriver>();
        for (int i = 0; i < kPlayers; ++i) {
            // The index wraps round the guard start positions; the max with 1 avoids a division by
            // zero when the map has none.
            const std::uint8_t index =
                static_cast<std::uint8_t>(i % std::max<std::size_t>(1, map->guardsStartPositions.size()));
            // Every further eight players shift 2 units along z: players 0 to 7 get 0, 8 to 15 get
            // 2, and 24 to 29 get 6. A missing start position falls back to the origin.
            driver->centres.push_back(
                map->GetStartPosition(core::PlayerRole::Guard, index).value_or(engine::Vector3{}) +
                engine::Vector3{0.0f, 0.0f, static_cast<float>(i / 8) * 2.0f});
        }
        core::GameSessionState::matchStarted = true;
        Step();
    }

    // The clock has to move first, so that the frame sees a delta of 1/60 s.
    void Step() {
        clock->Advance(kFrame);
        runtime->Step();
    }

    // The session record comes first because the registry is handed what FindPlayer returns for
    // that id. Players start on their centre and reach the circle with the driver's next sample.
    void Join() {
        for (int i = 0; i < kPlayers; ++i) {
            const int id = kFirstId + i;
            core::MovementState sample;
            sample.position = driver->centres[static_cast<std::size_t>(i)];
            core::GameSessionState::AddPlayer(core::SessionPlayerInfo(id, "Guard " + std::to_string(i),
                                                                      sample, core::SkinSet{},
                                                                      core::OptionalPlatformId{}, false));
            match::RemotePlayersRegistry::AddPlayer(core::GameSessionState::FindPlayer(id));
            match::RemotePlayersRegistry::SetupPlayerStartData(
                core::PlayerRoleInfo{id, core::PlayerRole::Guard, static_cast<std::uint8_t>(i % 4), {}});
        }
    }

    // Undoes Join in reverse: the registry entry goes before the session record it was built from.
    void Leave() {
        for (int i = 0; i < kPlayers; ++i) {
            match::RemotePlayersRegistry::RemovePlayer(kFirstId + i);
            core::GameSessionState::RemovePlayer(kFirstId + i);
        }
    }

    // Microseconds per frame over a batch, after the players joined or left and the frame settled.
    double Batch(bool withPlayers) {
        // The registry itself tells which side ran last, so two batches of the same kind in a row
        // neither join twice nor leave twice.
        const bool have = match::RemotePlayersRegistry::Count() > 0;
        if (withPlayers && !have) {
            Join();
        } else if (!withPlayers && have) {
            Leave();
        }
        // Ten frames are about 0.17 s, longer than the sample interval, so new players have
        // received a sample before timing starts.
        for (int i = 0; i < 10; ++i) {
            Step();
        }
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            Step();
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count() /
               kFrames;
    }

    // Initialised before the constructor body runs, which hands this same clock to the runtime;
    // Step can then advance the time the engine reads.
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>(1.0);
    std::unique_ptr<engine::Runtime> runtime;
    match::MapReferences* map = nullptr;
    MatchDriver* driver = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsArgument(argc, argv, 9);
    Match m;
    const bench::SideBySide figure = bench::Alternate(
        rounds, [&] { return m.Batch(true); }, [&] { return m.Batch(false); });
    // Both sides really ran what they claim: the players were there, then gone.
    std::fprintf(stderr, "remote players at the end: %zu\n", match::RemotePlayersRegistry::Count());
    bench::PrintFigure("match frame, 30 remote players", figure, "empty", "us");
    // Runs while m, and with it the runtime, is still alive; m is destroyed only when main
    // returns.
    match::RemotePlayersRegistry::Clear();
    return 0;
}
