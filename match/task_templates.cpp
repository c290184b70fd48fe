// The four mini-games as templates: each is built in front of the overlay camera it is placed under,
// one unit away, with its tuning values.

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderer.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/hud_elements.h"
#include "match/task_minigames.h"

#include <array>
#include <string>

namespace match {
namespace {

// The position in this list is the numeric value of the task type: TaskTemplateFor indexes it with
// the enum value, and RegisterTaskTemplates pairs the same positions with the builders. Reordering
// one side alone would open the wrong game.
constexpr std::array<const char*, 4> kTemplateNames{"Tasks/DeleteFiles", "Tasks/Wires", "Tasks/Soccer",
                                                    "Tasks/Plants"};
// Seen by nothing that points: the goal behind the goalkeeper must not take the goalkeeper's drags.
constexpr int kIgnoreRaycastLayer = 2;

// Reaches just the children that exist at the time of the call, so the builders run it after their
// parts are made. A part added later keeps its own layer.
void SetLayerRecursively(engine::GameObject* object, int layer) {
    object->SetLayer(layer);
    for (engine::GameObject* child : object->children()) {
        SetLayerRecursively(child, layer);
    }
}

engine::GameObject* Part(const std::string& name, engine::GameObject* parent, engine::Vector3 at) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    object->transform()->SetLocalPosition(at);
    return object;
}

engine::Renderer* Shape(engine::GameObject* object, engine::Vector3 size, const std::string& material) {
    auto* renderer = object->AddComponent<engine::Renderer>();
    renderer->localBounds = engine::Bounds{engine::Vector3::zero(), size};
    renderer->SetMaterial(material);
    return renderer;
}

engine::BoxCollider* Box(engine::GameObject* object, engine::Vector3 size) {
    auto* box = object->AddComponent<engine::BoxCollider>();
    box->size = size;
    return box;
}

// Made without a parent: StartTask names the overlay camera's object as the parent when it
// instantiates the template, and the z of 1 is a local offset.
engine::GameObject* Root(const std::string& name) {
    engine::GameObject* root = engine::GameObject::Create(name);
    root->transform()->SetLocalPosition({0.0f, 0.0f, 1.0f});
    return root;
}

engine::GameObject* BuildWires() {
    engine::GameObject* root = Root("WiresTask");
    auto* logic = root->AddComponent<WiresTaskLogic>();
    // The board lies 0.05 behind the bases and targets and has no collider, so it cannot take a
    // drag or drop meant for them.
    Shape(Part("Board", root, {0.0f, 0.0f, 0.05f}), {0.9f, 0.8f, 0.01f}, "Tasks/Board");
    for (int i = 0; i < 4; ++i) {
        // Rows are 0.18 apart and centred on zero: i = 0 to 3 gives y = 0.27, 0.09, -0.09 and
        // -0.27, inside the board's half height of 0.4.
        const float y = 0.27f - 0.18f * static_cast<float>(i);
        engine::GameObject* baseObject = Part("WireBase " + std::to_string(i), root, {-0.35f, y, 0.0f});
        Shape(baseObject, {0.08f, 0.08f, 0.02f}, logic->basesMaterials[static_cast<std::size_t>(i)]);
        Box(baseObject, {0.08f, 0.08f, 0.02f});
        auto* base = baseObject->AddComponent<WireTaskBase>();
        engine::GameObject* wire = Part("Wire", baseObject, {0.0f, 0.0f, 0.0f});
        // The wire's shape is 1 x 2 x 1 before scaling, so this scale leaves a stub of 0.02 x 0.04
        // x 0.02. The wire gets no collider, so it cannot come between the pointer and a target
        // during a drag.
        wire->transform()->SetLocalScale({0.02f, 0.02f, 0.02f});
        Shape(wire, {1.0f, 2.0f, 1.0f}, logic->wiresMaterials[static_cast<std::size_t>(i)]);
        base->wire = engine::Handle<engine::GameObject>(wire);
        base->wiresTask = engine::Handle<WiresTaskLogic>(logic);
        logic->bases[static_cast<std::size_t>(i)] = engine::Handle<WireTaskBase>(base);

        // A target starts in the same row and with the same material as base i. The builder leaves
        // colorIndex at its default of 0 on both sides.
        engine::GameObject* targetObject = Part("WireTarget " + std::to_string(i), root, {0.35f, y, 0.0f});
        Shape(targetObject, {0.08f, 0.08f, 0.02f}, logic->basesMaterials[static_cast<std::size_t>(i)]);
        Box(targetObject, {0.08f, 0.08f, 0.02f});
        auto* target = targetObject->AddComponent<WireTaskTarget>();
        target->wiresTask = engine::Handle<WiresTaskLogic>(logic);
        logic->targets[static_cast<std::size_t>(i)] = engine::Handle<WireTaskTarget>(target);
    }
    SetLayerRecursively(root, kTaskLayer);
    return root;
}

engine::GameObject* BuildPlants() {
    engine::GameObject* root = Root("PlantsTask");
    // The pointer handlers are on the root, while the game's one collider is on the child
    // "Surface". Presses therefore depend on the event passing from the object hit up to its
    // parent.
    auto* logic = root->AddComponent<PlantsTaskLogic>();
    // These three values repeat the defaults in the class and are written over them, so changing
    // the class defaults alone has no effect on this template.
    logic->timeToFill = 3.0f;
    logic->xWateringPositionMult = 0.3f;
    logic->xWateringPositionRange = 0.25f;
    // The whole view takes the pointer: watering is a press anywhere.
    Box(Part("Surface", root, {0.0f, 0.0f, 0.1f}), {1.6f, 1.2f, 0.01f});
    engine::Renderer* plant =
        Shape(Part("Plant", root, {0.0f, -0.15f, 0.0f}), {0.2f, 0.3f, 0.2f}, "Tasks/PlantPot");
    // Replaces the single material that Shape set. The list order is the slot order: pot first,
    // leaves second.
    plant->SetMaterials({"Tasks/PlantPot", "Tasks/PlantLeaves"});
    logic->plantsRenderer = engine::Handle<engine::Renderer>(plant);
    engine::GameObject* emitter = Part("Watering", root, {0.0f, 0.3f, 0.0f});
    auto* particles = emitter->AddComponent<engine::ParticleSystem>();
    // Otherwise the water would start as soon as the game appears, before the player presses.
    particles->playOnAwake = false;
    logic->wateringPST = engine::Handle<engine::GameObject>(emitter);
    logic->wateringPS = engine::Handle<engine::ParticleSystem>(particles);
    SetLayerRecursively(root, kTaskLayer);
    return root;
}

engine::GameObject* BuildSoccer() {
    engine::GameObject* root = Root("SoccerTask");
    auto* logic = root->AddComponent<SoccerTaskLogic>();
    logic->maxX = 0.12f;
    logic->movementSpeed = 2.5f;
    logic->minTime = 1.0f;
    logic->maxTime = 2.5f;
    logic->ballSpeed = 1.5f;
    Shape(Part("Pitch", root, {0.0f, -0.08f, 0.1f}), {0.8f, 0.01f, 1.0f}, "Tasks/Pitch");
    engine::GameObject* kicker = Part("Enemy", root, {0.0f, 0.05f, 0.6f});
    Shape(kicker, {0.06f, 0.12f, 0.04f}, "Tasks/Kicker");
    logic->enemyT = engine::Handle<engine::GameObject>(kicker);

    // The ball starts at z = 0.5, just in front of the kicker at 0.6. The goalkeeper stands at
    // -0.3 and the gate at -0.4, so a ball coming towards the camera reaches the goalkeeper's
    // depth after 0.8 units and the gate's after 0.9.
    engine::GameObject* ball = Part("Ball", root, {0.0f, -0.015f, 0.5f});
    Shape(ball, {0.05f, 0.05f, 0.05f}, "Tasks/Ball");
    auto* sphere = ball->AddComponent<engine::SphereCollider>();
    sphere->radius = 0.025f;
    // As a trigger the ball passes through what it meets and reports the overlap to
    // SoccerTaskBall::OnTriggerEnter instead of bouncing off.
    sphere->SetIsTrigger(true);
    auto* body = ball->AddComponent<engine::Rigidbody>();
    // Without gravity the ball keeps its height while it waits at the kicker's feet and while it
    // flies.
    body->useGravity = false;
    ball->AddComponent<SoccerTaskBall>()->soccerTaskLogic = engine::Handle<SoccerTaskLogic>(logic);
    engine::GameObject* trail = Part("Trail", ball, {0.0f, 0.0f, 0.03f});
    Shape(trail, {0.02f, 0.02f, 0.08f}, "Tasks/Ball");
    logic->ballT = engine::Handle<engine::GameObject>(ball);
    logic->ballRB = engine::Handle<engine::Rigidbody>(body);
    logic->ballTrail = engine::Handle<engine::GameObject>(trail);

    engine::GameObject* keeper = Part("Goalkeeper", root, {0.0f, 0.0f, -0.3f});
    auto* player = keeper->AddComponent<SoccerTaskPlayer>();
    player->maxX = 0.1f;
    player->sensitivity = 0.1f;
    // The drag handlers are on the parent and the collider on this child, so moving the parent
    // carries shape and collider along together.
    engine::GameObject* keeperBox = Part("PlayerCollider", keeper, {0.0f, 0.0f, 0.0f});
    Shape(keeperBox, {0.08f, 0.1f, 0.03f}, "Tasks/Goalkeeper");
    Box(keeperBox, {0.08f, 0.1f, 0.03f});
    // Must run before the gate is created. Placed at the end, as in the other builders, it would
    // overwrite the gate's own layer.
    SetLayerRecursively(root, kTaskLayer);

    engine::GameObject* gate = Part("GateCollider", root, {0.0f, 0.0f, -0.4f});
    // The gate has a collider but no shape, so it is not drawn. At 0.6 x 0.3 it is far larger than
    // the goalkeeper's 0.08 x 0.1 and lies behind it.
    Box(gate, {0.6f, 0.3f, 0.03f});
    gate->SetLayer(kIgnoreRaycastLayer);
    return root;
}

engine::GameObject* BuildDeleteFiles() {
    engine::GameObject* root = Root("DeleteFilesTask");
    auto* logic = root->AddComponent<DeleteFilesTaskLogic>();
    engine::GameObject* screen = engine::GameObject::Create("Screen", root);
    engine::RectOf(screen)->Stretch();
    // Over the match's own canvas, where the task window sits.
    screen->AddComponent<engine::Canvas>()->sortOrder = 15;
    logic->canvas = engine::Handle<engine::GameObject>(screen);
    engine::GameObject* desktop = AnchoredElement("Desktop", screen, {0.15f, 0.15f}, {0.85f, 0.8f});
    auto* desktopImage = desktop->AddComponent<engine::Image>();
    desktopImage->color = engine::Color{0.1f, 0.25f, 0.45f, 1.0f};
    // Only the folders and the trash can should take the pointer, not the desktop behind them.
    desktopImage->raycastTarget = false;

    engine::GameObject* places = AnchoredElement("FolderPositions", desktop, {0.0f, 0.0f}, {1.0f, 1.0f});
    constexpr std::array<engine::Vector2, 6> kPlaces{engine::Vector2{0.12f, 0.8f},
                                                     {0.32f, 0.8f},
                                                     {0.52f, 0.8f},
                                                     {0.12f, 0.45f},
                                                     {0.32f, 0.45f},
                                                     {0.52f, 0.45f}};
    for (std::size_t i = 0; i < kPlaces.size(); ++i) {
        // Equal minimum and maximum anchors make a place a point, given as a fraction of the
        // desktop: place 3 is at 12% of its width and 45% of its height. There are six places for
        // four folders, so at least two stay free when a folder takes one place.
        AnchoredElement("Place " + std::to_string(i), places, kPlaces[i], kPlaces[i]);
    }
    logic->folderPositionsParent = engine::Handle<engine::GameObject>(places);
    for (int i = 0; i < 4; ++i) {
        // The folders are stacked on the desktop's centre here; the builder gives them no place.
        // Their anchors meet in a point, so the size delta below is their full size.
        engine::GameObject* folder =
            AnchoredElement("Folder " + std::to_string(i), desktop, {0.5f, 0.5f}, {0.5f, 0.5f});
        engine::RectOf(folder)->SetSizeDelta({56.0f, 48.0f});
        auto* image = folder->AddComponent<engine::Image>();
        image->sprite = "Tasks/Folder";
        auto* ui = folder->AddComponent<DeleteFilesTaskFolderUI>();
        ui->image = engine::Handle<engine::Image>(image);
        logic->folders.emplace_back(folder);
    }
    engine::GameObject* trash = AnchoredElement("TrashCan", desktop, {0.8f, 0.1f}, {0.95f, 0.4f});
    auto* trashImage = trash->AddComponent<engine::Image>();
    trashImage->sprite = "Tasks/TrashCan";
    // Anchors from -0.05 to 1.05 let the outline stick out by 5% of the can's size on each side.
    // It ignores the pointer so that it does not cover the can, and it starts hidden.
    engine::GameObject* outline = AnchoredElement("Outline", trash, {-0.05f, -0.05f}, {1.05f, 1.05f});
    auto* outlineImage = outline->AddComponent<engine::Image>();
    outlineImage->color = engine::Color{1.0f, 1.0f, 0.3f, 0.5f};
    outlineImage->raycastTarget = false;
    outline->SetActive(false);
    auto* can = trash->AddComponent<DeleteFilesTaskTrashCanUI>();
    can->taskLogic = engine::Handle<DeleteFilesTaskLogic>(logic);
    can->outline = engine::Handle<engine::GameObject>(outline);
    SetLayerRecursively(root, kTaskLayer);
    return root;
}

} // namespace

// Can be called repeatedly: the four names are registered together, so finding the first stands
// for them all. Only the builder functions are stored; no object is made here.
void RegisterTaskTemplates() {
    if (engine::TemplateRegistry::Has(kTemplateNames[0])) {
        return;
    }
    engine::TemplateRegistry::Register(kTemplateNames[0], [] { return BuildDeleteFiles(); });
    engine::TemplateRegistry::Register(kTemplateNames[1], [] { return BuildWires(); });
    engine::TemplateRegistry::Register(kTemplateNames[2], [] { return BuildSoccer(); });
    engine::TemplateRegistry::Register(kTemplateNames[3], [] { return BuildPlants(); });
}

// Registers first, so callers need no setup call of their own. Value 2 gives "Tasks/Soccer"; a
// value outside 0 to 3 gives an empty template, and a negative one counts as outside because the
// cast turns it into a huge index.
engine::Template TaskTemplateFor(core::TaskType type) {
    RegisterTaskTemplates();
    const auto index = static_cast<std::size_t>(type);
    return index < kTemplateNames.size() ? engine::Template{kTemplateNames[index]} : engine::Template{};
}

} // namespace match
