/*
 * Checks how scenes load, queue, replace each other and unload over several frames. Scenes are
 * registered as functions that build their objects when the load completes, and Recorder
 * components write each lifecycle callback to a shared journal. The tests start an operation, step
 * the world and then compare the journal, the list of loaded scenes and the active scene. The
 * journal is cleared before the part under test, so earlier callbacks don't show up in the
 * comparison.
 */
#include "engine/base/log.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "tests/engine/world/recorder.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using engine::GameObject;
using engine::SceneManager;
using ::testing::ElementsAre;
using Journal = std::vector<std::string>;

class SceneManagerTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        for (const char* name : {"Menu", "Game", "Map"}) {
            // Registering builds nothing; the function runs during a load. It then adds one root,
            // such as "MenuRoot", whose Recorder writes entries such as "Menu.Awake".
            SceneManager::RegisterScene(name, [this, name](engine::Scene) {
                GameObject* root = GameObject::Create(std::string(name) + "Root");
                root->AddComponent<engine_test::Recorder>(&journal, name, false);
            });
        }
    }
    // Names the scenes in the order the manager lists them and marks those still loading, so one
    // comparison covers both order and state.
    std::vector<std::string> LoadedNames() {
        std::vector<std::string> out;
        for (const engine::Scene& s : SceneManager::GetLoadedScenes()) {
            out.push_back(s.name() + (s.isLoaded() ? "" : "(loading)"));
        }
        return out;
    }
    Journal journal;
};

