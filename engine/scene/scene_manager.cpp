/*
 * Static scene calls that forward to the scene set of the current world, and scene handles that
 * hold nothing but an id. A handle looks its record up again on each query, so it keeps no pointer
 * that an unload could leave stale. Without a current world, queries give empty or invalid
 * results, requests come back already completed, and changes are dropped.
 */
#include "engine/scene/scene_manager.h"

#include "engine/world/game_object.h"
#include "engine/world/world.h"

namespace engine {

namespace {
// The world the static entry points of this file act on.
World* CurrentWorld() {
    return World::Current();
}
} // namespace

// ---------------------------------------------------------------- Scene

namespace {
// Id 0 is what a default Scene holds and means no scene, so it gives null without a lookup. The
// handle queries below rely on null for a missing world too.
SceneData* Data(std::uint32_t id) {
    World* w = CurrentWorld();
    return w != nullptr && id != 0 ? w->scenes().Find(id) : nullptr;
}
} // namespace

bool Scene::IsValid() const {
    return Data(id_) != nullptr;
}

// Returns a reference into the scene's record, or to a shared empty string when there is none.
// Copy the name if it must outlast the scene.
const std::string& Scene::name() const {
    static const std::string kNone;
    SceneData* d = Data(id_);
    return d != nullptr ? d->name : kNone;
}

bool Scene::isLoaded() const {
    SceneData* d = Data(id_);
    return d != nullptr && d->loaded;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    SceneData* d = Data(id_);
    // The caller gets its own copy of the list, so it can move or destroy roots while going
    // through it.
    return d != nullptr ? d->roots : std::vector<GameObject*>{};
}

std::size_t Scene::rootCount() const {
    SceneData* d = Data(id_);
    return d != nullptr ? d->roots.size() : 0;
}

// ---------------------------------------------------------------- SceneManager

void SceneManager::RegisterScene(std::string name, SceneBuilder builder) {
    if (World* w = CurrentWorld()) {
        w->scenes().RegisterScene(std::move(name), std::move(builder));
    }
}

bool SceneManager::HasScene(std::string_view name) {
    World* w = CurrentWorld();
    return w != nullptr && w->scenes().HasScene(name);
}

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name, bool additive) {
    if (World* w = CurrentWorld()) {
        return w->scenes().RequestLoad(name, additive);
    }
    // With no world there are no frames to finish the request, so the operation is completed
    // before it is returned and a caller polling it does not wait forever.
    AsyncOperation op;
    op.Complete(true);
    return op;
}

AsyncOperation SceneManager::UnloadSceneAsync(std::string_view name) {
    if (World* w = CurrentWorld()) {
        return w->scenes().RequestUnload(name);
    }
    AsyncOperation op;
    op.Complete(true);
    return op;
}

Scene SceneManager::GetSceneByName(std::string_view name) {
    if (World* w = CurrentWorld()) {
        // Names may repeat among the listed scenes; the earliest in the list wins.
        for (const auto& s : w->scenes().loadedScenes()) {
            if (s->name == name) {
                return Scene(s->id);
            }
        }
    }
    return {};
}

std::vector<Scene> SceneManager::GetLoadedScenes() {
    std::vector<Scene> out;
    if (World* w = CurrentWorld()) {
        for (const auto& s : w->scenes().loadedScenes()) {
            out.emplace_back(s->id);
        }
    }
    return out;
}

std::size_t SceneManager::sceneCount() {
    World* w = CurrentWorld();
    return w != nullptr ? w->scenes().loadedScenes().size() : 0;
}

Scene SceneManager::GetSceneAt(std::size_t index) {
    World* w = CurrentWorld();
    // With two scenes listed, indexes 0 and 1 are valid and 2 gives an invalid Scene.
    if (w == nullptr || index >= w->scenes().loadedScenes().size()) {
        return {};
    }
    return Scene(w->scenes().loadedScenes()[index]->id);
}

Scene SceneManager::GetActiveScene() {
    World* w = CurrentWorld();
    return w != nullptr ? Scene(w->scenes().activeSceneId()) : Scene();
}

bool SceneManager::SetActiveScene(Scene scene) {
    World* w = CurrentWorld();
    return w != nullptr && w->scenes().SetActiveScene(scene.id());
}

Scene SceneManager::PersistentScene() {
    World* w = CurrentWorld();
    return w != nullptr ? Scene(w->scenes().persistentSceneId()) : Scene();
}

void SceneManager::MoveGameObjectToScene(GameObject* object, Scene scene) {
    if (World* w = CurrentWorld()) {
        w->MoveToScene(object, scene.id());
    }
}

void SceneManager::SetOperationFrames(int frames) {
    if (World* w = CurrentWorld()) {
        w->scenes().SetOperationFrames(frames);
    }
}

Event<Scene>& SceneManager::sceneLoaded() {
    // Gives callers a real event to subscribe to when there is no world. Handlers added to it stay
    // on it; they are not carried over to a world made later.
    static Event<Scene> detached;
    World* w = CurrentWorld();
    return w != nullptr ? w->scenes().sceneLoaded() : detached;
}

Event<Scene>& SceneManager::sceneUnloaded() {
    static Event<Scene> detached;
    World* w = CurrentWorld();
    return w != nullptr ? w->scenes().sceneUnloaded() : detached;
}

} // namespace engine
