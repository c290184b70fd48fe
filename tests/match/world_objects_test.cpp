// Vents, dirt blocks, concrete walls, storage boxes, bombs, sound detectors and the map file's sliding
// doors and teleport arrows, against the server's answers and the local triggers.
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/bombs.h"
#include "match/breakables.h"
#include "match/doors.h"
#include "match/dynamic_interactables.h"
#include "match/interactable_health.h"
#include "match/interactable_logic.h"
#include "match/map_objects.h"
#include "match/map_references.h"
#include "match/player_labels.h"
#include "match/sound_meters.h"
#include "match/storage_boxes.h"
#include "match/teleport_arrows.h"
#include "match/trigger_reporters.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "tests/match/players_fixture.h"
#include "tests/match/scripted_match_fixture.h"
#include "tests/support/byte_builder.h"
#include "tests/support/last_movement_sample.h"
#include "tests/support/use_item_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using core::InteractableType;
using match::InteractableRole;

constexpr double kFrame = 1.0 / 60.0;

// Map objects placed from entries the way the map builder places them, on a map whose interactables
// list the server indexes.
class WorldObjectsTest : public players_test::PlayersTest {
protected:
    void SetUp() override {
        PlayersTest::SetUp();
        // The applier's targets are static callbacks. They are emptied before each test so that
        // none set by an earlier test is called, and again in TearDown because a test's lambda may
        // hold references to its own locals.
        server_client::ServerEventApplier::Targets() = server_client::ServerEventTargets{};
    }
    void TearDown() override {
        server_client::ServerEventApplier::Targets() = server_client::ServerEventTargets{};
        PlayersTest::TearDown();
    }

    // Adds one interactable to the map and returns its object. The id is the length of the map's
    // list before the object goes in, so id and index are always the same: the first object placed
    // in a test is 0, the next 1. The tests below name objects by that number. The members decide
    // which extra components the object gets.
    engine::GameObject* Place(InteractableType type, const nlohmann::json& members,
                              engine::Vector3 at = {0.0f, 0.0f, 0.0f},
                              const std::string& material = "Map/Wall") {
        match::MapInteractable entry;
        entry.id = static_cast<int>(Map()->interactables.size());
        entry.type = type;
        entry.role = InteractableRole::Prisoner;
        entry.box.center = at;
        entry.box.material = material;
        entry.kindMembers = members;
        engine::GameObject* object = match::CreateBoxObject(entry.box, Map()->gameObject(),
                                                            "Interactable " + std::to_string(entry.id));
        match::AddInteractableLogic(entry, object);
        match::AddHealthVisuals(entry, object, Map()->gameObject());
        match::AddConcreteWall(entry, object);
        // Appended last and exactly once. The id was taken from the list's size above, so a second
        // entry would shift the ids of later objects away from their indexes.
        Map()->interactables.emplace_back(object);
        return object;
    }
    // Only the first material counts here. at(0) throws for a renderer without materials, so such
    // an object fails loudly.
    static std::string MaterialName(engine::GameObject* object) {
        return object->GetComponent<engine::Renderer>()->materials().at(0).name;
    }
    // Takes the path of a health change for an id, without a server message.
    void Health(int id, int value) { match::InteractableHealthVisuals::ApplyHealthChange(id, value); }
    void Pass(double seconds) { world.StepFor(seconds, kFrame); }
};

TEST_F(WorldObjectsTest, HealthMembersOfTheMapFileGiveEachKindItsVisualsAndBadMembersAreLogged) {
    engine::LogCapture log;
    // Each row gives the health members of one entry and what must come of them. A name that isn't
    // known costs one logged error and falls back to no role or no listener, but the object keeps
    // its health visuals. The row with two bad members therefore expects 2 errors. Only an entry
    // without a health member gets no visuals at all.
    const struct {
        const char* name;
        nlohmann::json members;
        bool visuals;
        InteractableRole hidden;
        bool vent, dirt;
        int errors;
    } rows[] = {
        {"vent",
         {{"health", {{"hiddenRole", "None"}, {"onNoHealth", "OnVentBroken"}}}},
         true,
         InteractableRole::None,
         true,
         false,
         0},
        {"dirt",
         {{"health", {{"hiddenRole", "Guard"}, {"floatOverride", "DirtBlock"}}}},
         true,
         InteractableRole::Guard,
         false,
         true,
         0},
        {"no members", {{"health", nlohmann::json::object()}}, true, InteractableRole::None, false, false, 0},
        {"unknown role",
         {{"health", {{"hiddenRole", "Warden"}}}},
         true,
         InteractableRole::None,
         false,
         false,
         1},
        {"unknown event",
         {{"health", {{"onNoHealth", "Explode"}, {"floatOverride", 3}}}},
         true,
         InteractableRole::None,
         false,
         false,
         2},
        {"no health", nlohmann::json::object(), false, InteractableRole::None, false, false, 0},
    };
    for (const auto& row : rows) {
        // Cleared before the object is placed, so the count below holds the errors of this row
        // alone.
        log.Clear();
        engine::GameObject* object = Place(InteractableType::Vent, row.members);
        auto* visuals = object->GetComponent<match::InteractableHealthVisuals>();
        ASSERT_EQ(visuals != nullptr, row.visuals) << row.name;
        EXPECT_EQ(log.Count(engine::LogLevel::Error), static_cast<std::size_t>(row.errors)) << row.name;
        EXPECT_EQ(object->GetComponent<match::VentLogic>() != nullptr, row.vent) << row.name;
        EXPECT_EQ(object->GetComponent<match::DirtBlockVisuals>() != nullptr, row.dirt) << row.name;
        if (visuals) {
            EXPECT_EQ(visuals->hiddenInteractableRoles, row.hidden) << row.name;
            // The event name in the map file must end up as exactly one listener, so that breaking
            // a vent runs its handler once. The same goes for the effect override of a dirt block.
            EXPECT_EQ(visuals->onNoHealth.ListenerCount(), row.vent ? 1u : 0u) << row.name;
            EXPECT_EQ(visuals->interactableEffectOverride.ListenerCount(), row.dirt ? 1u : 0u) << row.name;
            ASSERT_EQ(visuals->renderers.size(), 1u);
            ASSERT_EQ(visuals->colliders.size(), 1u);
        }
    }
}