TEST_F(SceneManagerTest, LoadsCompleteAfterSeveralFramesAndAreListedWhileLoading) {
    engine::AsyncOperation menu = SceneManager::LoadSceneAsync("Menu", false);
    int completions = 0;
    // A failed completion adds 100, so the final value of 1 proves a single call and a success at
    // once.
    menu.AddCompletedListener(
        [&](const engine::AsyncOperation& op) { completions += op.succeeded() ? 1 : 100; });
    EXPECT_FALSE(menu.isDone());
    EXPECT_THAT(LoadedNames(), ElementsAre("Menu(loading)"));
    world.Step();
    EXPECT_FALSE(menu.isDone()) << "still loading after one frame";
    EXPECT_GT(menu.progress(), 0.0f);
    // The scene's objects don't exist while it loads, although the scene is already listed.
    EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
    world.Step();
    ASSERT_TRUE(menu.isDone());
    EXPECT_EQ(completions, 1);
    EXPECT_THAT(LoadedNames(), ElementsAre("Menu"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu");
    // The roots are awake, enabled and started by the time the step that completes the load
    // returns.
    EXPECT_THAT(journal, ElementsAre("Menu.Awake", "Menu.OnEnable", "Menu.Start"));

    // Additive loads queue one after another and keep the active scene.
    engine::AsyncOperation game = SceneManager::LoadSceneAsync("Game", true);
    engine::AsyncOperation map = SceneManager::LoadSceneAsync("Map", true);
    // The list follows the order of the requests, and both scenes appear before a frame has run.
    EXPECT_THAT(LoadedNames(), ElementsAre("Menu", "Game(loading)", "Map(loading)"));
    // The limit of 10 frames turns a load that hangs into a failed check instead of an endless
    // loop.
    EXPECT_TRUE(world.StepUntil([&] { return map.isDone(); }, 10));
    EXPECT_TRUE(game.succeeded() && map.succeeded());
    EXPECT_THAT(LoadedNames(), ElementsAre("Menu", "Game", "Map"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu");
    EXPECT_EQ(GameObject::Find("MapRoot")->scene(), SceneManager::GetSceneByName("Map"));

    // New objects go to the active scene.
    ASSERT_TRUE(SceneManager::SetActiveScene(SceneManager::GetSceneByName("Game")));
    EXPECT_EQ(GameObject::Create("Spawned")->scene().name(), "Game");

    // Unload destroys the scene's objects with their callbacks.
    journal.clear();
    engine::AsyncOperation unload = SceneManager::UnloadSceneAsync("Game");
    world.Step();
    EXPECT_FALSE(unload.isDone());
    EXPECT_TRUE(world.StepUntil([&] { return unload.isDone(); }, 10));
    // "Spawned" is in this scene as well but has no Recorder, so the journal holds the entries of
    // GameRoot alone.
    EXPECT_THAT(journal, ElementsAre("Game.OnDisable", "Game.OnDestroy"));
    EXPECT_THAT(LoadedNames(), ElementsAre("Menu", "Map"));
    EXPECT_FALSE(SceneManager::GetSceneByName("Game").IsValid());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu") << "the active scene falls back to a loaded one";
}

TEST_F(SceneManagerTest, SingleLoadReplacesScenesButNotThePersistentOne) {
    SceneManager::LoadSceneAsync("Menu", false);
    // Two frames are what the first test shows a load to take.
    world.StepFrames(2);
    GameObject* keeper = GameObject::Create("Keeper");
    // The call below is made on a child on purpose: the check is that its parent moves along with
    // it.
    GameObject* child = GameObject::Create("KeeperChild", keeper);
    GameObject::DontDestroyOnLoad(child); // moves the whole root
    EXPECT_EQ(keeper->scene(), SceneManager::PersistentScene());
    EXPECT_EQ(SceneManager::PersistentScene().name(), "DontDestroyOnLoad");

    journal.clear();
    engine::AsyncOperation game = SceneManager::LoadSceneAsync("Game", false);
    world.StepFrames(2);
    ASSERT_TRUE(game.succeeded());
    // The old scene is torn down completely before the first object of the new one wakes, so the
    // two never overlap.
    EXPECT_THAT(journal,
                ElementsAre("Menu.OnDisable", "Menu.OnDestroy", "Game.Awake", "Game.OnEnable", "Game.Start"));
    EXPECT_THAT(LoadedNames(), ElementsAre("Game")) << "the persistent scene is not listed";
    EXPECT_EQ(GameObject::Find("Keeper"), keeper);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
}

// Destroy callbacks during an unload destroy other roots of the scene at once and make new roots in
// it: every root gets its callbacks once, the new ones go with the scene, and nothing freed is
// touched again (the sanitizer run checks).
TEST_F(SceneManagerTest, UnloadSurvivesCallbacksThatDestroyAndCreateRoots) {
    struct Hook : engine::Component {
        std::function<void()> onDestroy;
        void OnDestroy() override {
            if (onDestroy) {
                // The function is moved to a local first, so it stays alive until it returns even
                // if the component that held it is destroyed meanwhile.
                auto f = std::move(onDestroy);
                f();
            }
        }
    };
    SceneManager::SetOperationFrames(1);
    // A handle tests false once its object is destroyed. A plain pointer would dangle and couldn't
    // be checked after the unload.
    engine::Handle<GameObject> made;
    SceneManager::RegisterScene("Busy", [&](engine::Scene) {
        std::vector<GameObject*> roots;
        for (const char* name : {"A", "B", "C", "D"}) {
            roots.push_back(GameObject::Create(name));
            roots.back()->AddComponent<engine_test::Recorder>(&journal, name, false);
        }
        GameObject* later = roots[2];
        // Going through the roots from A to D, A's callback destroys C, which the unload has yet
        // to reach, and D's callback destroys A, which it has already handled. In the opposite
        // order the two swap roles, so both situations arise either way.
        roots[0]->AddComponent<Hook>()->onDestroy = [later, &made] {
            engine::Object::DestroyImmediate(later);
            made = GameObject::Create("Made");
        };
        GameObject* earlier = roots[0];
        roots[3]->AddComponent<Hook>()->onDestroy = [earlier] { engine::Object::DestroyImmediate(earlier); };
    });
    auto load = SceneManager::LoadSceneAsync("Busy", true);
    // Waiting for isDone() keeps the test independent of how many frames an operation takes.
    ASSERT_TRUE(world.StepUntil([&] { return load.isDone(); }));
    journal.clear();
    auto unload = SceneManager::UnloadSceneAsync("Busy");
    ASSERT_TRUE(world.StepUntil([&] { return unload.isDone(); }));
    for (const char* name : {"A", "B", "C", "D"}) {
        // Exactly one: a root skipped by the unload would count 0, one destroyed twice would count
        // 2.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), std::string(name) + ".OnDestroy"), 1) << name;
    }
    EXPECT_FALSE(made) << "a root made while the scene went goes with it";
}

TEST_F(SceneManagerTest, UnknownScenesFailAndAreLogged) {
    engine::LogCapture log;
    engine::AsyncOperation load = SceneManager::LoadSceneAsync("Nowhere", true);
    // An unknown name fails at the call itself, before a step.
    EXPECT_TRUE(load.isDone());
    EXPECT_TRUE(load.failed());
    bool failedSeen = false;
    // The operation has already finished, so a listener added now has to be called at once or it
    // would wait forever.
    load.AddCompletedListener([&](const engine::AsyncOperation& op) { failedSeen = op.failed(); });
    EXPECT_TRUE(failedSeen);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't load scene Nowhere: no such scene"));
    // "Menu" is registered by SetUp() but not loaded, and that is enough for an unload to fail.
    EXPECT_TRUE(SceneManager::UnloadSceneAsync("Menu").failed());
    // The failed load must leave no entry behind, not even one marked as loading.
    EXPECT_TRUE(SceneManager::GetLoadedScenes().empty());
}

} // namespace
