/*
 * Builds the map's lights and decorations from layout entries, then moves, recolours or switches
 * them frame by frame. The placing functions create an object, add the matching component and fill
 * in its public fields, which the component reads when it runs. An optional member that is absent
 * takes a default, while one of the wrong type throws and is caught per entry, so one bad entry
 * does not stop the others. Components keep the scene objects they act on in handles and test them
 * before use, so those already destroyed are skipped.
 */
#include "match/scenery_animation.h"

#include "core/game_session_state.h"
#include "core/game_settings.h"
#include "engine/animation/animator.h"
#include "engine/base/hsv.h"
#include "engine/base/log.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/platform/time.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/map_layout.h"
#include "match/map_objects.h"

#include <stdexcept>
#include <string>

#include <cmath>

namespace match {

engine::GameObject* LoopingMovingObjectsPooled::Parent() const {
    return childsParentOverride ? childsParentOverride.Get() : gameObject();
}

void LoopingMovingObjectsPooled::Start() {
    engine::GameObject* parent = Parent();
    if (useChildrenInstead) {
        // Adopted children keep the positions they have; amount, lineRadius and the templates play
        // no part, and children added later are not picked up.
        for (engine::GameObject* child : parent->children()) {
            pool_.emplace_back(child);
        }
        return;
    }
    // Must come before the pick below: with no templates, size() - 1 would wrap to the largest
    // size_t and the index would run past the list.
    if (templatesToUse.empty()) {
        return;
    }
    std::uniform_int_distribution<std::size_t> pick(0, templatesToUse.size() - 1);
    // lineRadius is the full width of the stream: 4 spreads the objects from -2 to 2. Positions
    // are local to the parent, and the random z scatters them over the whole length from the
    // start.
    std::uniform_real_distribution<float> across(-lineRadius / 2.0f, lineRadius / 2.0f);
    std::uniform_real_distribution<float> along(0.0f, distance);
    for (int i = 0; i < amount; ++i) {
        engine::GameObject* object = engine::Instantiate(templatesToUse[pick(random_)], parent);
        if (object == nullptr) {
            continue;
        }
        object->transform()->SetLocalPosition({across(random_), 0.0f, along(random_)});
        pool_.emplace_back(object);
    }
}

void LoopingMovingObjectsPooled::Update() {
    // The step is in world space along this component's forward, whereas the wrap below measures
    // local z under the parent, so the parent has to face the same way for the two to agree.
    const engine::Vector3 step = transform()->forward() * (speed * engine::Time::deltaTime());
    for (const auto& handle : pool_) {
        engine::GameObject* object = handle.Get();
        if (object == nullptr) {
            continue;
        }
        engine::Transform* t = object->transform();
        t->SetPosition(t->position() + step);
        engine::Vector3 local = t->localPosition();
        // Subtracting the distance instead of setting zero keeps the overshoot, and with it the
        // gaps between objects: with distance 50, an object at 50.3 goes to 0.3. A distance of
        // zero or less turns the wrap off.
        if (distance > 0.0f && local.z > distance) {
            local.z -= distance;
            t->SetLocalPosition(local);
        }
    }
}

void Map1LobbyArtManager::Update() {
    const float dt = engine::Time::deltaTime();
    for (std::size_t i = 0; i < meshesToChangeTextureOffset.size() && i < textureOffsetMult.size(); ++i) {
        if (engine::Renderer* mesh = meshesToChangeTextureOffset[i].Get()) {
            // With factor 0.5 and speed 5, a frame of 0.02 s adds 0.05 to the offset.
            mesh->material().mainTextureOffset.y += textureOffsetMult[i] * speed * dt;
        }
    }
    for (const auto& wheel : wheels) {
        if (wheel) {
            wheel->transform()->Rotate({wheelsRotateSpeed * dt, 0.0f, 0.0f});
        }
    }
}

void GenericLoopAnimator::Awake() {
    // Update writes start_ plus an offset, so a later move of the object by other code is
    // overwritten on the next frame.
    start_ = transform()->localPosition();
}

void GenericLoopAnimator::Update() {
    transform()->Rotate(rotationSpeed * engine::Time::deltaTime());
    // The bob is worked out from the clock and not added up, so it cannot drift away from start_.
    // With staticMovement (0, 0.5, 0) and staticMovementSpeed 2 the object swings 0.5 either way,
    // a full cycle taking about 3.14 seconds.
    const auto phase = static_cast<float>(engine::Time::realtimeSinceStartup()) * staticMovementSpeed;
    transform()->SetLocalPosition(start_ + staticMovement * std::sin(phase));
}

void ColorChangingLoopLogic::Awake() {
    // Gathered once, so a renderer added below this object later keeps its own colour.
    for (engine::Renderer* renderer : gameObject()->GetComponentsInChildren<engine::Renderer>(true)) {
        renderers_.emplace_back(renderer);
    }
    std::mt19937 random{std::random_device{}()};
    hue_ = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    Apply();
}

void ColorChangingLoopLogic::Update() {
    hue_ += speed * engine::Time::deltaTime();
    // Hue is a fraction of the colour circle, so 1.03 carries on at 0.03. One subtraction is
    // enough while speed times the frame time stays below 1.
    if (hue_ > 1.0f) {
        hue_ -= 1.0f;
    }
    Apply();
}

void ColorChangingLoopLogic::Apply() {
    const engine::Color color = engine::HSVToRGB(hue_, 1.0f, 1.0f);
    for (const auto& renderer : renderers_) {
        if (renderer) {
            renderer->material().color = color;
        }
    }
}

void Billboard::Start() {
    StartRoutine(FaceAfterEveryFrame());
}

engine::Routine Billboard::FaceAfterEveryFrame() {
    for (;;) {
        // Waiting for the end of the frame lets that frame's camera movement finish first; an
        // earlier copy could lag behind it.
        co_await engine::EndOfFrame();
        if (engine::Camera* camera = engine::Camera::main()) {
            // Takes the camera's rotation instead of turning toward its position, so labels stay
            // parallel to the view wherever they stand.
            transform()->SetRotation(camera->transform()->rotation());
        }
    }
}

void DisableAnimatorAfterFrame::Start() {
    engine::Animator* target = animator ? animator.Get() : gameObject()->GetComponent<engine::Animator>();
    if (target != nullptr) {
        target->speed = 0.0f;
    }
}

void LightOptimize::Update() {
    if (!player_) {
        // Until a player is found the light keeps the state it has. The handle reads as empty once
        // the player is destroyed, and the search then starts again.
        player_ = engine::Handle<engine::GameObject>(engine::GameObject::FindWithTag("Player"));
        if (!player_) {
            return;
        }
    }
    engine::Light* target = light ? light.Get() : gameObject()->GetComponent<engine::Light>();
    if (target == nullptr) {
        return;
    }
    lastDistance_ = engine::Vector3::Distance(player_->transform()->position(), transform()->position());
    // At exactly lightRange neither branch runs and the light stays as it was.
    if (lightRange > lastDistance_) {
        target->SetEnabled(true);
    } else if (lightRange < lastDistance_) {
        target->SetEnabled(false);
    }
}

void EditorScreenshotsManager::Awake() {
    core::GameSessionState::gameSettings =
        core::GameSettings(0, 0, 0, 0, false, false, false, 0.0f, 0.0f, 0.0f, false);
}

void EditorScreenshotsManager::Update() {
    if (!engine::Input::GetKeyDown(engine::Key::Space) || !particles) {
        return;
    }
    if (particles->isPlaying()) {
        particles->Pause();
    } else {
        particles->Play();
    }
}

void EditorScreenshotsManager::BeforeScreenshot() {
    if (colors.empty()) {
        return;
    }
    // colorIndex_ starts at -1, so the first call picks colour 0; with three colours the calls
    // give 0, 1, 2, 0. The index moves on even when there is no renderer to colour.
    colorIndex_ = (colorIndex_ + 1) % static_cast<int>(colors.size());
    if (renderer) {
        renderer->material().color = colors[static_cast<std::size_t>(colorIndex_)];
    }
}

namespace {

engine::Vector3 VectorMember(const nlohmann::json& members, const char* key, engine::Vector3 fallback) {
    const auto it = members.find(key);
    if (it == members.end()) {
        return fallback;
    }
    // The length is tested before the elements are read, because indexing a const json array past
    // its end is undefined. A present but malformed value such as [1, 2] throws and does not fall
    // back to the default.
    if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
        !(*it)[2].is_number()) {
        throw std::runtime_error(std::string("'") + key + "' is not three numbers");
    }
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

float NumberMember(const nlohmann::json& members, const char* key, float fallback) {
    const auto it = members.find(key);
    if (it == members.end()) {
        return fallback;
    }
    if (!it->is_number()) {
        throw std::runtime_error(std::string("'") + key + "' is not a number");
    }
    return it->get<float>();
}

// A drawn box that nothing collides with.
engine::GameObject* SceneryBox(const MapBox& box, engine::GameObject* parent, const std::string& name) {
    engine::GameObject* object = CreateBoxObject(box, parent, name);
    if (auto* collider = object->GetComponent<engine::Collider>()) {
        // The collider goes before the box is returned, so callers get an object that is already
        // only drawn.
        engine::Object::DestroyImmediate(collider);
    }
    return object;
}

engine::GameObject* SceneryTemplate(const char* name, const char* material, engine::Vector3 size) {
    engine::GameObject* object = engine::GameObject::Create(name);
    object->transform()->SetLocalScale(size);
    auto* renderer = object->AddComponent<engine::Renderer>();
    renderer->localBounds = {engine::Vector3::zero(), {0.5f, 0.5f, 0.5f}};
    renderer->SetMaterial(material);
    return object;
}

void PlaceOne(const MapScenery& entry, engine::GameObject* parent, const std::string& name) {
    const nlohmann::json& m = entry.members;
    if (entry.kind == "GenericLoop") {
        auto* loop = SceneryBox(entry.box, parent, name)->AddComponent<GenericLoopAnimator>();
        loop->rotationSpeed = VectorMember(m, "rotationSpeed", {});
        loop->staticMovement = VectorMember(m, "staticMovement", {});
        loop->staticMovementSpeed = NumberMember(m, "staticMovementSpeed", 1.0f);
    } else if (entry.kind == "ColorChanging") {
        SceneryBox(entry.box, parent, name)->AddComponent<ColorChangingLoopLogic>()->speed =
            NumberMember(m, "speed", 0.1f);
    } else if (entry.kind == "Billboard") {
        SceneryBox(entry.box, parent, name)->AddComponent<Billboard>();
    } else if (entry.kind == "FrozenAnimator") {
        engine::GameObject* object = SceneryBox(entry.box, parent, name);
        auto* animator = object->AddComponent<engine::Animator>();
        const auto controller = m.find("controller");
        if (controller == m.end() || !controller->is_string()) {
            throw std::runtime_error("'controller' is missing");
        }
        animator->SetController(controller->get<std::string>());
        object->AddComponent<DisableAnimatorAfterFrame>()->animator =
            engine::Handle<engine::Animator>(animator);
    } else if (entry.kind == "Stream") {
        // The stream's line runs along its own forward; its box only places it.
        MapPose at;
        at.position = entry.box.center;
        at.yaw = entry.box.yaw;
        auto* stream = CreatePoseObject(at, parent, name)->AddComponent<LoopingMovingObjectsPooled>();
        // The fields are set after AddComponent, so this relies on Start running later, since
        // Start reads them to fill the pool. A fractional amount is cut: 10.7 gives 10.
        stream->amount = static_cast<int>(NumberMember(m, "amount", 10.0f));
        stream->speed = NumberMember(m, "speed", 1.0f);
        stream->distance = NumberMember(m, "distance", 50.0f);
        stream->lineRadius = NumberMember(m, "lineRadius", 4.0f);
        const auto templates = m.find("templates");
        if (templates == m.end() || !templates->is_array() || templates->empty()) {
            throw std::runtime_error("'templates' is not a list of names");
        }
        for (const auto& tmpl : *templates) {
            if (!tmpl.is_string()) {
                throw std::runtime_error("'templates' is not a list of names");
            }
            // The name is not looked up here; it has to be registered by the time Start
            // instantiates it, which is why PlaceScenery registers the templates first.
            stream->templatesToUse.push_back(engine::Template{tmpl.get<std::string>()});
        }
    } else {
        throw std::runtime_error("unknown kind \"" + entry.kind + "\"");
    }
}

} // namespace

void RegisterSceneryTemplates() {
    if (!engine::TemplateRegistry::Has("Scenery/Car")) {
        engine::TemplateRegistry::Register("Scenery/Car", [] {
            return SceneryTemplate("Car", "Map/Roof", {1.8f, 1.2f, 4.0f});
        });
    }
    if (!engine::TemplateRegistry::Has("Scenery/Cloud")) {
        engine::TemplateRegistry::Register("Scenery/Cloud", [] {
            return SceneryTemplate("Cloud", "Map/Wall", {6.0f, 1.5f, 3.0f});
        });
    }
}

void PlaceLights(const std::vector<MapLight>& lights, engine::GameObject* parent) {
    for (std::size_t i = 0; i < lights.size(); ++i) {
        engine::GameObject* object = engine::GameObject::Create("Light " + std::to_string(i), parent);
        object->transform()->SetPosition(lights[i].position);
        auto* light = object->AddComponent<engine::Light>();
        light->type = engine::LightType::Point;
        light->range = lights[i].range;
        light->intensity = lights[i].intensity;
        light->color = lights[i].color;
        auto* optimize = object->AddComponent<LightOptimize>();
        // The switching distance is the light's own range: a light of range 12 goes out once the
        // player is more than 12 units away.
        optimize->lightRange = lights[i].range;
        optimize->light = engine::Handle<engine::Light>(light);
    }
}

void PlaceScenery(const std::vector<MapScenery>& scenery, engine::GameObject* parent) {
    RegisterSceneryTemplates();
    for (std::size_t i = 0; i < scenery.size(); ++i) {
        const std::string name = "Scenery " + std::to_string(i) + " " + scenery[i].kind;
        try {
            PlaceOne(scenery[i], parent, name);
        } catch (const std::exception& e) {
            engine::Log::Error("Scenery " + std::to_string(i) + " left out: " + e.what());
        }
    }
}

Map1LobbyArtManager* PlaceMap1LobbyArt(const std::vector<MapScenery>& scenery, engine::GameObject* parent) {
    engine::GameObject* holder = engine::GameObject::Create("LobbyArt", parent);
    auto* art = holder->AddComponent<Map1LobbyArtManager>();
    std::vector<MapScenery> rest;
    for (std::size_t i = 0; i < scenery.size(); ++i) {
        const MapScenery& entry = scenery[i];
        const std::string name = "LobbyArt " + std::to_string(i) + " " + entry.kind;
        try {
            if (entry.kind == "ScrollingStrip") {
                // Read before the box is made: a bad factor throws with nothing created and
                // neither list touched, so strips and factors stay paired by index.
                const float factor = NumberMember(entry.members, "factor", 1.0f);
                engine::GameObject* strip = SceneryBox(entry.box, holder, name);
                art->meshesToChangeTextureOffset.emplace_back(strip->GetComponent<engine::Renderer>());
                art->textureOffsetMult.push_back(factor);
            } else if (entry.kind == "Wheel") {
                art->wheels.emplace_back(SceneryBox(entry.box, holder, name));
            } else {
                // These go through PlaceScenery below, which numbers them by their place in rest:
                // a Billboard listed after one Wheel is named "Scenery 0 Billboard".
                rest.push_back(entry);
            }
        } catch (const std::exception& e) {
            engine::Log::Error("Lobby scenery " + std::to_string(i) + " left out: " + e.what());
        }
    }
    PlaceScenery(rest, holder);
    return art;
}

} // namespace match