TEST_F(WorldObjectsTest, ABrokenVentVanishesAndShowsItsArrowDownOnlyOnceTheShrinkEnds) {
    engine::GameObject* vent =
        Place(InteractableType::Vent, {{"health", {{"hiddenRole", "None"}, {"onNoHealth", "OnVentBroken"}}}});
    world.Step();
    auto* logic = vent->GetComponent<match::VentLogic>();
    // The arrow belongs to the logic by the time the first step is done, and it must start hidden.
    ASSERT_TRUE(logic && logic->downArrowToEnable);
    engine::GameObject* arrow = logic->downArrowToEnable.Get();
    EXPECT_FALSE(arrow->activeSelf());
    Health(0, 60); // damage only
    Pass(1.0);
    EXPECT_TRUE(vent->activeSelf());
    EXPECT_FALSE(arrow->activeSelf());
    // At zero health the vent shrinks first. It is still there after 0.25 s and gone by 0.75 s,
    // and the arrow must wait for that end, so that the way down doesn't show while the vent is
    // still in view.
    Health(0, 0);
    Pass(0.25); // mid-shrink
    EXPECT_TRUE(vent->activeSelf());
    EXPECT_FALSE(arrow->activeSelf());
    Pass(0.5);
    EXPECT_FALSE(vent->activeSelf());
    EXPECT_TRUE(arrow->activeSelf());
}

TEST_F(WorldObjectsTest, ADirtBlockShowsItsHealthAsCracksAndKeepsItsColour) {
    engine::GameObject* dirt =
        Place(InteractableType::Digable,
              {{"health", {{"hiddenRole", "Guard"}, {"floatOverride", "DirtBlock"}}}}, {}, "Map/Floor");
    world.Step();
    auto* renderer = dirt->GetComponent<engine::Renderer>();
    // The alpha is noted before any damage. A dirt block shows its state through cracks alone, so
    // this value must not move.
    const float alpha = renderer->material().color.a;
    // The cracks are the health that is missing: 1 - 75 / 100 = 0.25. The last pair goes back up
    // to 100, which must take the cracks away again.
    for (const auto& [health, cracks] : {std::pair{75, 0.25f}, {50, 0.5f}, {25, 0.75f}, {100, 0.0f}}) {
        Health(0, health);
        Pass(0.2);
        EXPECT_NEAR(renderer->material().GetFloat(match::DirtBlockVisuals::kCracksAmount), cracks, 1e-5f)
            << health;
        EXPECT_FLOAT_EQ(renderer->material().color.a, alpha) << health;
    }
    // Dug through: a guard may fill it in.
    Health(0, 0);
    Pass(1.0);
    // It was placed for prisoners. At zero health it passes to its hidden role, which its members
    // name as Guard.
    EXPECT_EQ(dirt->GetComponent<match::InteractableLogic>()->interactableRole, InteractableRole::Guard);
}

TEST_F(WorldObjectsTest,
       TheGameStartMakesTheListedWallsBreakableBeforeTheGameStartsBadIdsAreLoggedAndSkipped) {
    // These get the ids 0, 1 and 2. The middle one names its own breakable material, while the
    // others take the default.
    engine::GameObject* walls[] = {
        Place(InteractableType::ConcreteWall,
              {{"health", {{"hiddenRole", "Guard"}}}, {"concreteWall", nlohmann::json::object()}}),
        Place(InteractableType::ConcreteWall, {{"health", {{"hiddenRole", "Guard"}}},
                                               {"concreteWall", {{"breakableMaterial", "Map/Fence"}}}}),
        Place(InteractableType::ConcreteWall,
              {{"health", {{"hiddenRole", "Guard"}}}, {"concreteWall", nlohmann::json::object()}}),
    };
    Place(InteractableType::Lootable, nlohmann::json::object(), {}, "Map/Crate"); // id 3, no wall
    engine::GameObject::Create("World")->AddComponent<match::BreakableWalls>();
    world.Step();
    ASSERT_TRUE(server_client::ServerEventApplier::Targets().makeWallsBreakable);
    std::vector<bool> breakableAtStart;
    // Notes the state of the walls at the moment the game-start callback runs. This shows that
    // they were made breakable before it, and not merely by the end of HandleGameStart.
    server_client::ServerEventApplier::Targets().onGameStart = [&](const server_client::GameStartedRecord&) {
        for (engine::GameObject* wall : walls) {
            breakableAtStart.push_back(wall->GetComponent<match::ConcreteWall>()->isBreakable);
        }
    };
    engine::LogCapture log;
    server_client::GameStartedRecord record;
    core::GameSessionState::localPlayerId = 1;
    record.players.push_back({});
    record.players.back().playerId = 1;
    record.players.back().role = core::PlayerRole::Prisoner;
    // Ids 1 and 0 are walls, 3 is the crate and 99 is past the end of the list. The 0 stands after
    // the bad 3 on purpose: one bad id must not stop the ones behind it.
    record.concreteInteractableIds = {1, 3, 0, 99};
    server_client::ServerEventApplier::HandleGameStart(record);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u); // a crate and an id past the list
    EXPECT_EQ(breakableAtStart, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(MaterialName(walls[0]), "ConcreteBreakable");
    EXPECT_EQ(MaterialName(walls[1]), "Map/Fence");
    // Wall 2 was not in the record, so it keeps the material it was placed with.
    EXPECT_EQ(MaterialName(walls[2]), "Map/Wall");
    // Broken and rebuilt, the wall comes back in its breakable look, not the plain one.
    Health(0, 50);
    // The damage goes through 50 before 0, and the later change to 100 is the rebuild. Each time a
    // second passes, so that the visual effect is over before the material is read.
    Health(0, 0);
    Pass(1.0);
    EXPECT_EQ(MaterialName(walls[0]), "Transparent");
    Health(0, 100);
    Pass(1.0);
    EXPECT_EQ(MaterialName(walls[0]), "ConcreteBreakable");
}

