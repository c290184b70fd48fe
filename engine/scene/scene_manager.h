#pragma once

#include "engine/base/async_operation.h"
#include "engine/base/event.h"
#include "engine/world/scene_set.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

// A light reference to a scene; reads as invalid once the scene is unloaded.
class Scene {
public:
    Scene() = default;
    explicit Scene(std::uint32_t id) : id_(id) {}

    bool IsValid() const;
    const std::string& name() const;
    // False while the scene is still loading.
    bool isLoaded() const;
    // Root objects in sibling order (destroyed ones still listed until the end of the frame).
    std::vector<GameObject*> GetRootGameObjects() const;
    std::size_t rootCount() const;
    std::uint32_t id() const { return id_; }

    friend bool operator==(const Scene&, const Scene&) = default;

private:
    std::uint32_t id_ = 0;
};

// Loads and unloads scenes by name. Operations run one after another; each completes a few frames
// after it was asked for (at the start of a frame), so callers see them still in progress. A loading
// scene is listed among the loaded scenes (isLoaded() false) from the request on. The persistent
// scene ("DontDestroyOnLoad") holds objects that survive every unload and is not listed.
class SceneManager {
public:
    static void RegisterScene(std::string name, SceneBuilder builder);
    static bool HasScene(std::string_view name);

    // Single mode (additive false) unloads every other loaded scene when the new one is built and makes
    // it active. Additive keeps the others; the new scene becomes active only if none is. An unknown
    // name fails the operation at once (logged).
    static AsyncOperation LoadSceneAsync(std::string_view name, bool additive = true);
    // Destroys the scene's objects (with their callbacks) and drops it. Fails (logged) when no scene of
    // that name is loaded or loading.
    static AsyncOperation UnloadSceneAsync(std::string_view name);

    // First loaded (or loading) scene with the name; invalid when none.
    static Scene GetSceneByName(std::string_view name);
    static std::vector<Scene> GetLoadedScenes();
    static std::size_t sceneCount();
    static Scene GetSceneAt(std::size_t index);
    static Scene GetActiveScene();
    // The scene must be loaded; returns false otherwise.
    static bool SetActiveScene(Scene scene);
    static Scene PersistentScene();
    // Moves a root object to another scene.
    static void MoveGameObjectToScene(GameObject* object, Scene scene);

    // Frames an operation takes from request to completion (at least 1; default 2).
    static void SetOperationFrames(int frames);

    static Event<Scene>& sceneLoaded();
    static Event<Scene>& sceneUnloaded();
};

} // namespace engine
