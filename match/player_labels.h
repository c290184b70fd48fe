#pragma once

#include "engine/world/component.h"

#include <string>

namespace engine {
class Canvas;
class GameObject;
class Text;
class Transform;
} // namespace engine

namespace match {

// A remote avatar's name above it: opaque before the match starts, then fading out over the last
// `startFadeDistance` units before the sight range from the local avatar.
class PlayerNameTagLogic : public engine::Component {
public:
    engine::Transform* playerPosition = nullptr;
    float startFadeDistance = 1.0f;
    engine::Text* nameTag = nullptr;

    void Update() override;
    // The tag's alpha for a distance `d` to the local avatar after the start.
    static float FadeAlpha(float distance, float sightRange, float startFadeDistance);
};

// A remote player's chat line over the avatar, hidden again after a while (real time).
class PlayerChatBubbleLogic : public engine::Component {
public:
    engine::Canvas* canvas = nullptr;
    engine::Text* messageText = nullptr;
    float timeToHideMessage = 5.0f;

    void Start() override;
    // Shown as plain text: another player's line never draws markup.
    void ShowMessage(const std::string& text);
    bool IsShown() const;

private:
    void Hide();
    engine::InvokeId hideCall_ = 0;
    double hideAt_ = -1.0;
};

} // namespace match