TEST_F(WorldObjectsTest, TheBombRequestListsEachBreakableObjectInRangeOncePerColliderAndNoPlainWall) {
    // The range is fixed at 5 units here, and the distances below are chosen around it.
    core::GlobalManager::gameConstants.BombExplosionRange = 5;
    StartMatch(core::PlayerRole::Prisoner);
    Box("Floor", {0.0f, -0.5f, 0.0f}, {60.0f, 1.0f, 60.0f});
    SpawnLocal({0.0f, 0.0f, 0.0f});
    const nlohmann::json wall = {{"health", {{"hiddenRole", "Guard"}}},
                                 {"concreteWall", nlohmann::json::object()}};
    const nlohmann::json vent = {{"health", {{"onNoHealth", "OnVentBroken"}}}};
    // Ids follow the order of placing, 0 to 5. The player stands at the origin, so all but the
    // vent at x 20 are within range. Of those, wall 1 is left out since it isn't breakable, and
    // the crate since it has no health.
    Place(InteractableType::ConcreteWall, wall, {3.0f, 1.0f, 0.0f});                      // 0: made breakable
    Place(InteractableType::ConcreteWall, wall, {0.0f, 1.0f, 3.0f});                      // 1: stays plain
    engine::GameObject* twice = Place(InteractableType::Vent, vent, {-3.0f, 1.0f, 0.0f}); // 2
    // A second collider on the same object. The request has one entry per collider, so id 2 is
    // expected twice in the result.
    twice->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
    Place(InteractableType::Lootable, nlohmann::json::object(), {0.0f, 1.0f, -3.0f}); // 3: no health
    Place(InteractableType::Vent, vent, {20.0f, 1.0f, 0.0f});                         // 4: out of range
    Place(InteractableType::Fence, {{"health", nlohmann::json::object()}}, {2.0f, 1.0f, 2.0f}); // 5
    auto* walls = engine::GameObject::Create("World")->AddComponent<match::BreakableWalls>();
    world.StepFrames(2);
    // Only wall 0 is named. Wall 1 is of the same kind and just as near, which shows that being
    // breakable is what counts.
    walls->MakeWallsBreakable({0});
    auto* query = core::GameServices<server_client::IBombRangeQuery>::Get();
    // The component offers itself as the bomb range service, and the code that sends the request
    // finds it there.
    ASSERT_EQ(query, walls);
    std::vector<std::int32_t> ids = query->WallsInBombRange();
    // The order in which colliders are found isn't part of what is promised, so the ids are sorted
    // before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 2, 2, 5}));
    // A destroyed wall's colliders turn to triggers; it is still in range and still listed.
    Health(0, 0);
    Pass(1.0);
    ids = query->WallsInBombRange();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 1);
}

TEST_F(WorldObjectsTest, WithoutALocalAvatarOrAfterTheWorldGoesTheBombRequestListsNothing) {
    core::GlobalManager::gameConstants.BombExplosionRange = 5;
    // The fence stands at the origin and could be listed, but no local avatar was spawned, so
    // there is no point to measure from and the list is empty.
    Place(InteractableType::Fence, {{"health", nlohmann::json::object()}});
    auto* walls = engine::GameObject::Create("World")->AddComponent<match::BreakableWalls>();
    world.Step();
    EXPECT_TRUE(walls->WallsInBombRange().empty());
    // The component must take back both things it registered, the service and the callback.
    // Otherwise a later request would reach a destroyed object.
    engine::Object::DestroyImmediate(walls->gameObject());
    EXPECT_EQ(core::GameServices<server_client::IBombRangeQuery>::Get(), nullptr);
    EXPECT_FALSE(server_client::ServerEventApplier::Targets().makeWallsBreakable);
}

// Storage boxes: what one box shows for its owner.
TEST_F(WorldObjectsTest, AStorageBoxShowsItsOwnersColourAndNameAsTheSettingsAllow) {
    engine::GameObject* object = Place(InteractableType::Storage, nlohmann::json::object(), {}, "Map/Crate");
    const auto colors = std::make_shared<core::ColorArrayAsset>();
    // Two colours, so 0 and 1 are valid skins and 7 in the last row is past the end.
    colors->colors = {engine::Color{0.0f, 1.0f, 0.0f, 1.0f}, engine::Color{0.5f, 0.0f, 0.5f, 1.0f}};
    auto* box = match::AddStorageBoxLogic(object, colors);
    world.Step();
    // The colour the box was placed with is noted first, since a box without a colour skin must
    // keep it.
    const engine::Color crate = object->GetComponent<engine::Renderer>()->material().color;
    const engine::Color yellow = match::StorageBoxLogic::kOwnNameColor;
    // Two rules meet in these rows. The name shows on the player's own box whatever the setting
    // says, and on others' boxes only when the setting allows it. The own name is in its own
    // colour, others' names in white. A skin past the list turns the box white and logs one error.
    const struct {
        bool showNames, mine;
        std::uint8_t colorSkin;
        engine::Color color;
        bool named;
        engine::Color nameColor;
        int errors;
    } rows[] = {
        {true, false, 1, colors->colors[1], true, engine::Color::white(), 0},
        {false, false, 0, colors->colors[0], false, {}, 0},
        {false, true, core::SkinId::NoSkin, crate, true, yellow, 0}, // no colour skin: as it was
        {true, true, 7, engine::Color::white(), true, yellow, 1},    // past the list
    };
    for (const auto& row : rows) {
        engine::LogCapture log;
        // One box serves all rows, so its colour and its active state are put back first. Without
        // this, the row with no colour skin would still show the colour of the row before.
        object->GetComponent<engine::Renderer>()->material().color = crate;
        object->SetActive(false);
        core::GameSessionState::gameSettings.ShowNamesOnStorages = row.showNames;
        core::SkinSet skins;
        skins.storageBoxColor = row.colorSkin;
        // Init must also switch the box on, which is why it was made inactive just above.
        box->Init("Rook", row.mine, skins);
        world.Step();
        const std::string trace = std::to_string(row.showNames) + std::to_string(row.mine) +
                                  std::to_string(static_cast<int>(row.colorSkin));
        EXPECT_TRUE(object->activeSelf()) << trace;
        EXPECT_EQ(object->GetComponent<engine::Renderer>()->material().color, row.color) << trace;
        match::WorldLabel* label = box->ownerText.Get();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->gameObject()->activeSelf(), row.named) << trace;
        if (row.named) {
            EXPECT_EQ(label->text()->text, "Rook") << trace;
            EXPECT_EQ(label->text()->color, row.nameColor) << trace;
        }
        EXPECT_EQ(log.Count(engine::LogLevel::Error), static_cast<std::size_t>(row.errors)) << trace;
        if (row.errors > 0) {
            EXPECT_TRUE(log.Contains("Missing color in array at index 7"));
        }
    }
}

