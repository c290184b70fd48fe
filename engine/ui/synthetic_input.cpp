/*
 * Each gesture injects its input first and then calls the stored step callback, so the frame that
 * runs already sees the change. Compound gestures are chains of the basic ones: a click is a move,
 * a press and a release, three steps in all. The callback must hold a callable, since calling an
 * empty std::function throws.
 */
#include "engine/ui/synthetic_input.h"

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"

namespace engine {

Vector2 SyntheticPointer::CenterOf(GameObject* target) {
    // Without this the rectangle could predate changes made since the last canvas update. A null
    // target or one without a RectTransform gives a default Vector2.
    Canvas::ForceUpdateCanvases();
    auto* rect = target != nullptr ? target->GetComponent<RectTransform>() : nullptr;
    return rect != nullptr ? rect->worldRect().center() : Vector2{};
}

void SyntheticPointer::MoveTo(Vector2 position) {
    Input::InjectPointerPosition(position);
    step_();
}

void SyntheticPointer::Press(Vector2 position) {
    Input::InjectPointerPosition(position);
    Input::InjectMouseButton(MouseButton::Left, true);
    step_();
}

void SyntheticPointer::Release() {
    Input::InjectMouseButton(MouseButton::Left, false);
    step_();
}

void SyntheticPointer::Click(Vector2 position) {
    MoveTo(position);
    Press(position);
    Release();
}

void SyntheticPointer::DoubleClick(Vector2 position) {
    MoveTo(position);
    Press(position);
    Release();
    Press(position);
    Release();
}

void SyntheticPointer::Drag(Vector2 from, Vector2 to, int moves) {
    MoveTo(from);
    Press(from);
    // At least one move runs, so the pointer reaches `to` before the release. With 4 moves t is
    // 0.25, 0.5, 0.75 and 1.
    const int n = moves < 1 ? 1 : moves;
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        Input::InjectPointerPosition(from + (to - from) * t);
        step_();
    }
    Release();
}

void SyntheticPointer::Scroll(Vector2 position, Vector2 delta) {
    Input::InjectPointerPosition(position);
    Input::InjectScroll(delta);
    step_();
}

void KeyboardTyper::Type(std::string_view utf8) {
    Input::InjectText(utf8);
    step_();
}

void KeyboardTyper::Press(Key key) {
    Input::InjectKey(key, true);
    step_();
    Input::InjectKey(key, false);
    step_();
}

// The modifier gets no step of its own: both keys go down in one frame, then the key comes up,
// then the modifier, three steps in all.
void KeyboardTyper::Chord(Key modifier, Key key) {
    Input::InjectKey(modifier, true);
    Press(key);
    Input::InjectKey(modifier, false);
    step_();
}

} // namespace engine
