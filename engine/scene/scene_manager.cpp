#include "engine/scene/scene_manager.h"

#include "engine/base/exception_barrier.h"
#include "engine/base/log.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>

namespace engine {

namespace {
// The world the static entry points of this file act on.
World* CurrentWorld() {
    return World::Current();
}
} // namespace

// ---------------------------------------------------------------- World: scenes

SceneData* World::FindScene(std::uint32_t id) {
    if (id == persistent_.id) {
        return &persistent_;
    }
    for (auto& s : scenes_) {
        if (s->id == id) {
            return s.get();
        }
    }
    return nullptr;
}

void World::RegisterScene(std::string name, SceneBuilder builder) {
    sceneBuilders_[std::move(name)] = std::move(builder);
}

bool World::HasScene(std::string_view name) const {
    return sceneBuilders_.find(name) != sceneBuilders_.end();
}

AsyncOperation World::LoadSceneAsync(std::string_view name, bool additive) {
    AsyncOperation op;
    if (!HasScene(name)) {
        Log::Error("Couldn't load scene " + std::string(name) + ": no such scene");
        op.Complete(true);
        return op;
    }
    auto scene = std::make_unique<SceneData>();
    scene->id = ++lastSceneId_;
    scene->name = std::string(name);
    scene->loaded = false;
    operations_.push_back({true, scene->name, additive, scene->id, operationFrames_, op});
    scenes_.push_back(std::move(scene));
    return op;
}

AsyncOperation World::UnloadSceneAsync(std::string_view name) {
    AsyncOperation op;
    SceneData* target = nullptr;
    for (auto& s : scenes_) {
        if (s->name == name && !s->unloading) {
            target = s.get();
            break;
        }
    }
    if (target == nullptr) {
        Log::Error("Couldn't unload scene " + std::string(name) + ": it is not loaded");
        op.Complete(true);
        return op;
    }
    target->unloading = true;
    operations_.push_back({false, target->name, true, target->id, operationFrames_, op});
    return op;
}

bool World::SetActiveScene(std::uint32_t id) {
    SceneData* s = FindScene(id);
    if (s == nullptr || id == persistent_.id || !s->loaded || s->unloading) {
        return false;
    }
    activeScene_ = id;
    return true;
}

void World::DestroySceneObjects(SceneData& scene) {
    // The memory is freed once, after every root's callbacks, which keeps a large unload linear; so
    // the copied list stays valid even when a callback destroys other roots of it.
    ++finalizeDepth_;
    const std::vector<GameObject*> roots = scene.roots;
    for (GameObject* root : roots) {
        DestroyImmediate(root);
    }
    if (--finalizeDepth_ == 0) {
        FreeDeferred();
    }
}

void World::RemoveScene(std::uint32_t id) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s->id == id; });
    if (it == scenes_.end()) {
        return;
    }
    std::string name = (*it)->name;
    DestroySceneObjects(**it);
    // Callbacks may have added objects or scenes; find it again before dropping it.
    it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s->id == id; });
    if (it == scenes_.end()) {
        return;
    }
    DestroySceneObjects(**it); // the roots its callbacks made
    it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s->id == id; });
    if (it == scenes_.end()) {
        return;
    }
    scenes_.erase(it);
    if (activeScene_ == id) {
        activeScene_ = 0;
        for (auto& s : scenes_) {
            if (s->loaded && !s->unloading) {
                activeScene_ = s->id;
                break;
            }
        }
    }
    sceneUnloaded_.Invoke(Scene(id));
}

void World::ExecuteLoad(PendingOp& op) {
    SceneData* scene = FindScene(op.sceneId);
    if (scene == nullptr) {
        op.operation.Complete(true);
        return;
    }
    if (!op.additive) {
        std::vector<std::uint32_t> others;
        for (auto& s : scenes_) {
            if (s->id != op.sceneId && s->loaded) {
                others.push_back(s->id);
            }
        }
        for (std::uint32_t id : others) {
            RemoveScene(id);
        }
        scene = FindScene(op.sceneId);
        if (scene == nullptr) {
            op.operation.Complete(true);
            return;
        }
    }
    auto builder = sceneBuilders_.find(op.name);
    bool ok = false;
    BeginBuild();
    buildTargets_.push_back(op.sceneId);
    if (builder != sceneBuilders_.end()) {
        SceneBuilder build = builder->second;
        ok = RunGuarded("scene " + op.name, [&] { build(Scene(op.sceneId)); });
    }
    buildTargets_.pop_back();
    scene = FindScene(op.sceneId);
    if (scene != nullptr) {
        scene->loaded = true;
        if (!op.additive || FindScene(activeScene_) == nullptr || activeScene_ == persistent_.id) {
            activeScene_ = op.sceneId;
        }
    }
    EndBuild();
    if (scene != nullptr) {
        sceneLoaded_.Invoke(Scene(op.sceneId));
    }
    op.operation.Complete(!ok || scene == nullptr);
}

