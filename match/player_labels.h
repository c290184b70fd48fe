#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Canvas;
class GameObject;
class Text;
class Transform;
} // namespace engine

namespace match {

// A text that hangs over a point of the 3D world: its element lives on the match's shared label
// canvas and follows its object's position on the match camera's screen. It shows while its object is
// active, hides behind the camera, and goes with its object. Shown as plain text: what other players
// typed never draws markup.
class WorldLabel : public engine::Component {
public:
    engine::Vector2 size{220.0f, 28.0f};
    int fontSize = 18;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

    // Made on first use, so that a template can wire the text before the label wakes.
    engine::Text* text() {
        EnsureElement();
        return text_.Get();
    }
    engine::GameObject* element() const { return element_.Get(); }
    // The root canvas the labels of one scene are drawn on, made in that scene when its first label
    // needs it: it goes with the avatars, so no label outlives the canvas it is drawn on.
    static engine::Canvas* SharedCanvas(const engine::GameObject* labelOwner);

private:
    void EnsureElement();
    engine::Handle<engine::GameObject> element_;
    engine::Handle<engine::Text> text_;
    static inline std::vector<std::pair<std::uint32_t, engine::Handle<engine::Canvas>>> canvases_;
};

// A remote avatar's name above it: opaque before the match starts, then fading out over the last
// `startFadeDistance` units before the sight range from the local avatar.
class PlayerNameTagLogic : public engine::Component {
public:
    engine::Transform* playerPosition = nullptr;
    float startFadeDistance = 1.0f;
    engine::Text* nameTag = nullptr;

    void Update() override;
    // The tag's alpha after the start, `distance` away from the local avatar.
    static float FadeAlpha(float distance, float sightRange, float startFadeDistance);
};

// A remote player's chat line over the avatar, hidden again after `timeToHideMessage` seconds of real
// time. `canvas` is the bubble's object, shown and hidden.
class PlayerChatBubbleLogic : public engine::Component {
public:
    engine::Handle<engine::GameObject> canvas;
    engine::Text* messageText = nullptr;
    float timeToHideMessage = 5.0f;

    void Start() override;
    void Update() override;
    void ShowMessage(const std::string& text);
    bool IsShown() const;

private:
    double hideAt_ = -1.0;
};

} // namespace match