TEST_F(WorldObjectsTest, AtTheMatchStartEachOtherPrisonersBoxAndTheOwnBoxAreSetUpAndTheRestHidden) {
    // Four boxes, 0 to 3, each in the map's storage list as well as among its interactables. A
    // player's role info points into the storage list by index.
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* object = Place(InteractableType::Storage, nlohmann::json::object(),
                                           {static_cast<float>(i) * 3.0f, 0.0f, 0.0f}, "Map/Crate");
        match::AddStorageBoxLogic(object, match::StorageBoxLogic::LoadColors());
        Map()->storageBoxes.emplace_back(object);
    }
    core::SkinSet green;
    green.storageBoxColor = 0;
    const auto role = [](int id, core::PlayerRole r, std::uint8_t box) {
        core::PlayerRoleInfo info;
        info.playerId = id;
        info.role = r;
        info.storageBoxIndex = box;
        return info;
    };
    // Box 2 goes to a prisoner with colour skin 0. The guard's index 3 must be ignored, so that
    // box stays hidden. Index 9 has no box and gives the single error expected below.
    Join(2, "Ada", {}, green)->SetRoleInfo(role(2, core::PlayerRole::Prisoner, 2));
    Join(3, "Bo")->SetRoleInfo(role(3, core::PlayerRole::Guard, 3));
    Join(4, "Cy")->SetRoleInfo(role(4, core::PlayerRole::Prisoner, 9)); // no such box: logged
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    // The own box comes from session state and not from a player in the list.
    core::GameSessionState::localStorageBoxIndex = 1;
    core::GameSessionState::gameSettings.ShowNamesOnStorages = false;
    world.Step();
    engine::LogCapture log;
    match::SetupStorageBoxes(*Map());
    world.Step();
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    const auto box = [&](int i) {
        return Map()->storageBoxes[static_cast<std::size_t>(i)]->GetComponent<match::StorageBoxLogic>();
    };
    // Box 0 belongs to no one and box 3 was named only by a guard, so both are hidden. Boxes 1 and
    // 2 are in use.
    EXPECT_EQ((std::vector<bool>{box(0)->gameObject()->activeSelf(), box(1)->gameObject()->activeSelf(),
                                 box(2)->gameObject()->activeSelf(), box(3)->gameObject()->activeSelf()}),
              (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(box(2)->boxRenderer->material().color, match::StorageBoxLogic::LoadColors()->colors.at(0));
    EXPECT_FALSE(box(2)->ownerText->gameObject()->activeSelf()) << "names are off";
    EXPECT_TRUE(box(1)->ownerText->gameObject()->activeSelf());
    // The own box is labelled "Yours" even though names on storages are switched off.
    EXPECT_EQ(box(1)->ownerText->text()->text, "Yours");
    EXPECT_EQ(box(1)->GetComponent<match::InteractableLogic>()->interactableRole, InteractableRole::Prisoner);
}

// Bombs: the beeps by the burnt part of the fuse, the flash with each, and the match's end.
class BombTest : public WorldObjectsTest {
protected:
    // The templates are registered before the bomb is made, since Instantiate looks the bomb up by
    // its template name.
    engine::GameObject* PlantBomb() {
        match::RegisterDynamicInteractableTemplates();
        engine::GameObject* bomb = engine::Instantiate(engine::Template{match::kBombTemplate},
                                                       {1.0f, 0.0f, 1.0f}, engine::Quaternion{});
        return bomb;
    }
    // The frames in which a clip started.
    std::vector<int> Started(const std::string& clip) {
        std::vector<int> frames;
        // Reads the world's audio log, which also holds sounds from before the call. A test that
        // needs a fresh count must clear the log first.
        for (const auto& played : world.audioLog().played()) {
            if (played.request.clip == clip) {
                frames.push_back(played.frame);
            }
        }
        return frames;
    }
};

TEST_F(BombTest, BeepsComeFasterAsTheFuseBurnsAndTheFastestOncePastIt) {
    // Gaps are counted in frames at 60 a second: 60 frames are one beep a second and 6 are ten a
    // second. With a fuse length of 0 the burnt part can't be worked out by dividing, and the beat
    // must be the fastest from the first beep on.
    const struct {
        int detonation;
        int firstGapFrames, lastGapFrames;
    } rows[] = {
        {10, 60, 6}, // a beep a second at first, ten a second at the end
        {0, 6, 6},   // no fuse length: due at once, the fastest beat from the start
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.detonation);
        // Sounds of the row before must go, or the first gap would be measured between two
        // different bombs.
        world.audioLog().ClearLog();
        core::GlobalManager::gameConstants.BombDetonationTime = row.detonation;
        StartMatch(core::PlayerRole::Guard);
        engine::GameObject* bomb = PlantBomb();
        // Runs 2 s past the 10 s fuse, so the last gap is taken when the bomb is overdue and the
        // beat can't get any faster.
        Pass(12.0);
        const std::vector<int> beeps = Started("BombBeep");
        ASSERT_GE(beeps.size(), 10u);
        EXPECT_NEAR(beeps[1] - beeps[0], row.firstGapFrames, 1);
        EXPECT_NEAR(beeps.back() - beeps[beeps.size() - 2], row.lastGapFrames, 1);
        for (std::size_t i = 2; i < beeps.size(); ++i) {
            // A gap may be one frame longer than the one before it. Beeps fall on whole frames, so
            // a steadily shrinking gap can still be rounded up now and then.
            EXPECT_LE(beeps[i] - beeps[i - 1], beeps[i - 1] - beeps[i - 2] + 1) << i;
        }
        // Removed at once, so that this bomb doesn't go on beeping into the log of the next row.
        engine::Object::DestroyImmediate(bomb);
    }
}

TEST_F(BombTest, EachBeepFlashesForATenthOfASecondAsGlowOrAsPlainColour) {
    core::GlobalManager::gameConstants.BombDetonationTime = 10;
    StartMatch(core::PlayerRole::Prisoner);
    engine::GameObject* bomb = PlantBomb();
    auto* logic = bomb->GetComponent<match::BombLogic>();
    ASSERT_NE(logic, nullptr);
    // The renderer that flashes is the one the player sees: the looks its destroy effect takes away.
    auto* destroyEffect = bomb->GetComponent<match::ParticleDestroyDelay>();
    // The destroy effect knows which object it hides. Taking the renderer from there ties the test
    // to the part the player sees.
    ASSERT_TRUE(destroyEffect != nullptr && destroyEffect->toHide);
    auto* renderer = destroyEffect->toHide->GetComponent<engine::Renderer>();
    ASSERT_NE(renderer, nullptr);
    for (const bool glow : {true, false}) {
        SCOPED_TRACE(glow);
        logic->postProcessingOn = glow;
        // Makes the next beep due at once, so the test needn't wait for the fuse's own beat.
        logic->timeToNextBeep = 0.0f;
        world.Step(kFrame); // beeps now
        if (glow) {
            EXPECT_EQ(renderer->material().GetColor(match::BombLogic::kEmissionColor), logic->beepColor);
        } else {
            EXPECT_EQ(renderer->material().color, logic->beepOnColor);
        }
        // The flash lasts 0.1 s, so it is over after 0.15 s. The beat this early in a 10 s fuse is
        // about one a second, so no new beep falls within the wait.
        Pass(0.15);
        if (glow) {
            // The glow goes to black but keeps the alpha of the beep colour. Comparing with plain
            // black would fail whenever that alpha differs.
            EXPECT_EQ(renderer->material().GetColor(match::BombLogic::kEmissionColor),
                      (engine::Color{0.0f, 0.0f, 0.0f, logic->beepColor.a}));
        } else {
            EXPECT_EQ(renderer->material().color, logic->beepOffColor);
        }
    }
}