void World::ExecuteUnload(PendingOp& op) {
    if (FindScene(op.sceneId) == nullptr) {
        op.operation.Complete(true);
        return;
    }
    RemoveScene(op.sceneId);
    op.operation.Complete(false);
}

void World::AdvanceSceneOperations() {
    if (operations_.empty()) {
        return;
    }
    PendingOp& front = operations_.front();
    --front.framesLeft;
    if (front.framesLeft > 0) {
        front.operation.SetProgress(1.0f - static_cast<float>(front.framesLeft) /
                                               static_cast<float>(std::max(1, operationFrames_)));
        return;
    }
    PendingOp op = std::move(front);
    operations_.pop_front();
    // Operations asked for from here on queue behind; this one runs to its end.
    if (op.load) {
        ExecuteLoad(op);
    } else {
        ExecuteUnload(op);
    }
}

// ---------------------------------------------------------------- Scene

namespace {
SceneData* Data(std::uint32_t id) {
    World* w = CurrentWorld();
    return w != nullptr && id != 0 ? w->FindScene(id) : nullptr;
}
} // namespace

bool Scene::IsValid() const {
    return Data(id_) != nullptr;
}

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
    return d != nullptr ? d->roots : std::vector<GameObject*>{};
}

std::size_t Scene::rootCount() const {
    SceneData* d = Data(id_);
    return d != nullptr ? d->roots.size() : 0;
}

// ---------------------------------------------------------------- SceneManager

void SceneManager::RegisterScene(std::string name, SceneBuilder builder) {
    if (World* w = CurrentWorld()) {
        w->RegisterScene(std::move(name), std::move(builder));
    }
}

bool SceneManager::HasScene(std::string_view name) {
    World* w = CurrentWorld();
    return w != nullptr && w->HasScene(name);
}

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name, bool additive) {
    if (World* w = CurrentWorld()) {
        return w->LoadSceneAsync(name, additive);
    }
    AsyncOperation op;
    op.Complete(true);
    return op;
}

AsyncOperation SceneManager::UnloadSceneAsync(std::string_view name) {
    if (World* w = CurrentWorld()) {
        return w->UnloadSceneAsync(name);
    }
    AsyncOperation op;
    op.Complete(true);
    return op;
}

Scene SceneManager::GetSceneByName(std::string_view name) {
    if (World* w = CurrentWorld()) {
        for (const auto& s : w->loadedScenes()) {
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
        for (const auto& s : w->loadedScenes()) {
            out.emplace_back(s->id);
        }
    }
    return out;
}

std::size_t SceneManager::sceneCount() {
    World* w = CurrentWorld();
    return w != nullptr ? w->loadedScenes().size() : 0;
}

Scene SceneManager::GetSceneAt(std::size_t index) {
    World* w = CurrentWorld();
    if (w == nullptr || index >= w->loadedScenes().size()) {
        return {};
    }
    return Scene(w->loadedScenes()[index]->id);
}

Scene SceneManager::GetActiveScene() {
    World* w = CurrentWorld();
    return w != nullptr ? Scene(w->activeSceneId()) : Scene();
}

bool SceneManager::SetActiveScene(Scene scene) {
    World* w = CurrentWorld();
    return w != nullptr && w->SetActiveScene(scene.id());
}

Scene SceneManager::PersistentScene() {
    World* w = CurrentWorld();
    return w != nullptr ? Scene(w->persistentSceneId()) : Scene();
}

void SceneManager::MoveGameObjectToScene(GameObject* object, Scene scene) {
    if (World* w = CurrentWorld()) {
        w->MoveToScene(object, scene.id());
    }
}

void SceneManager::SetOperationFrames(int frames) {
    if (World* w = CurrentWorld()) {
        w->SetOperationFrames(frames);
    }
}

Event<Scene>& SceneManager::sceneLoaded() {
    static Event<Scene> detached;
    World* w = CurrentWorld();
    return w != nullptr ? w->sceneLoaded() : detached;
}

Event<Scene>& SceneManager::sceneUnloaded() {
    static Event<Scene> detached;
    World* w = CurrentWorld();
    return w != nullptr ? w->sceneUnloaded() : detached;
}

} // namespace engine
