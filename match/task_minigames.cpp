/*
 * Runs four small task games played with the pointer: joining wires, watering plants, stopping a
 * ball and deleting files. In each, Init prepares the board, and pointer or trigger callbacks then
 * change its state. Wires, ball and folders are small parts that report to their game's logic
 * object, while the plants game takes the pointer itself. The logic object alone decides the
 * outcome through CompleteTask, or FailTask when the ball reaches the gate. The plants, the kicker
 * and the goalkeeper also advance in Update or FixedUpdate.
 */
#include "match/task_minigames.h"

#include "core/audio_manager.h"
#include "core/settings_manager.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/time.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace match {
namespace {

void PlaySound(core::SoundEffect effect, core::AudioLayer layer = core::AudioLayer::UI) {
    if (auto* audio = core::AudioEffectsManager::Instance()) {
        audio->PlaySound(effect, layer);
    }
}

template <class T> engine::Handle<T> HandleOf(T* component) {
    return engine::Handle<T>(component);
}

// The colour indices 0..3 in the order of random keys.
std::array<int, 4> ShuffledColours(std::mt19937& random) {
    // Pairs sort by key first, so keys 0.7, 0.2, 0.9 and 0.4 for colours 0 to 3 give the order 1,
    // 3, 0, 2. Every colour appears exactly once.
    std::array<std::pair<float, int>, 4> keyed{};
    std::uniform_real_distribution<float> key(0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        keyed[static_cast<std::size_t>(i)] = {key(random), i};
    }
    std::sort(keyed.begin(), keyed.end());
    std::array<int, 4> order{};
    for (std::size_t i = 0; i < 4; ++i) {
        order[i] = keyed[i].second;
    }
    return order;
}

// The world point under the pointer at the depth of the game's own plane, through the main camera;
// the overlay camera is its child with the same projection, so both see the same point.
engine::Vector3 PointerWorldPoint(const engine::Component* part, engine::Vector2 screen) {
    engine::Camera* camera = engine::Camera::main();
    float depth = 1.0f;
    // The search starts at the part itself and ends at the nearest ancestor holding the game;
    // without one the depth stays 1.
    for (engine::GameObject* o = part->gameObject(); o != nullptr; o = o->parent()) {
        if (o->GetComponent<WiresTaskLogic>() != nullptr) {
            depth = o->transform()->localPosition().z;
            break;
        }
    }
    if (camera == nullptr) {
        return {screen.x, screen.y, depth};
    }
    return camera->ScreenToWorldPoint({screen.x, screen.y, depth});
}

} // namespace

// --- Wires ---------------------------------------------------------------------------------------

void WiresTaskLogic::Init() {
    // Each game is drawn afresh; no client needs the same order as another.
    std::mt19937 random{std::random_device{}()};
    // The two sides are shuffled independently, but each holds all four colours once, so every
    // base has exactly one matching target. Base and target take the same material list, the wire
    // its own, all by the same colour index.
    const std::array<int, 4> first = ShuffledColours(random);
    const std::array<int, 4> second = ShuffledColours(random);
    connectedWires = {false, false, false, false};
    for (std::size_t i = 0; i < 4; ++i) {
        if (WireTaskBase* base = bases[i].Get()) {
            base->colorIndex = first[i];
            base->connected = false;
            if (auto* renderer = base->GetComponent<engine::Renderer>()) {
                renderer->SetMaterial(basesMaterials[static_cast<std::size_t>(first[i])]);
            }
            if (engine::GameObject* wire = base->wire.Get()) {
                if (auto* renderer = wire->GetComponent<engine::Renderer>()) {
                    renderer->SetMaterial(wiresMaterials[static_cast<std::size_t>(first[i])]);
                }
            }
            // The resting pose has to be taken before a drag, because StretchTo overwrites
            // position, rotation and scale.
            base->RememberWire();
        }
        if (WireTaskTarget* target = targets[i].Get()) {
            target->colorIndex = second[i];
            if (auto* renderer = target->GetComponent<engine::Renderer>()) {
                renderer->SetMaterial(basesMaterials[static_cast<std::size_t>(second[i])]);
            }
        }
    }
}