TEST_F(BombTest, ABombStandingWhenTheMatchEndsGoesOffAtOnceAndStaysForTheServerToRemove) {
    core::GlobalManager::gameConstants.BombDetonationTime = 10;
    StartMatch(core::PlayerRole::Prisoner);
    engine::GameObject* bomb = PlantBomb();
    Pass(2.0);
    // Noted before the match ends, to show below that not one more beep follows.
    const std::size_t beeps = Started("BombBeep").size();
    core::GameSessionState::matchStarted = false;
    // A single frame after the match flag drops, the explosion has played and the bomb logic has
    // removed itself. With the logic gone, neither a second explosion nor another beep can come,
    // while the object stays active.
    world.Step(kFrame);
    EXPECT_EQ(Started("BombExplosion").size(), 1u);
    EXPECT_EQ(bomb->GetComponent<match::BombLogic>(), nullptr);
    Pass(3.0);
    EXPECT_TRUE(bomb->activeSelf());
    EXPECT_EQ(Started("BombExplosion").size(), 1u);
    EXPECT_EQ(Started("BombBeep").size(), beeps);
}

// Sound detectors and their meters.
class SoundMeterTest : public WorldObjectsTest {
protected:
    void SetUp() override {
        WorldObjectsTest::SetUp();
        // The local role must be Guard before a detector is placed, since placing it decides by
        // that role whether it gets a number and a meter. The manager that hands out the numbers
        // is made before the detectors for the same reason.
        StartMatch(core::PlayerRole::Guard);
        meters = match::AddSoundMeterManager(engine::GameObject::Create("Managers"),
                                             engine::GameObject::Create("Hud"));
        match::RegisterDynamicInteractableTemplates();
        world.Step();
    }
    engine::GameObject* PlaceDetector() {
        return engine::Instantiate(engine::Template{match::kSoundDetectorTemplate}, {0.0f, 0.0f, 0.0f},
                                   engine::Quaternion{});
    }
    // Someone stands on the detector for `seconds`.
    void StandOn(match::SoundDetectorItemLogic* detector, double seconds) {
        // No body is placed. Setting the stay counter to its full value before each step looks to
        // the detector like a body that is still inside. Once a test stops doing so, the counter
        // runs out and the detector counts as left.
        for (double t = 0; t < seconds; t += kFrame) {
            detector->reporter->stayCounter = match::TriggerStayReporter::kStaySteps;
            world.Step(kFrame);
        }
    }
    // Meters are looked up by detector number, starting at 1. at() throws if that number has no
    // meter.
    float Level(int number) { return meters->soundMeterUIs.at(number)->meterLevel; }
    match::SoundMeterManager* meters = nullptr;
};

TEST_F(SoundMeterTest, EachGuardsDetectorGetsTheNextNumberAndAMeterOthersSeeNoNumber) {
    engine::GameObject* first = PlaceDetector();
    engine::GameObject* second = PlaceDetector();
    world.Step();
    ASSERT_EQ(meters->soundMeterUIs.size(), 2u);
    for (const auto& [object, number] : {std::pair{first, 1}, std::pair{second, 2}}) {
        auto* detector = object->GetComponent<match::SoundDetectorItemLogic>();
        ASSERT_NE(detector, nullptr);
        // Numbers follow the order of placing, and the detector's own label, its meter and its key
        // in the manager must agree on them.
        EXPECT_EQ(detector->detectorIndex, number);
        EXPECT_TRUE(detector->indexText->gameObject()->activeSelf());
        EXPECT_EQ(detector->indexText->text()->text, std::to_string(number));
        EXPECT_EQ(meters->soundMeterUIs.at(number)->indexText->text, std::to_string(number));
        EXPECT_EQ(meters->soundMeterUIs.at(number)->gameObject()->parent(), meters->soundMeterUIParent.Get());
    }
    // A removed detector's number is not given again.
    engine::Object::DestroyImmediate(first);
    // From here on the local player is a prisoner. The detector appears in the world but has no
    // logic, no new meter and a hidden label.
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    engine::GameObject* prisoners = PlaceDetector();
    world.Step();
    EXPECT_EQ(prisoners->GetComponent<match::SoundDetectorItemLogic>(), nullptr);
    // The true lets the search find inactive children too. The label is expected to be hidden, so
    // it would be missed otherwise.
    EXPECT_FALSE(prisoners->GetComponentInChildren<match::WorldLabel>(true)->gameObject()->activeSelf());
    EXPECT_EQ(meters->soundMeterUIs.size(), 2u);
    core::GameSessionState::localRole = core::PlayerRole::Guard;
    EXPECT_EQ(PlaceDetector()->GetComponent<match::SoundDetectorItemLogic>()->detectorIndex, 3);
}

TEST_F(SoundMeterTest, TheMeterRisesWhileSomeoneStandsOnTheDetectorAndFallsOnceTheyLeave) {
    auto* detector = PlaceDetector()->GetComponent<match::SoundDetectorItemLogic>();
    world.Step();
    engine::LogCapture log;
    StandOn(detector, 0.5);
    // The level climbs towards 1 without reaching it. The second half second must add to the first
    // and still leave the level below full.
    const float half = Level(1);
    EXPECT_GT(half, 0.2f);
    StandOn(detector, 0.5);
    EXPECT_GT(Level(1), half);
    EXPECT_LT(Level(1), 1.0f);
    EXPECT_TRUE(log.Contains("reigster for index 1"));
    const float top = Level(1);
    // Nobody refreshes the stay counter during this half second, so the detector releases its
    // meter and the level falls. Within 5 s more it is close to zero.
    Pass(0.5);
    EXPECT_LT(Level(1), top);
    EXPECT_TRUE(log.Contains("unreigster for index 1"));
    Pass(5.0);
    EXPECT_LT(Level(1), 0.01f);
    // The meter's fill follows its level (no jitter here).
    meters->soundMeterUIs.at(1)->jitterAmount = 0.0f;
    StandOn(detector, 2.0);
    // The image is compared with a wide tolerance of 0.1, because it follows the level and need
    // not equal it on the same frame.
    Pass(0.05);
    EXPECT_NEAR(meters->soundMeterUIs.at(1)->fillImage->fillAmount, Level(1), 0.1f);
}

