#pragma once

#include "engine/base/math.h"
#include "engine/input/input.h"

#include <functional>
#include <string_view>

namespace engine {

class GameObject;

// Drives the UI the way a user does, for tests: each gesture injects pointer events and runs frames
// through `step`, one frame per change, so the event system sees every press, move and release in
// its own frame. Targets given as objects are hit at the centre of their rectangle.
class SyntheticPointer {
public:
    explicit SyntheticPointer(std::function<void()> step) : step_(std::move(step)) {}

    // The centre of an element's screen rectangle, after bringing the canvases up to date.
    static Vector2 CenterOf(GameObject* target);

    void MoveTo(Vector2 position);
    void MoveTo(GameObject* target) { MoveTo(CenterOf(target)); }
    void Press(Vector2 position);
    void Release();
    void Click(Vector2 position);
    void Click(GameObject* target) { Click(CenterOf(target)); }
    // Two clicks in consecutive frames, well within the double-click time.
    void DoubleClick(Vector2 position);
    void DoubleClick(GameObject* target) { DoubleClick(CenterOf(target)); }
    // Press at `from`, move to `to` in `moves` frames, release there.
    void Drag(Vector2 from, Vector2 to, int moves = 4);
    void Drag(GameObject* from, GameObject* to, int moves = 4) { Drag(CenterOf(from), CenterOf(to), moves); }
    void Scroll(Vector2 position, Vector2 delta);

private:
    std::function<void()> step_;
};

// Types into the focused text field and presses keys, one frame per action.
class KeyboardTyper {
public:
    explicit KeyboardTyper(std::function<void()> step) : step_(std::move(step)) {}

    // The text arrives as typed text in one frame.
    void Type(std::string_view utf8);
    // Down in one frame, up in the next.
    void Press(Key key);
    // `modifier` held while `key` is pressed (Ctrl+C).
    void Chord(Key modifier, Key key);

private:
    std::function<void()> step_;
};

} // namespace engine
