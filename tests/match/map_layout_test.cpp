/*
 * Tests the reader that turns a map's JSON into a MapLayout and the lookup of entries by the
 * server's indices. The shipped maps must load without an error, and broken input must cost no
 * more than the entry it concerns. The rule behind most checks is that an index is an identity: a
 * bad entry becomes an empty optional in its place, so later entries keep their numbers. Errors
 * are read back through a log capture, which has to exist before the call it watches.
 */
#include "match/map_layout.h"

#include "engine/base/log.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using match::MapLayout;
using match::MapLayoutReader;

// Reads the shipped file as raw JSON so that a test can damage chosen entries before parsing. A
// file that cannot be opened gives empty text, on which the JSON parser throws, so the test fails
// at once.
nlohmann::json ReadMapJson(int map) {
    std::ifstream in(test_support::DataDir() + "/maps/Map" + std::to_string(map) + ".json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

TEST(MapLayoutTest, TheThreeMapsLoadWithoutErrorsAndHoldWhatTheServerAddresses) {
    test_support::HeadlessWorld world;
    // Holds what differs between the maps: the number of vehicle spawn points and whether there is
    // a maze. The other expectations apply to all three.
    struct Case {
        core::MapId map;
        std::size_t vehicleSpawnPoints;
        bool maze;
    };
    for (const Case& c : {Case{core::MapId::Map1, 3, false}, Case{core::MapId::Map2, 2, true},
                          Case{core::MapId::Map3, 3, false}}) {
        SCOPED_TRACE(core::ToString(c.map));
        engine::LogCapture log;
        const MapLayout layout = MapLayoutReader::Load(c.map);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
        EXPECT_EQ(layout.map, c.map);
        EXPECT_FALSE(layout.lobbyGeometry.empty());
        EXPECT_FALSE(layout.geometry.empty());
        EXPECT_FALSE(layout.dayAllowedAreas.empty());
        EXPECT_FALSE(layout.nightAllowedAreas.empty());
        EXPECT_FALSE(layout.floors.empty());
        // The match script plays up to eight players: each needs a start of either role and a box.
        EXPECT_GE(layout.prisonerStarts.size(), 8u);
        EXPECT_GE(layout.guardStarts.size(), 8u);
        EXPECT_GE(layout.storageBoxes.size(), 8u);
        EXPECT_EQ(layout.dropPoints.size(), 3u);
        EXPECT_EQ(layout.escapeVehicleSpawnPoints.size(), c.vehicleSpawnPoints);
        EXPECT_EQ(layout.maze.has_value(), c.maze);
        EXPECT_TRUE(layout.solitaryInside && layout.solitaryOutside);
        bool concreteWall = false;
        // An interactable's id must equal its position in the list. Asserting that every entry is
        // present also makes it safe to dereference them through the storage box indices further
        // down.
        for (std::size_t i = 0; i < layout.interactables.size(); ++i) {
            ASSERT_TRUE(layout.interactables[i]);
            EXPECT_EQ(layout.interactables[i]->id, static_cast<int>(i));
            concreteWall =
                concreteWall || layout.interactables[i]->type == core::InteractableType::ConcreteWall;
        }
        EXPECT_TRUE(concreteWall);
        for (const auto& box : layout.storageBoxes) {
            ASSERT_TRUE(box);
            EXPECT_EQ(layout.interactables[static_cast<std::size_t>(*box)]->type,
                      core::InteractableType::Storage);
        }
        for (const auto& door : layout.cellDoors) {
            ASSERT_TRUE(door);
        }
        EXPECT_FALSE(layout.tasks.empty());
        EXPECT_LT(layout.overheadCamera.min.x, layout.overheadCamera.max.x);
    }
}

// Damages six entries of a good map, each in a different way, and expects exactly six errors. One
// fault feeds another: storageBoxes[3] points at interactable 16, which was itself dropped for its
// wrong id, so the box becomes a hole too.
TEST(MapLayoutTest, EachBadEntryLogsOneLineAndLeavesAHoleWhileTheOtherIndicesStay) {
    nlohmann::json map = ReadMapJson(1);
    map["interactables"][16]["id"] = 7;                 // not its index
    map["interactables"][19]["type"] = "Trampoline";    // no such kind
    map["storageBoxes"][3] = 16;                        // names the hole left above
    map["prisonerStarts"][4]["position"] = {1.0, 2.0};  // two numbers
    map["byRole"][0]["role"] = "Warden";                // no such role
    // Map1 has no maze of its own, so this adds one that lacks a required field. It is dropped
    // whole, and the layout reports no maze.
    map["maze"] = {{"origin", {0, 0, 0}}, {"rows", 3}}; // no columns
    const std::size_t interactables = map["interactables"].size();

    engine::LogCapture log;
    // The path serves to name the file in the messages; the content comes from the text passed
    // with it.
    const MapLayout layout = MapLayoutReader::Parse("maps/Broken.json", map.dump());

    const auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 6u);
    for (const char* entry : {"interactables[16]", "interactables[19]", "storageBoxes[3]",
                              "prisonerStarts[4]", "byRole[0]", "maze"}) {
        bool found = false;
        for (const auto& line : errors) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // "starts with" test. The reason after "skipped: " is left open, and so is the order
            // of the lines.
            found =
                found ||
                line.rfind(std::string("Map file maps/Broken.json: entry ") + entry + " skipped: ", 0) == 0;
        }
        EXPECT_TRUE(found) << entry;
    }
    ASSERT_EQ(layout.interactables.size(), interactables);
    // Loot containers, which no other list names.
    ASSERT_EQ(map["interactables"][17]["type"], "Lootable");
    // The holes keep the list at its full length: 16 and 19 are empty, while their neighbours 17
    // and 20 are still found under their own ids.
    EXPECT_FALSE(layout.interactables[16]);
    EXPECT_FALSE(layout.interactables[19]);
    ASSERT_TRUE(layout.interactables[17]);
    EXPECT_EQ(layout.interactables[17]->id, 17);
    ASSERT_TRUE(layout.interactables[20]);
    EXPECT_EQ(layout.interactables[20]->id, 20);
    ASSERT_EQ(layout.storageBoxes.size(), 8u);
    EXPECT_FALSE(layout.storageBoxes[3]);
    ASSERT_TRUE(layout.storageBoxes[4]);
    EXPECT_EQ(*layout.storageBoxes[4], map["storageBoxes"][4].get<int>());
    ASSERT_EQ(layout.prisonerStarts.size(), 8u);
    EXPECT_FALSE(layout.prisonerStarts[4]);
    EXPECT_TRUE(layout.prisonerStarts[5]);
    EXPECT_EQ(layout.byRole.size(), 1u);
    EXPECT_FALSE(layout.maze);
    // What the file got right still loads.
    EXPECT_EQ(layout.map, core::MapId::Map1);
    EXPECT_FALSE(layout.geometry.empty());
    EXPECT_EQ(layout.dropPoints.size(), 3u);
}