void WiresTaskLogic::OnWireConnected(int colorIndex) {
    if (colorIndex < 0 || colorIndex >= 4) {
        return;
    }
    // The flags are indexed by colour, not by place, so reporting one colour twice would still
    // count as one wire. The first three connections play the sound; the last completes the task
    // instead.
    connectedWires[static_cast<std::size_t>(colorIndex)] = true;
    if (std::all_of(connectedWires.begin(), connectedWires.end(), [](bool c) { return c; })) {
        CompleteTask();
    } else {
        PlaySound(core::SoundEffect::ElectricWire);
    }
}

void WireTaskBase::RememberWire() {
    if (engine::GameObject* w = wire.Get()) {
        wireLocalPosition_ = w->transform()->localPosition();
        wireLocalRotation_ = w->transform()->localRotation();
        wireLocalScale_ = w->transform()->localScale();
    }
}

void WireTaskBase::RestoreWire() {
    if (engine::GameObject* w = wire.Get()) {
        w->transform()->SetLocalPosition(wireLocalPosition_);
        w->transform()->SetLocalRotation(wireLocalRotation_);
        w->transform()->SetLocalScale(wireLocalScale_);
    }
}

// Lays the wire between the base and the point: centred halfway, turned so that its y axis runs
// along the line, and scaled to half the distance. That suits a mesh two units long under unscaled
// parents: for points 4 apart, the y scale is 2 and the centre lies 2 from the base.
void WireTaskBase::StretchTo(engine::Vector3 point) {
    engine::GameObject* w = wire.Get();
    if (w == nullptr) {
        return;
    }
    engine::Transform* t = w->transform();
    const engine::Vector3 from = transform()->position();
    const engine::Vector3 along = point - from;
    const float distance = along.magnitude();
    const float width = t->lossyScale().x;
    t->SetLocalScale({width, distance * 0.5f, width});
    t->SetPosition(from + along * 0.5f);
    // Points that nearly coincide give no direction, and dividing by their distance would blow up,
    // so the wire keeps its last rotation.
    if (distance > 1e-5f) {
        const engine::Vector3 up = along * (1.0f / distance);
        // Any forward across the wire will do; the view axis unless the wire runs along it.
        engine::Vector3 forward = engine::Vector3{0.0f, 0.0f, 1.0f};
        if (std::fabs(engine::Vector3::Dot(forward, up)) > 0.99f) {
            forward = engine::Vector3{1.0f, 0.0f, 0.0f};
        }
        // Taking away the part of forward that lies along the wire leaves a vector at right angles
        // to it. The 0.99 test above catches wires within about 8 degrees of the axis, where
        // almost nothing would be left to normalize.
        forward = (forward - up * engine::Vector3::Dot(forward, up)).normalized();
        t->SetRotation(engine::Quaternion::LookRotation(forward, up));
    }
}

void WireTaskBase::OnBeginDrag(engine::PointerEventData& data) {
    if (!connected) {
        StretchTo(PointerWorldPoint(this, data.position));
    }
}

void WireTaskBase::OnDrag(engine::PointerEventData& data) {
    if (!connected) {
        StretchTo(PointerWorldPoint(this, data.position));
    }
}

void WireTaskBase::OnEndDrag(engine::PointerEventData& /*data*/) {
    // An unconnected wire springs back to the pose from RememberWire. A connected one ends at its
    // target whichever comes first, the drop or the end of the drag, because OnDrop stretches it
    // itself.
    if (!connected) {
        RestoreWire();
    }
}

