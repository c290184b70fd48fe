// The guard task mini-games' own set-up on a headless world: the wires' colour orders and the
// delete-files game's places, including a template with fewer places than folders.
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/scene/template_registry.h"
#include "engine/world/game_object.h"
#include "match/task_minigames.h"
#include "match/tasks_manager.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

class TaskGamesTest : public test_support::HeadlessWorldTest {
protected:
    // Instantiates the template of the task type and steps the world once before handing out the
    // game component. The result is null when the template is missing or its root has no such
    // component, so callers assert on it. EXPECT is used here since ASSERT needs a function that
    // returns void.
    template <class Game> Game* Make(core::TaskType type) {
        engine::GameObject* root = engine::Instantiate(match::TaskTemplateFor(type));
        EXPECT_NE(root, nullptr);
        world.Step();
        return root != nullptr ? root->GetComponent<Game>() : nullptr;
    }
};

TEST_F(TaskGamesTest, WiresTakeTwoOrdersOfTheFourColoursWithTheirMaterials) {
    auto* wires = Make<match::WiresTaskLogic>(core::TaskType::Wires);
    ASSERT_NE(wires, nullptr);
    // Fresh orders each time: over a few games the first base does not keep one colour.
    std::set<int> firstColours;
    // With fair shuffles, the chance that one colour comes first in all 24 games is (1/4)^23, so
    // the check after the loop practically cannot fail by luck.
    for (int game = 0; game < 24; ++game) {
        wires->Init();
        std::set<int> bases, targets;
        for (std::size_t i = 0; i < 4; ++i) {
            const match::WireTaskBase* base = wires->bases[i].Get();
            const match::WireTaskTarget* target = wires->targets[i].Get();
            bases.insert(base->colorIndex);
            targets.insert(target->colorIndex);
            // One colour index picks from both material lists: the base and the target use
            // basesMaterials, the wire uses wiresMaterials.
            const auto colour = static_cast<std::size_t>(base->colorIndex);
            EXPECT_EQ(base->GetComponent<engine::Renderer>()->material().name, wires->basesMaterials[colour]);
            EXPECT_EQ(base->wire->GetComponent<engine::Renderer>()->material().name,
                      wires->wiresMaterials[colour]);
            EXPECT_EQ(target->GetComponent<engine::Renderer>()->material().name,
                      wires->basesMaterials[static_cast<std::size_t>(target->colorIndex)]);
        }
        // Four draws that fill the set {0, 1, 2, 3} must each be different, so this proves an
        // order without repeats.
        EXPECT_EQ(bases, (std::set<int>{0, 1, 2, 3}));
        EXPECT_EQ(targets, (std::set<int>{0, 1, 2, 3}));
        firstColours.insert(wires->bases[0]->colorIndex);
    }
    EXPECT_GT(firstColours.size(), 1u);
}

TEST_F(TaskGamesTest, FoldersTakeDistinctPlacesAndShareThemWhenThereAreTooFew) {
    for (int keptPlaces : {6, 4, 2}) {
        SCOPED_TRACE(keptPlaces);
        auto* files = Make<match::DeleteFilesTaskLogic>(core::TaskType::DeleteFiles);
        ASSERT_NE(files, nullptr);
        engine::GameObject* places = files->folderPositionsParent.Get();
        // DestroyImmediate is needed because the loop reads childCount again on each pass. A
        // removal that waited for the end of the frame would leave the count unchanged and the
        // loop would not end.
        while (static_cast<int>(places->childCount()) > keptPlaces) {
            engine::Object::DestroyImmediate(places->GetChild(places->childCount() - 1));
        }
        engine::LogCapture log;
        files->Init();
        std::vector<engine::Vector3> spots;
        for (std::size_t i = 0; i < places->childCount(); ++i) {
            // The places are noted after Init, then each folder is matched to one by exact
            // position. The index found stands for the place, so two folders on one place add a
            // single entry to the set.
            spots.push_back(places->GetChild(i)->transform()->position());
        }
        std::set<std::size_t> used;
        for (const auto& folder : files->folders) {
            const auto at = std::find(spots.begin(), spots.end(), folder->transform()->position());
            ASSERT_NE(at, spots.end()) << "each folder stands on a place";
            used.insert(static_cast<std::size_t>(at - spots.begin()));
        }
        const bool tooFew = keptPlaces < static_cast<int>(files->folders.size());
        // The message must appear exactly when places run short, so a log line with enough places
        // fails as well.
        EXPECT_EQ(log.Contains("Delete files task has fewer places than folders: places are shared"), tooFew);
        if (!tooFew) {
            EXPECT_EQ(used.size(), files->folders.size()) << "no two folders share a place";
        }
        engine::Object::DestroyImmediate(files->gameObject());
    }
}

} // namespace
