/*
 * Keeps the records of a world's scenes: builders by name, listed scenes, the active id and a
 * queue of pending loads and unloads. A request changes these records and queues an operation;
 * Advance later hands that operation to the caller, and MarkLoaded or Remove records the outcome.
 * A queued operation refers to its scene by id, not by pointer, so the scene has to be looked up
 * again and may be gone by then.
 */
#include "engine/world/scene_set.h"

#include "engine/base/log.h"

#include <algorithm>

namespace engine {

namespace {
constexpr std::uint32_t kPersistentSceneId = 1;
}

// Ids are handed out by pre-increment from 1, so listed scenes start at 2 and 0 stays free to mean
// no active scene.
SceneSet::SceneSet() : lastSceneId_(kPersistentSceneId) {
    persistent_.id = kPersistentSceneId;
    persistent_.name = "DontDestroyOnLoad";
    persistent_.loaded = true;
}

void SceneSet::RegisterScene(std::string name, SceneBuilder builder) {
    sceneBuilders_[std::move(name)] = std::move(builder);
}

bool SceneSet::HasScene(std::string_view name) const {
    return FindSceneBuilder(name) != nullptr;
}

// The pointer leads into a map node: registering other names leaves it valid, while registering
// the same name again replaces the builder it points to.
const SceneBuilder* SceneSet::FindSceneBuilder(std::string_view name) const {
    auto it = sceneBuilders_.find(name);
    return it != sceneBuilders_.end() ? &it->second : nullptr;
}

void SceneSet::RegisterTemplate(std::string name, TemplateBuilder builder) {
    templates_[std::move(name)] = std::move(builder);
}

bool SceneSet::HasTemplate(std::string_view name) const {
    return FindTemplate(name) != nullptr;
}

const TemplateBuilder* SceneSet::FindTemplate(std::string_view name) const {
    auto it = templates_.find(name);
    return it != templates_.end() ? &it->second : nullptr;
}

SceneData* SceneSet::Find(std::uint32_t id) {
    return id == persistent_.id ? &persistent_ : FindListed(id);
}

SceneData* SceneSet::FindListed(std::uint32_t id) {
    for (auto& s : scenes_) {
        if (s->id == id) {
            return s.get();
        }
    }
    return nullptr;
}

bool SceneSet::SetActiveScene(std::uint32_t id) {
    SceneData* s = Find(id);
    if (s == nullptr || id == persistent_.id || !s->loaded || s->unloading) {
        return false;
    }
    activeScene_ = id;
    return true;
}

SceneData& SceneSet::EnsureActiveScene() {
    // Only presence in the list is checked, so an active scene that is already unloading is still
    // returned until Remove drops it.
    if (SceneData* s = FindListed(activeScene_)) {
        return *s;
    }
    auto scene = std::make_unique<SceneData>();
    scene->id = ++lastSceneId_;
    scene->name = "Untitled";
    scene->loaded = true;
    activeScene_ = scene->id;
    scenes_.push_back(std::move(scene));
    return *scenes_.back();
}

void SceneSet::MarkLoaded(SceneData& scene, bool additive) {
    scene.loaded = true;
    if (!additive || Find(activeScene_) == nullptr || activeScene_ == persistent_.id) {
        activeScene_ = scene.id;
    }
}

bool SceneSet::Remove(std::uint32_t id) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s->id == id; });
    if (it == scenes_.end()) {
        return false;
    }
    scenes_.erase(it);
    if (activeScene_ == id) {
        // Zero stays when the scenes left are all loading or unloading; the next MarkLoaded or
        // EnsureActiveScene then sets an active one.
        activeScene_ = 0;
        for (auto& s : scenes_) {
            if (s->loaded && !s->unloading) {
                activeScene_ = s->id;
                break;
            }
        }
    }
    return true;
}

AsyncOperation SceneSet::RequestLoad(std::string_view name, bool additive) {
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

AsyncOperation SceneSet::RequestUnload(std::string_view name) {
    AsyncOperation op;
    SceneData* target = nullptr;
    for (auto& s : scenes_) {
        // A scene still loading matches too. Its load was queued earlier, so Advance hands that
        // out before this unload.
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

std::optional<SceneSet::Operation> SceneSet::Advance() {
    if (operations_.empty()) {
        return std::nullopt;
    }
    Operation& front = operations_.front();
    // Only the front counts down, so operations run one after another: at 2 frames each, two
    // requests made together come due on the second and fourth call. The first call reports 1 -
    // 1/2 = 0.5 progress.
    --front.framesLeft;
    if (front.framesLeft > 0) {
        front.operation.SetProgress(1.0f - static_cast<float>(front.framesLeft) /
                                               static_cast<float>(std::max(1, operationFrames_)));
        return std::nullopt;
    }
    // Moved out before pop_front destroys the element that front refers to.
    Operation op = std::move(front);
    operations_.pop_front();
    return op;
}

} // namespace engine