void WireTaskTarget::OnDrop(engine::PointerEventData& data) {
    WireTaskBase* base =
        data.pointerDrag != nullptr ? data.pointerDrag->GetComponent<WireTaskBase>() : nullptr;
    if (base == nullptr) {
        engine::Log::Warning("Couldn't handle this drop");
        return;
    }
    // A wrong colour changes nothing here; the wire goes back when its drag ends.
    if (base->connected || base->colorIndex != colorIndex) {
        return;
    }
    // From here on the drag handlers ignore this base, so the wire stays stretched to the target's
    // centre and not to where the pointer let go.
    base->connected = true;
    base->StretchTo(transform()->position());
    if (auto* collider = base->GetComponent<engine::Collider>()) {
        collider->SetEnabled(false);
    }
    if (WiresTaskLogic* logic = wiresTask.Get()) {
        logic->OnWireConnected(colorIndex);
    }
}

// --- Plants --------------------------------------------------------------------------------------

void PlantsTaskLogic::Init() {
    fillAmount = 0.0f;
    isWatering = false;
    if (wateringPS) {
        wateringPS->Stop();
    }
    ApplyColor();
}

void PlantsTaskLogic::ApplyColor() {
    engine::Renderer* renderer = plantsRenderer.Get();
    // The plant colour is the second material, so a renderer with fewer than two is left alone.
    if (renderer == nullptr || renderer->materials().size() < 2) {
        return;
    }
    // Each channel moves from dry to healthy by the fill: at 0.25 it has gone a quarter of the
    // way.
    const engine::Color c{dryColor.r + (healthyColor.r - dryColor.r) * fillAmount,
                          dryColor.g + (healthyColor.g - dryColor.g) * fillAmount,
                          dryColor.b + (healthyColor.b - dryColor.b) * fillAmount,
                          dryColor.a + (healthyColor.a - dryColor.a) * fillAmount};
    renderer->materials()[1].color = c;
}

void PlantsTaskLogic::Update() {
    // Releasing the pointer only stops the growth. The fill is kept, so the plants can be watered
    // in several presses.
    if (!isWatering) {
        return;
    }
    // With 4 seconds to fill, a frame of 0.02 seconds adds 0.005, which makes 200 frames. A time
    // of 0 or less fills the plants in one frame.
    const float step = timeToFill > 0.0f ? engine::Time::deltaTime() / timeToFill : 1.0f;
    fillAmount = std::clamp(fillAmount + step, 0.0f, 1.0f);
    ApplyColor();
    if (fillAmount >= 1.0f) {
        CompleteTask();
    }
}

void PlantsTaskLogic::OnPointerDown(engine::PointerEventData& /*data*/) {
    isWatering = true;
    if (wateringPS) {
        wateringPS->Play();
    }
}

void PlantsTaskLogic::OnPointerUp(engine::PointerEventData& /*data*/) {
    isWatering = false;
    if (wateringPS) {
        wateringPS->Stop();
    }
}

void PlantsTaskLogic::OnPointerMove(engine::PointerEventData& data) {
    engine::GameObject* emitter = wateringPST.Get();
    engine::World* w = world();
    if (!isWatering || emitter == nullptr || w == nullptr) {
        return;
    }
    // At least 1, so that an unset screen width cannot cause a division by zero.
    const float width = static_cast<float>(std::max(1, w->state().screen.width));
    // Maps the screen to -1..1 around its middle before scaling: at pixel 750 of 1000 the result
    // is 0.5 times the multiplier. The clamp then keeps the emitter within its range on both
    // sides.
    const float x = std::clamp((data.position.x / width - 0.5f) * 2.0f * xWateringPositionMult,
                               -xWateringPositionRange, xWateringPositionRange);
    engine::Vector3 local = emitter->transform()->localPosition();
    local.x = x;
    emitter->transform()->SetLocalPosition(local);
}

// --- Soccer --------------------------------------------------------------------------------------

void SoccerTaskLogic::Init() {
    if (ballTrail) {
        ballTrail->SetActive(false);
    }
    // The kick falls at a random moment between minTime and maxTime seconds from now, on the same
    // real-time clock that FixedUpdate reads.
    kickTime_ = engine::Time::realtimeSinceStartupAsDouble() + engine::Random::Range(minTime, maxTime);
    started_ = true;
    kicked_ = false;
}