TEST_F(SoundMeterTest, TwoBodiesKeepTheMeterUpUntilBothLeftAndAStrayReleaseIsLogged) {
    PlaceDetector();
    world.Step();
    // Two registrations stand for two bodies on the same detector. The manager counts them, so one
    // release leaves a count of 1 and the meter goes on rising.
    meters->RegisterDetection(1);
    meters->RegisterDetection(1);
    Pass(0.5);
    meters->UnregisterDetection(1);
    const float one = Level(1);
    Pass(0.5);
    EXPECT_GT(Level(1), one) << "one body still inside";
    meters->UnregisterDetection(1);
    const float none = Level(1);
    Pass(0.5);
    EXPECT_LT(Level(1), none);
    engine::LogCapture log;
    // The count is already 0, so this release belongs to no body. It is logged as an error and the
    // count must not drop below zero.
    meters->UnregisterDetection(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "There is something really wrong with the sound meter registeration!!"));
    // Had the count gone to -1, this registration would only bring it back to 0 and the meter
    // would stay down.
    meters->RegisterDetection(1);
    const float low = Level(1);
    Pass(0.5);
    EXPECT_GT(Level(1), low) << "the stray release held nothing down";
}

TEST_F(SoundMeterTest, ADetectorRemovedWhileSomeoneStandsOnItLetsItsMeterFall) {
    engine::GameObject* object = PlaceDetector();
    auto* detector = object->GetComponent<match::SoundDetectorItemLogic>();
    world.Step();
    // The detector is registered with the meter when it is destroyed, and no one is left to report
    // the body leaving. It has to release the meter itself as it goes, or the level would stay up
    // for good.
    StandOn(detector, 1.0);
    const float up = Level(1);
    ASSERT_GT(up, 0.3f);
    engine::Object::Destroy(object);
    Pass(1.0);
    EXPECT_LT(Level(1), up * 0.5f);
    // The falling level alone could have other causes. The count at 0 shows that the registration
    // was really given back.
    EXPECT_EQ(meters->playerStandingOnSoundDetector.at(1), 0);
}

TEST_F(SoundMeterTest, OnlyAGuardsMetersMoveAndOnlyWhileTheMatchRuns) {
    PlaceDetector();
    world.Step();
    // Registered straight with the manager, so there is always something that could raise the
    // level. It must still be 0 in both rows: first for a guard without a running match, then for
    // a prisoner in a running one.
    meters->RegisterDetection(1);
    for (const auto& [started, role] :
         {std::pair{false, core::PlayerRole::Guard}, std::pair{true, core::PlayerRole::Prisoner}}) {
        core::GameSessionState::matchStarted = started;
        core::GameSessionState::localRole = role;
        Pass(0.5);
        EXPECT_EQ(Level(1), 0.0f);
    }
}

// The map file's sliding doors and teleport arrows, and the shipped first map.
TEST(WorldLayoutTest, SlidingDoorsAndTeleportArrowsAreReadAndBadOnesLeftOut) {
    test_support::HeadlessWorld world;
    engine::LogCapture log;
    // Each list holds a good entry followed by a bad one. The second door has neither a yaw nor a
    // trigger size, and the second arrow names a height level that doesn't exist. Each bad entry
    // costs one error and is dropped, while the good one beside it is kept.
    const match::MapLayout layout = match::MapLayoutReader::Parse("test.json", R"({
        "map": 1,
        "slidingDoors": [
            {"position": [1, 2, 3], "yaw": 90, "triggerSize": [4, 2, 4], "doorSize": [2, 2, 0.2], "material": "Map/Door"},
            {"position": [1, 2, 3], "doorSize": [2, 2, 0.2], "material": "Map/Door"}
        ],
        "teleportArrows": [
            {"center": [5, 1, 5], "size": [1, 1, 1], "material": "Map/Lamp",
             "destination": {"position": [-5, 0, -5]}, "heightLevel": "Underground"},
            {"center": [5, 1, 5], "size": [1, 1, 1], "material": "Map/Lamp",
             "destination": {"position": [-5, 0, -5]}, "heightLevel": "Attic"}
        ]})");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    ASSERT_EQ(layout.slidingDoors.size(), 1u);
    EXPECT_FLOAT_EQ(layout.slidingDoors[0].pose.yaw, 90.0f);
    EXPECT_FLOAT_EQ(layout.slidingDoors[0].triggerSize.x, 4.0f);
    ASSERT_EQ(layout.teleportArrows.size(), 1u);
    EXPECT_EQ(layout.teleportArrows[0].heightLevel, core::HeightLevel::Underground);
    EXPECT_FLOAT_EQ(layout.teleportArrows[0].destination.position.x, -5.0f);
}

TEST(WorldLayoutTest, TheFirstMapHoldsOneOfEachWorldObjectAndItsSlidingDoorOpensForAPlayer) {
    test_support::HeadlessWorld world;
    core::GameSessionState::ResetToDefaults();
    match::RegisterMapScenes();
    engine::LogCapture log;
    engine::SceneManager::LoadSceneAsync("Map1", true);
    // The scene loads asynchronously, so a few frames must pass before its map can be asked for.
    world.StepFrames(4);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    match::MapReferences* map = match::MapReferences::Instance();
    ASSERT_NE(map, nullptr);
    int vents = 0, dirt = 0, walls = 0, boxes = 0, healthOnly = 0;
    for (const auto& object : map->interactables) {
        ASSERT_TRUE(object);
        // Each comparison adds 0 or 1, so the counters hold how many interactables carry each
        // component. One object may count for more than one.
        vents += object->GetComponent<match::VentLogic>() != nullptr;
        dirt += object->GetComponent<match::DirtBlockVisuals>() != nullptr;
        walls += object->GetComponent<match::ConcreteWall>() != nullptr;
        boxes += object->GetComponent<match::StorageBoxLogic>() != nullptr;
        const auto type = object->GetComponent<match::InteractableLogic>()->interactableType;
        healthOnly +=
            type == InteractableType::Fence && object->GetComponent<match::InteractableHealthVisuals>();
    }
    EXPECT_GE(vents, 1);
    EXPECT_GE(dirt, 1);
    EXPECT_GE(walls, 1);
    // The storage boxes are listed twice in the map, among the interactables and in their own
    // list. The two counts must agree, or some box would be without its logic.
    EXPECT_EQ(boxes, static_cast<int>(map->storageBoxes.size()));
    EXPECT_GE(healthOnly, 1);
    ASSERT_NE(engine::GameObject::Find("TeleportArrow 0"), nullptr);
    auto* arrow = engine::GameObject::Find("TeleportArrow 0")->GetComponent<match::TeleportArrowLogic>();
    ASSERT_TRUE(arrow && arrow->destination);
    engine::GameObject* sliding = engine::GameObject::Find("SlidingDoor 0");
    ASSERT_NE(sliding, nullptr);
    auto* door = sliding->GetComponent<match::AutomaticDoorLogic>();
    ASSERT_TRUE(door && door->door && door->settings && door->reporter);
    // Noted before any body is near, as the closed place from which the movement is measured.
    const engine::Vector3 shut = door->door->transform()->localPosition();
    // Before the match anything inside counts: a body in front of it opens it the shipped way.
    engine::GameObject* body = engine::GameObject::Create("Body");
    body->transform()->SetPosition(sliding->transform()->position());
    body->AddComponent<engine::BoxCollider>();
    // Kinematic, so the body stays where it was put and doesn't fall out of the trigger during the
    // second that follows.
    body->AddComponent<engine::Rigidbody>()->isKinematic = true;
    world.StepFor(1.0);
    // Only the distance is compared, so the check holds whichever way the door faces. It must
    // equal the distance between the open and the closed position in the settings.
    EXPECT_NEAR((door->door->transform()->localPosition() - shut).magnitude(),
                (door->settings->openPosition - door->settings->closedPosition).magnitude(), 1e-3f);
}

