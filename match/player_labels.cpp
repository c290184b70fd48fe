/*
 * Draws labels over world objects, fades name tags and times chat bubbles. A WorldLabel builds its
 * text element once, from whichever of Awake, OnEnable or text() comes first, on a canvas shared
 * by its scene. LateUpdate then projects the object's position through the match camera and moves
 * or hides that element. The name tag and chat bubble classes work on texts and objects wired to
 * them from outside, and do nothing for a part that is not set.
 */
#include "match/player_labels.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "engine/platform/time.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/cameras.h"
#include "match/player_references.h"

#include <algorithm>

namespace match {

namespace {
// Under the match's own canvas, so that every window and notice draws over the labels.
constexpr int kLabelsSortOrder = 5;
} // namespace

engine::Canvas* WorldLabel::SharedCanvas(const engine::GameObject* labelOwner) {
    const engine::Scene scene = labelOwner->scene();
    // Entries whose canvas was destroyed are dropped first, so the search below cannot return a
    // dead canvas and the scene gets a new one instead.
    std::erase_if(canvases_, [](const auto& entry) { return !entry.second; });
    for (const auto& [sceneId, canvas] : canvases_) {
        if (sceneId == scene.id()) {
            return canvas.Get();
        }
    }
    engine::GameObject* object = engine::GameObject::Create("WorldLabels");
    if (scene.IsValid() && object->scene() != scene) {
        engine::SceneManager::MoveGameObjectToScene(object, scene);
    }
    engine::RectOf(object)->Stretch();
    auto* canvas = object->AddComponent<engine::Canvas>();
    canvas->sortOrder = kLabelsSortOrder;
    canvases_.emplace_back(scene.id(), engine::Handle<engine::Canvas>(canvas));
    return canvas;
}

void WorldLabel::EnsureElement() {
    if (element_) {
        return;
    }
    engine::Canvas* canvas = SharedCanvas(gameObject());
    engine::GameObject* element = engine::GameObject::Create(gameObject()->name(), canvas->gameObject());
    engine::RectTransform* rect = engine::RectOf(element);
    // Anchoring to the bottom-left corner lets LateUpdate use screen x and y directly as the
    // position. The pivot centres the label above that point: with the default size, a point at
    // (500, 300) gives a box from 390 to 610 across and 300 to 328 up.
    rect->SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
    rect->SetPivot({0.5f, 0.0f});
    rect->SetSizeDelta(size);
    auto* text = element->AddComponent<engine::Text>();
    text->richText = false;
    text->wrap = false;
    // Over the world, never in the way of a click.
    text->raycastTarget = false;
    text->fontSize = fontSize;
    text->alignment = engine::TextAnchor::MiddleCenter;
    // Shown when the label wakes and is active.
    element->SetActive(false);
    element_ = engine::Handle<engine::GameObject>(element);
    text_ = engine::Handle<engine::Text>(text);
}

void WorldLabel::Awake() {
    EnsureElement();
}

void WorldLabel::OnEnable() {
    EnsureElement();
    // Places the element at once, so it does not wait for the next LateUpdate at an old position.
    LateUpdate();
}

void WorldLabel::OnDisable() {
    if (element_) {
        element_->SetActive(false);
    }
}

void WorldLabel::OnDestroy() {
    // The element is a child of the shared canvas, not of this object, so it has to be destroyed
    // explicitly.
    if (element_) {
        engine::Object::Destroy(element_.Get());
    }
}

void WorldLabel::LateUpdate() {
    if (!element_) {
        return;
    }
    CameraManager* cameras = CameraManager::Instance();
    engine::Camera* camera = cameras != nullptr ? cameras->cameraComp : nullptr;
    if (camera == nullptr) {
        // Without a camera there is nothing to project with, so the element is shown wherever it
        // was last placed.
        element_->SetActive(true);
        return;
    }
    // The labels stand in the world the camera shows: they belong to its view, under whatever is
    // drawn over that view (the guard tasks' games).
    if (engine::GameObject* shared = element_->parent()) {
        // The canvas is shared, so the first label to notice a camera change switches it for all
        // labels of the scene.
        if (auto* canvas = shared->GetComponent<engine::Canvas>();
            canvas != nullptr && canvas->worldCamera.Get() != camera) {
            canvas->worldCamera = engine::Handle<engine::Camera>(camera);
        }
    }
    const engine::Vector3 screen = camera->WorldToScreenPoint(transform()->position());
    // z is the depth in front of the camera. A point behind it still yields x and y, so without
    // this test a label could appear for something at the viewer's back.
    const bool inFront = screen.z > 0.0f;
    if (element_->activeSelf() != inFront) {
        element_->SetActive(inFront);
    }
    if (inFront) {
        engine::RectTransform* rect = engine::RectOf(element_.Get());
        const engine::Vector2 at{screen.x, screen.y};
        if (rect->anchoredPosition() != at) {
            rect->SetAnchoredPosition(at);
        }
    }
}

float PlayerNameTagLogic::FadeAlpha(float distance, float sightRange, float startFadeDistance) {
    // With a sight range of 10 and a fade distance of 1, the tag is opaque up to 9 units, has
    // alpha 0.6 at 9.4 and is gone from 10 on.
    const float x = distance - sightRange + startFadeDistance;
    return x < 0.0f ? 1.0f : 1.0f - std::min(x, 1.0f);
}

void PlayerNameTagLogic::Update() {
    if (nameTag == nullptr) {
        return;
    }
    // Stays opaque while the match has not started or either position is unknown.
    float alpha = 1.0f;
    PlayerReferences* local = PlayerReferences::LocalPlayer();
    if (core::GameSessionState::matchStarted && local != nullptr && playerPosition != nullptr) {
        const float d = (playerPosition->position() - local->transform()->position()).magnitude();
        alpha = FadeAlpha(d, core::GlobalManager::gameConstants.SightRange, startFadeDistance);
    }
    if (nameTag->color.a != alpha) {
        nameTag->color.a = alpha;
    }
}

void PlayerChatBubbleLogic::Start() {
    // A message may be shown before Start runs; hideAt_ is then already set, and hiding here would
    // swallow that message.
    if (canvas && hideAt_ < 0.0) {
        canvas->SetActive(false);
    }
}

void PlayerChatBubbleLogic::ShowMessage(const std::string& text) {
    if (messageText != nullptr) {
        messageText->richText = false;
        messageText->text = text;
    }
    if (canvas) {
        canvas->SetActive(true);
    }
    // A newer line replaces the pending hide: the bubble stays its full time for the last line.
    hideAt_ = engine::Time::realtimeSinceStartupAsDouble() + timeToHideMessage;
}

void PlayerChatBubbleLogic::Update() {
    // A negative hideAt_ means no hide is pending. With the default time, a line shown at 100.0 s
    // is hidden by the first update at or after 105.0 s, and the reset keeps later updates from
    // hiding again.
    if (hideAt_ >= 0.0 && engine::Time::realtimeSinceStartupAsDouble() >= hideAt_) {
        hideAt_ = -1.0;
        if (canvas) {
            canvas->SetActive(false);
        }
    }
}

bool PlayerChatBubbleLogic::IsShown() const {
    return canvas && canvas->activeSelf();
}

} // namespace match