void SoccerTaskLogic::FixedUpdate() {
    engine::GameObject* kicker = enemyT.Get();
    engine::GameObject* ball = ballT.Get();
    // Nothing moves before Init has set the kick time, nor after the kick, when the ball is left
    // to physics.
    if (!started_ || kicked_ || kicker == nullptr || ball == nullptr) {
        return;
    }
    const double now = engine::Time::realtimeSinceStartupAsDouble();
    if (now < kickTime_) {
        engine::Vector3 local = kicker->transform()->localPosition();
        // The sine keeps the kicker within maxX on either side. It runs on the time since
        // start-up, so the sway does not begin at the centre in each game.
        local.x = maxX * static_cast<float>(std::sin(now * movementSpeed));
        kicker->transform()->SetLocalPosition(local);
        engine::Transform* k = kicker->transform();
        // Until the kick the ball is put back at the kicker's feet on every step: 0.1 against its
        // forward axis and 0.065 below. The impulse later uses the same reversed direction, so the
        // ball leaves on the side where it was held.
        ball->transform()->SetPosition(k->position() - k->forward() * 0.1f - k->up() * 0.065f);
        return;
    }
    // Set before the impulse, so the force is applied once and the ball is no longer pinned to the
    // kicker.
    kicked_ = true;
    if (ballTrail) {
        ballTrail->SetActive(true);
    }
    if (ballRB) {
        ballRB->AddForce(kicker->transform()->forward() * -ballSpeed, engine::ForceMode::Impulse);
    }
    PlaySound(core::SoundEffect::SoccerBallKick, core::AudioLayer::Effects);
}

void SoccerTaskLogic::OnBallTouched(engine::Collider* other) {
    if (other == nullptr) {
        return;
    }
    const std::string& name = other->gameObject()->name();
    // The outcome depends on these exact object names; renaming either collider would make its
    // touches count for nothing. Other colliders return early and leave the ball in play.
    if (name == "PlayerCollider") {
        CompleteTask();
    } else if (name == "GateCollider") {
        FailTask();
    } else {
        return;
    }
    if (ballT) {
        ballT->SetActive(false);
    }
}

void SoccerTaskBall::OnTriggerEnter(engine::Collider* other) {
    if (SoccerTaskLogic* logic = soccerTaskLogic.Get()) {
        logic->OnBallTouched(other);
    }
}

// The move that began the drag comes to OnDrag in the same frame; it is counted there.
void SoccerTaskPlayer::OnBeginDrag(engine::PointerEventData& /*data*/) {
    isDragging = true;
}

void SoccerTaskPlayer::OnDrag(engine::PointerEventData& data) {
    // Several drag events may arrive between two physics steps, so their movement is summed here
    // and used up in FixedUpdate.
    pendingDeltaX_ += data.delta.x;
}

void SoccerTaskPlayer::OnEndDrag(engine::PointerEventData& /*data*/) {
    isDragging = false;
    // Movement not yet applied is dropped, or it would shift the player at the start of the next
    // drag.
    pendingDeltaX_ = 0.0f;
}

void SoccerTaskPlayer::FixedUpdate() {
    if (!isDragging) {
        return;
    }
    float userSensitivity = 1.0f;
    if (auto* settings = core::SettingsManager::Instance()) {
        userSensitivity = settings->GetSettings().sensitivity;
    }
    engine::Vector3 local = transform()->localPosition();
    // A pending 50 pixels with a 0.02 second step and both sensitivities at 1 moves the player by
    // 1 unit, then the clamp holds it within maxX.
    local.x =
        std::clamp(local.x + pendingDeltaX_ * engine::Time::fixedDeltaTime() * sensitivity * userSensitivity,
                   -maxX, maxX);
    transform()->SetLocalPosition(local);
    // Cleared after use, so a pointer that is held still does not keep moving the player.
    pendingDeltaX_ = 0.0f;
}

// --- Delete files --------------------------------------------------------------------------------