// Against the test game server on the shipped first map.
class WorldObjectsFlowTest : public match_tests::ScriptedMatchFixture {
protected:
    void StartMatch() {
        server_client::ClientRequestsSender::StartGame();
        // The start is a request to the server, so the test steps the world until the answer has
        // set the flag, then lets the opening seconds of the match pass.
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
        world.StepFor(6.5);
    }
    // The ids used in these tests are indexes into the shipped map's interactables list, the same
    // numbers the server uses in its messages.
    engine::GameObject* Interactable(int id) {
        return match::MapReferences::Entry(match::MapReferences::Instance()->interactables, id,
                                           "interactables");
    }
};

TEST_F(WorldObjectsFlowTest, TheMatchStartsWithItsWallsBreakableAndAPrisonerBreaksAVentAndDigsThroughDirt) {
    OpenScriptedLobby();
    engine::GameObject* wall = Interactable(30);
    ASSERT_TRUE(wall && wall->GetComponent<match::ConcreteWall>());
    // Checked before the match, so that the later check shows the change came from the game start
    // and not from the map file.
    EXPECT_FALSE(wall->GetComponent<match::ConcreteWall>()->isBreakable);
    StartMatch();
    ASSERT_EQ(core::GameSessionState::localRole, core::PlayerRole::Prisoner);
    for (int id : {30, 31, 32, 33}) {
        auto* concrete = Interactable(id)->GetComponent<match::ConcreteWall>();
        EXPECT_TRUE(concrete->isBreakable) << id;
        EXPECT_EQ(Interactable(id)->GetComponent<engine::Renderer>()->materials().at(0).name,
                  "ConcreteBreakable");
    }
    engine::GameObject* vent = Interactable(21);
    auto* arrow = vent->GetComponent<match::VentLogic>()->downArrowToEnable.Get();
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->activeSelf());
    // The request goes to the server, and the vent only changes when the answer is back. That is
    // why the test waits for the result here and doesn't step a fixed number of frames.
    server_client::ClientRequestsSender::Interact(21, InteractableType::Vent, 0);
    ASSERT_TRUE(StepUntil([&] { return !vent->activeSelf(); }));
    EXPECT_TRUE(arrow->activeSelf());

    engine::GameObject* dirt = Interactable(24);
    auto* health = dirt->GetComponent<match::InteractableHealthVisuals>();
    // Each dig takes 25 health, and the cracks show what is missing: 75 left gives 0.25. The
    // fourth dig, after the loop, brings it to 0 and hands the block to the guards.
    for (const auto& [value, cracks] : {std::pair{75, 0.25f}, {50, 0.5f}, {25, 0.75f}}) {
        server_client::ClientRequestsSender::Interact(24, InteractableType::Digable, 0);
        // Waiting for each value before the next request keeps the digs apart, so each crack
        // amount is seen on its own.
        ASSERT_TRUE(StepUntil([&] { return health->currentHealth == value; })) << value;
        EXPECT_NEAR(dirt->GetComponent<engine::Renderer>()->material().GetFloat(
                        match::DirtBlockVisuals::kCracksAmount),
                    cracks, 1e-5f);
    }
    server_client::ClientRequestsSender::Interact(24, InteractableType::Digable, 0);
    ASSERT_TRUE(StepUntil([&] { return health->currentHealth == 0; }));
    EXPECT_EQ(dirt->GetComponent<match::InteractableLogic>()->interactableRole, InteractableRole::Guard);
}

TEST_F(WorldObjectsFlowTest, ABombUsedBesideABreakableWallNamesThatWallAndNoWallOutOfRange) {
    OpenScriptedLobby();
    StartMatch();
    match::PlayerReferences* local = match::PlayerReferences::LocalPlayer();
    ASSERT_NE(local, nullptr);
    // Beside wall 31 (at x -10 on the far side of the yard); walls 30 and 32 stand 20 units off.
    local->transform()->SetPosition({-10.0f, 0.0f, 53.5f});
    world.StepFrames(2);
    // One bomb, item 6, goes straight into slot 0, and the request then names that slot.
    core::GameSessionState::localInventory.SetSlot(core::ItemStack(6, 1), 0);
    server_client::UseItemRequestSender::SendUseItem(0);
    constexpr std::uint8_t kUseItem = 28;
    ASSERT_TRUE(StepUntil([&] { return server->CountReceived(kUseItem) == 1; }));
    // The payload is the slot, 0, followed by the ids of the walls in range, here 31 alone.
    // Comparing all the bytes also shows that no further id was added.
    EXPECT_EQ(server->ReceivedPayloads(kUseItem).back(),
              test_support::ByteBuilder().U8(0).Packed(31).Bytes());
}