TEST(MapLayoutTest, AFileThatIsNoObjectLogsOnceAndGivesAnEmptyLayout) {
    // The first text does not parse at all; the second is valid JSON but an array. Both must give
    // the same single line and an empty layout, with no exception reaching the caller.
    for (const char* text : {"{ not json", "[1, 2]"}) {
        engine::LogCapture log;
        const MapLayout layout = MapLayoutReader::Parse("maps/Map9.json", text);
        EXPECT_EQ(log.Texts(engine::LogLevel::Error),
                  std::vector<std::string>{"Map file maps/Map9.json is not a JSON object"});
        EXPECT_TRUE(layout.interactables.empty());
        EXPECT_TRUE(layout.geometry.empty());
    }
}

TEST(MapLayoutTest, AnIndexFromTheServerOutsideTheListOrOnAHoleIsLoggedAndGivesNothing) {
    // Three slots with a hole in the middle. Index 2 returns a pointer to the value 6 and logs
    // nothing.
    match::IndexList<int> list{4, std::nullopt, 6};
    engine::LogCapture log;
    ASSERT_NE(match::IndexedEntry(list, 2, "storageBoxes"), nullptr);
    EXPECT_EQ(*match::IndexedEntry(list, 2, "storageBoxes"), 6);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    // The three ways to miss: 1 is the hole, 3 is one past the end and -1 is below the start. Each
    // returns null and adds one error, which makes the count of 3.
    for (int index : {1, 3, -1}) {
        EXPECT_EQ(match::IndexedEntry(list, index, "storageBoxes"), nullptr);
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
    EXPECT_TRUE(log.Contains("No entry 3 in storageBoxes (3 entries); the message about it is dropped"));
}

} // namespace