void DeleteFilesTaskLogic::Init() {
    // The places are laid out by the canvas; a game made this frame has not been yet.
    engine::Canvas::ForceUpdateCanvases();
    engine::GameObject* places = folderPositionsParent.Get();
    const int count = places != nullptr ? static_cast<int>(places->childCount()) : 0;
    if (count == 0) {
        engine::Log::Error("Delete files task has no places for its folders");
        return;
    }
    // Drawing distinct places ends only if there are enough of them. With 3 places and 5 folders,
    // the fourth would search forever, so sharing is then allowed and the first draw is taken.
    const bool reuse = count < static_cast<int>(folders.size());
    if (reuse) {
        engine::Log::Warning("Delete files task has fewer places than folders: places are shared");
    }
    std::vector<bool> used(static_cast<std::size_t>(count), false);
    for (const auto& folder : folders) {
        if (!folder) {
            continue;
        }
        int index = engine::Random::Range(0, count);
        // Draws again until a free place comes up; places may be left over, so the layout varies
        // in both choice and order.
        while (!reuse && used[static_cast<std::size_t>(index)]) {
            index = engine::Random::Range(0, count);
        }
        used[static_cast<std::size_t>(index)] = true;
        // Only the position is copied; the folder keeps its own parent.
        folder->transform()->SetPosition(
            places->GetChild(static_cast<std::size_t>(index))->transform()->position());
    }
    if (!canvasCamera && gameObject()->parent() != nullptr) {
        canvasCamera = HandleOf(gameObject()->parent()->GetComponent<engine::Camera>());
    }
}

void DeleteFilesTaskLogic::OnFolderDeleted(engine::GameObject* folder) {
    // Handles whose folder no longer exists are removed too, so they cannot keep the list from
    // becoming empty and the task from completing.
    std::erase_if(folders,
                  [folder](const engine::Handle<engine::GameObject>& f) { return !f || f.Get() == folder; });
    engine::Object::DestroyImmediate(folder);
    if (folders.empty()) {
        CompleteTask();
    }
}

void DeleteFilesTaskFolderUI::OnBeginDrag(engine::PointerEventData& /*data*/) {
    if (image) {
        image->color = draggingColor;
        // The dragged folder lies under the pointer. If it still caught raycasts it would cover
        // the trash can, which would then get neither the hover nor the drop.
        image->raycastTarget = false;
    }
}

void DeleteFilesTaskFolderUI::OnDrag(engine::PointerEventData& data) {
    // The pointer's screen position is used directly as the position, without going through a
    // camera.
    transform()->SetPosition({data.position.x, data.position.y, 0.0f});
}

void DeleteFilesTaskFolderUI::OnEndDrag(engine::PointerEventData& /*data*/) {
    if (image) {
        image->color = engine::Color::white();
        // Makes a folder dropped elsewhere catch the pointer again, so it can be picked up for
        // another try.
        image->raycastTarget = true;
    }
}

void DeleteFilesTaskTrashCanUI::OnPointerEnter(engine::PointerEventData& data) {
    // The outline marks a possible drop, so a pointer passing over without dragging does not light
    // it.
    if (outline && data.dragging && data.pointerDrag != nullptr) {
        outline->SetActive(true);
    }
}

void DeleteFilesTaskTrashCanUI::OnPointerExit(engine::PointerEventData& /*data*/) {
    if (outline) {
        outline->SetActive(false);
    }
}

void DeleteFilesTaskTrashCanUI::OnDrop(engine::PointerEventData& data) {
    if (data.pointerDrag == nullptr || data.pointerDrag->GetComponent<DeleteFilesTaskFolderUI>() == nullptr) {
        return;
    }
    // The pointer is still over the can after a drop, so the outline is cleared here without
    // waiting for an exit event.
    if (outline) {
        outline->SetActive(false);
    }
    PlaySound(core::SoundEffect::DeleteComputerFileTask);
    if (DeleteFilesTaskLogic* logic = taskLogic.Get()) {
        logic->OnFolderDeleted(data.pointerDrag);
    }
}

} // namespace match
