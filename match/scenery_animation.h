#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"

#include <random>
#include <vector>

namespace engine {
class Animator;
class GameObject;
class Light;
class ParticleSystem;
class Renderer;
class Transform;
struct MaterialInstance;
} // namespace engine

namespace match {

// Scenery that runs by itself, with no game state: streams of objects looping past, scrolling and
// turning lobby art, bobbing and spinning objects, colour-cycling figures, labels facing the camera,
// frozen poses and lights that switch off far from the player. Randomness here is the client's own
// (no other client needs to agree on it).

// A stream of objects (traffic, clouds) moving along the component's forward direction and jumping
// back by `distance` once past it.
class LoopingMovingObjectsPooled : public engine::Component {
public:
    std::vector<engine::Template> templatesToUse;
    bool useChildrenInstead = false;
    int amount = 10;
    float speed = 1.0f;
    float distance = 50.0f;
    float lineRadius = 4.0f;
    engine::Handle<engine::GameObject> childsParentOverride;

    void Start() override;
    void Update() override;
    const std::vector<engine::Handle<engine::GameObject>>& pool() const { return pool_; }

private:
    engine::GameObject* Parent() const;
    std::vector<engine::Handle<engine::GameObject>> pool_;
    std::mt19937 random_{std::random_device{}()};
};

// The first map's lobby: strips whose texture scrolls and wheels that turn.
class Map1LobbyArtManager : public engine::Component {
public:
    float speed = 5.0f;
    float wheelsRotateSpeed = 180.0f;
    std::vector<engine::Handle<engine::Renderer>> meshesToChangeTextureOffset;
    std::vector<float> textureOffsetMult;
    std::vector<engine::Handle<engine::GameObject>> wheels;

    // Every renderer holds its own copy of its material, so a scrolled strip moves no other mesh; a
    // mesh without a factor does not scroll.
    void Update() override;
};

// Spins about its own axes and bobs about where it was made.
class GenericLoopAnimator : public engine::Component {
public:
    engine::Vector3 rotationSpeed{};
    engine::Vector3 staticMovement{};
    float staticMovementSpeed = 1.0f;

    void Awake() override;
    void Update() override;

private:
    engine::Vector3 start_{};
};

// Cycles the colour of every renderer below it through the hues, from a random one.
class ColorChangingLoopLogic : public engine::Component {
public:
    float speed = 0.1f;

    void Awake() override;
    void Update() override;
    float hue() const { return hue_; }

private:
    void Apply();
    std::vector<engine::Handle<engine::Renderer>> renderers_;
    float hue_ = 0.0f;
};

// Faces the way the main camera looks, after every frame, so that its text reads straight.
class Billboard : public engine::Component {
public:
    void Start() override;

private:
    engine::Routine FaceAfterEveryFrame();
};

// Holds its animator on the pose of the first frame.
class DisableAnimatorAfterFrame : public engine::Component {
public:
    engine::Handle<engine::Animator> animator;

    void Start() override;
};

// Switches its light on only while the player is within `lightRange`. The map's objects exist before
// the avatar does, so it looks for the player each frame until found.
class LightOptimize : public engine::Component {
public:
    float lightRange = 20.0f;
    engine::Handle<engine::Light> light;

    void Update() override;

private:
    engine::Handle<engine::GameObject> player_;
    float lastDistance_ = 0.0f;
};

// A tool for making screenshots of scene objects outside a match: it stores an all-zero game
// settings record so that objects reading the settings work, pauses or resumes its particle effect
// on Space, and gives its renderer the next colour of its list before each screenshot (from the
// first again after the last).
class EditorScreenshotsManager : public engine::Component {
public:
    engine::Handle<engine::ParticleSystem> particles;
    engine::Handle<engine::Renderer> renderer;
    std::vector<engine::Color> colors;

    void Awake() override;
    void Update() override;
    void BeforeScreenshot();
    int colorIndex() const { return colorIndex_; }

private:
    int colorIndex_ = -1;
};

struct MapLight;
struct MapScenery;

// The layout's lights under `parent`, each switched by its distance to the player.
void PlaceLights(const std::vector<MapLight>& lights, engine::GameObject* parent);
// The layout's scenery under `parent`: a box per entry (drawn, never in the way) with its kind's
// component; an unknown kind or a bad member is logged and the entry left out.
void PlaceScenery(const std::vector<MapScenery>& scenery, engine::GameObject* parent);
// The first map's lobby art from the lobby's "ScrollingStrip" and "Wheel" entries.
Map1LobbyArtManager* PlaceMap1LobbyArt(const std::vector<MapScenery>& scenery, engine::GameObject* parent);
// The templates a stream may draw from ("Scenery/Car", "Scenery/Cloud"), registered once.
void RegisterSceneryTemplates();

} // namespace match
