/*
 * Looks up assets by name, first in the catalogues the game ships with and then in a temporary
 * data directory with damaged ones. The data directory is shared by the whole process, so the
 * second test points it elsewhere before making its Catalogue and puts it back at the end.
 */
#include "engine/assets/catalogue.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using engine::Catalogue;

class CatalogueTest : public test_support::HeadlessWorldTest {};

TEST_F(CatalogueTest, TheBuildCarriesTheAssetsTheGameNames) {
    Catalogue catalogue;
    // The icons are numbered from 1 without gaps. The check for number 44 at the end of the test
    // pins the upper limit, so adding an icon means changing both places.
    for (int id = 1; id <= 43; ++id) {
        EXPECT_NE(catalogue.FindSprite("ItemIcons/itemIcon." + std::to_string(id)), nullptr) << id;
    }
    for (const char* clip : {"CraftingFinished", "ButtonPress", "Drink", "CaseOpeningTik", "TrapTrigger",
                             "MainMenuMusic", "InGameAmbience"}) {
        const engine::AudioClip* found = catalogue.FindClip(clip);
        ASSERT_NE(found, nullptr) << clip;
        // A clip entry without a length loads with length 0, as the next test shows, so finding
        // the clip is not enough.
        EXPECT_GT(found->length, 0.0f) << clip;
    }
    const engine::Sprite* button = catalogue.FindSprite("UI/Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->border, (engine::SpriteBorder{12, 12, 12, 12}));
    const engine::Material* transparent = catalogue.FindMaterial("Transparent");
    ASSERT_NE(transparent, nullptr);
    EXPECT_EQ(transparent->color.a, 0.0f);
    const engine::Font* font = catalogue.FindFont("DejaVuSans");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->material, "DejaVuSans Material");
    const engine::AnimatorController* ship = catalogue.FindAnimatorController("Ship");
    ASSERT_NE(ship, nullptr);
    // The size is asserted first because the next line reads the second element.
    ASSERT_EQ(ship->clips.size(), 2u); // arrival first, departure second
    EXPECT_EQ(ship->clips[1].name, "LeaveDock");
    EXPECT_EQ(catalogue.FindSprite("ItemIcons/itemIcon.44"), nullptr);
}

TEST_F(CatalogueTest, MalformedEntriesAreSkippedAndTheRestLoads) {
    namespace fs = std::filesystem;
    fs::path dir = test_support::PrivateTempPath("catalogue_test");
    fs::create_directories(dir / "catalogues");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the catalogue reads it.
    std::ofstream(dir / "catalogues" / "AudioClips.json")
        << R"({"clips": [{"name": "A", "length": 1.5}, {"name": "B", "length": "long"}, {"length": 2},
                          3, {"name": "C", "length": -1}, {"name": "D"}]})";
    std::ofstream(dir / "catalogues" / "Sprites.json") << R"({"sprites": 5})";
    engine::Resources::SetDataDirectory(dir);
    engine::LogCapture log;
    Catalogue catalogue;
    ASSERT_NE(catalogue.FindClip("A"), nullptr);
    EXPECT_EQ(catalogue.FindClip("A")->length, 1.5f);
    EXPECT_EQ(catalogue.FindClip("B"), nullptr);
    EXPECT_EQ(catalogue.FindClip("C"), nullptr);
    ASSERT_NE(catalogue.FindClip("D"), nullptr);
    EXPECT_EQ(catalogue.FindClip("D")->length, 0.0f);
    // One error for each bad entry: the text length of B, the entry without a name, the bare
    // number 3 and the negative length of C. D is valid, with a length of 0. The count is taken
    // before the first sprite lookup, whose own error is checked below.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 4u);
    // The sprite list is a number here, not an array, so the whole catalogue counts as malformed
    // and finds nothing.
    EXPECT_EQ(catalogue.FindSprite("X"), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Catalogue catalogues/Sprites is malformed"));
    engine::Resources::SetDataDirectory(world.dataDir());
}

} // namespace
