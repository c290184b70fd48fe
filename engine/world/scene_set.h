#pragma once

#include "engine/base/async_operation.h"
#include "engine/base/event.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class Scene;

// Builds the objects of a scene by name. It runs inside a build scope: every object it creates goes
// to the scene being loaded, and no Awake runs before it returns.
using SceneBuilder = std::function<void(Scene scene)>;

// Builds the object tree of a template and returns its root. Runs inside a build scope.
using TemplateBuilder = std::function<GameObject*()>;

struct SceneData {
    std::uint32_t id = 0;
    std::string name;
    bool loaded = false;
    bool unloading = false;
    std::vector<GameObject*> roots;
};

// The books of one world's scenes: the scene and template builders, the loaded list (loading scenes
// included), the persistent and the active scene, the queue of pending operations and the
// loaded/unloaded events. It builds and destroys nothing: the world takes each operation when it is
// due and runs it.
class SceneSet {
public:
    struct Operation {
        bool load;
        std::string name;
        bool additive;
        std::uint32_t sceneId;
        int framesLeft;
        AsyncOperation operation;
    };

    SceneSet();

    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Null when no scene of that name is registered.
    const SceneBuilder* FindSceneBuilder(std::string_view name) const;
    void RegisterTemplate(std::string name, TemplateBuilder builder);
    bool HasTemplate(std::string_view name) const;
    const TemplateBuilder* FindTemplate(std::string_view name) const;

    // A listed scene or the persistent one; null otherwise.
    SceneData* Find(std::uint32_t id);
    // A listed scene only.
    SceneData* FindListed(std::uint32_t id);
    const std::vector<std::unique_ptr<SceneData>>& loadedScenes() const { return scenes_; }
    SceneData& persistent() { return persistent_; }
    std::uint32_t persistentSceneId() const { return persistent_.id; }
    std::uint32_t activeSceneId() const { return activeScene_; }
    // The scene must be listed, loaded and not unloading; false otherwise.
    bool SetActiveScene(std::uint32_t id);
    // The active scene, made up ("Untitled") when there is none.
    SceneData& EnsureActiveScene();
    // Marks a built scene loaded. Single mode makes it active; additive only when no other scene is.
    void MarkLoaded(SceneData& scene, bool additive);
    // Drops a listed scene; the active one passes to the first loaded scene left. False when the scene
    // is not listed.
    bool Remove(std::uint32_t id);

    // Lists a new loading scene and queues its load; an unknown name fails at once (logged).
    AsyncOperation RequestLoad(std::string_view name, bool additive);
    // Queues the unload of the first listed scene of that name not unloading yet; fails at once
    // (logged) when there is none.
    AsyncOperation RequestUnload(std::string_view name);
    // Frames an operation takes from request to completion (at least 1).
    void SetOperationFrames(int frames) { operationFrames_ = frames < 1 ? 1 : frames; }
    // Counts a frame down on the first pending operation and hands it over, out of the queue, once it
    // is due; operations asked for meanwhile queue behind it.
    std::optional<Operation> Advance();

    Event<Scene>& sceneLoaded() { return sceneLoaded_; }
    Event<Scene>& sceneUnloaded() { return sceneUnloaded_; }

private:
    SceneData persistent_;
    std::vector<std::unique_ptr<SceneData>> scenes_;
    std::uint32_t activeScene_ = 0;
    std::uint32_t lastSceneId_;
    std::map<std::string, SceneBuilder, std::less<>> sceneBuilders_;
    std::map<std::string, TemplateBuilder, std::less<>> templates_;
    std::deque<Operation> operations_;
    int operationFrames_ = 2;
    Event<Scene> sceneLoaded_;
    Event<Scene> sceneUnloaded_;
};

} // namespace engine