TEST_F(WorldObjectsFlowTest, AServerBombBeepsUntilItGoesWithItsEffectAndTheWallItBrokeShowsDestroyed) {
    OpenScriptedLobby();
    StartMatch();
    auto* manager = match::DynamicInteractablesManager::Instance();
    ASSERT_NE(manager, nullptr);
    using test_support::ByteBuilder;
    // Message 27 adds an interactable with its id, kind and position. It is sent raw, so no player
    // has to plant the bomb.
    ASSERT_TRUE(
        server->SendRaw(ByteBuilder().Message(27, ByteBuilder().Packed(950).U8(9).Vec3(-10, 0, 53)).Bytes()));
    ASSERT_TRUE(StepUntil([&] { return manager->FindDynamicInteractable(950) != nullptr; }));
    // A handle and not a pointer, because the object is destroyed later in the test. The handle
    // then tests false, where a raw pointer would dangle.
    engine::Handle<engine::GameObject> bomb(manager->FindDynamicInteractable(950)->gameObject());
    ASSERT_NE(bomb->GetComponent<match::BombLogic>(), nullptr);
    world.StepFor(2.0);
    const auto beeps = [&] {
        return std::count_if(world.audioLog().played().begin(), world.audioLog().played().end(),
                             [](const auto& played) { return played.request.clip == "BombBeep"; });
    };
    // At the start the beat is about one a second, so 2 s must bring at least two.
    EXPECT_GE(beeps(), 2);
    engine::GameObject* wall = Interactable(31);
    // Both messages travel in one send: 28 takes the bomb 950 away, and 21 sets the health of wall
    // 31 to 0.
    ASSERT_TRUE(server->SendRaw(ByteBuilder()
                                    .Message(28, ByteBuilder().Packed(950).Bool(true))
                                    .Message(21, ByteBuilder().Packed(31).Packed(0))
                                    .Bytes()));
    // The manager forgets the id before the object itself is gone. The object lives on for its
    // destroy effect, and the last check waits for that to finish.
    ASSERT_TRUE(StepUntil([&] { return manager->FindDynamicInteractable(950) == nullptr; }));
    world.StepFor(1.0);
    EXPECT_EQ(wall->GetComponent<engine::Renderer>()->materials().at(0).name, "Transparent");
    // The broken wall keeps its collider but as a trigger, so players can walk through the gap.
    EXPECT_TRUE(wall->GetComponent<engine::BoxCollider>()->isTrigger());
    ASSERT_TRUE(StepUntil([&] { return !bomb; })) << "the destroy effect removes the bomb";
}

// The test game server's answers to placed items.
TEST(UseItemAnswersTest, ABombIsPlacedAtTheLastSampleAndGoesWithItsWallsAfterTheFuseOtherItemsAsTheirKind) {
    // The 0.5 scales the waiting times: the 5 s fuse is asked for as 2500 ms.
    const auto answers = test_support::UseItemAnswers::FromDataDir(test_support::DataDir(), 0.5);
    core::ItemCollection inventory(core::PlayerInventory::InventorySlots);
    inventory.SetSlot(core::ItemStack(6, 1), 0);  // bomb
    inventory.SetSlot(core::ItemStack(42, 1), 1); // sound detector
    inventory.SetSlot(core::ItemStack(25, 1), 2); // trap
    inventory.SetSlot(core::ItemStack(27, 1), 3); // flash: not these answers'
    // Where the last movement sample put the player.
    test_support::LastMovementSample sample;
    // The request itself carries no position. The items are placed where this sample put the
    // player, which is why the same coordinates appear in the expected messages below.
    sample.Record(test_support::ByteBuilder().Movement(4.0f, 0.5f, -2.0f, 90.0f, 0, 0, false).Bytes());
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<int> delays;
    std::vector<std::function<void()>> posted;
    // Sends one payload and collects what the answers do with it. The sent list starts afresh with
    // each call, but the delays and the posted actions pile up, so the last check can tell how
    // many were posted in the whole test.
    const auto use = [&](test_support::ByteBuilder payload) {
        sent.clear();
        return answers->OnUseItem(
            payload.Bytes(), sample.Position(), inventory,
            [&](const std::vector<std::uint8_t>& bytes) { sent.push_back(bytes); },
            [&](int delayMs, std::function<void()> action) {
                delays.push_back(delayMs);
                posted.push_back(std::move(action));
            },
            [](const std::string&) {});
    };
    using test_support::ByteBuilder;
    const auto added = [](int id, InteractableType kind) {
        return ByteBuilder()
            .Message(27, ByteBuilder().Packed(id).U8(static_cast<std::uint8_t>(kind)).Vec3(4.0f, 0.5f, -2.0f))
            .Bytes();
    };
    // Slot 0 with the walls 30 and 300. The second id is above 255, so it would not survive being
    // cut to a single byte.
    ASSERT_TRUE(use(ByteBuilder().U8(0).Packed(30).Packed(300)));
    EXPECT_EQ(sent, (std::vector<std::vector<std::uint8_t>>{added(5000, InteractableType::Bomb)}));
    ASSERT_EQ(delays, (std::vector<int>{2500})); // the shipped 5 s fuse at half time
    sent.clear();
    // The delayed part is run by hand, so the test doesn't wait for the fuse. The bomb is removed
    // first, then each named wall is set to 0 health in the order of the request, each in a send
    // of its own.
    posted[0]();
    EXPECT_EQ(sent, (std::vector<std::vector<std::uint8_t>>{
                        ByteBuilder().Message(28, ByteBuilder().Packed(5000).Bool(true)).Bytes(),
                        ByteBuilder().Message(21, ByteBuilder().Packed(30).Packed(0)).Bytes(),
                        ByteBuilder().Message(21, ByteBuilder().Packed(300).Packed(0)).Bytes()}));
    ASSERT_TRUE(use(ByteBuilder().U8(1)));
    // Ids count up from 5000 with each placed item, so the detector gets 5001 and the trap 5002.
    EXPECT_EQ(sent, (std::vector<std::vector<std::uint8_t>>{added(5001, InteractableType::SoundDetector)}));
    ASSERT_TRUE(use(ByteBuilder().U8(2)));
    EXPECT_EQ(sent, (std::vector<std::vector<std::uint8_t>>{added(5002, InteractableType::Trap)}));
    // Each of these is refused in the same way: false is returned and nothing is sent. Slot 200
    // lies past the inventory and must be turned down before it is used as an index.
    for (const std::uint8_t slot : {3, 4, 200}) { // a flash, an empty slot, past the inventory
        EXPECT_FALSE(use(ByteBuilder().U8(slot))) << int(slot);
        EXPECT_TRUE(sent.empty()) << int(slot);
    }
    // Only the bomb asked for a delayed action. The detector and the trap stay where they are
    // placed.
    EXPECT_EQ(delays.size(), 1u);
}

} // namespace
