#pragma once

#include "engine/base/math.h"
#include "engine/platform/microphone.h"
#include "engine/platform/screen.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class InputDevices;
struct FrameRecord;
struct RuntimeState;

// Identifies one playing voice of an AudioOutput; 0 is none.
using VoiceId = std::uint64_t;

// What to play on one voice. Volume and pitch are linear factors; `groupVolume` is the linear gain of
// the mixer group the voice goes through, already derived from its dB parameters.
struct VoiceRequest {
    std::string clip;
    std::string group;
    float volume = 1.0f;
    float groupVolume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    float spatialBlend = 0.0f; // 0: flat, 1: fully positioned
    Vector3 position{};
};

// Where sound is heard from: the listener's place and which way it faces (its right axis is the
// rotation applied to +x).
struct ListenerPose {
    Vector3 position{};
    Quaternion rotation{};
    friend bool operator==(const ListenerPose&, const ListenerPose&) = default;
};

// The sound device of a backend. The audio system decides what plays; the output only plays it.
// Changes are sent when they happen, so a voice or listener that does not move costs nothing.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts a voice; returns 0 when it cannot play.
    virtual VoiceId Play(const VoiceRequest& voice) = 0;
    // Stops a voice at once; unknown or finished voices are ignored.
    virtual void Stop(VoiceId voice) = 0;
    // A playing voice's new volume and group gain (a source's volume or a mixer parameter changed).
    virtual void SetVolume(VoiceId voice, float volume, float groupVolume) = 0;
    // A playing positioned voice's source moved to `position` (world units).
    virtual void SetPosition(VoiceId voice, Vector3 position) = 0;
    // The listener in use moved or turned, or none is in use any more (then positioned voices keep
    // their distance to where the last one was and are not panned).
    virtual void SetListener(const std::optional<ListenerPose>& listener) = 0;
    // Called once when each frame begins, with that frame's number and its unscaled length.
    virtual void Update(int frame, double deltaSeconds) = 0;

    // A streamed voice: `voice.clip` is unused; 48 kHz mono samples arrive through PushStream from
    // the main thread and play as they come (silence while none are queued). Stop, SetVolume and
    // SetPosition apply to it as to any voice. Returns 0 when the output cannot stream.
    virtual VoiceId PlayStream(const VoiceRequest& /*voice*/) { return 0; }
    // Queues samples on a streamed voice; what does not fit in the stream's queue is dropped and
    // the count queued is returned. Unknown voices take nothing.
    virtual std::size_t PushStream(VoiceId /*voice*/, const float* /*samples*/, std::size_t /*count*/) {
        return 0;
    }
};

// One resolution the display offers.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 60;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// Whether the pointer is drawn and where it may go.
enum class CursorLockMode : std::uint8_t {
    None = 0,     // free
    Locked = 1,   // held at the window's centre (movement still reaches the mouse's delta)
    Confined = 2, // kept inside the window
};

struct CursorState {
    bool visible = true;
    CursorLockMode lockState = CursorLockMode::None;
    friend bool operator==(const CursorState&, const CursorState&) = default;
};

// Where a backend delivers what happened outside the program since the last pump.
class BackendEvents {
public:
    virtual ~BackendEvents() = default;
    // Key, text, pointer and touch events go into the devices; they apply when the frame begins.
    virtual InputDevices& devices() = 0;
    virtual void FocusChanged(bool focused) = 0;
    // The window was minimised (paused) or shown again.
    virtual void PauseChanged(bool paused) = 0;
    virtual void QuitRequested() = 0;
    virtual void Resized(int width, int height) = 0;
};

// The one seam between the engine and a platform: a window with its devices, or the headless
// recorder the tests read. The runtime pumps before each frame and presents after it; nothing above
// the engine knows which backend runs. Main thread only.
class Backend {
public:
    virtual ~Backend() = default;

    // The state of the runtime this backend serves, from its construction to its end (then null):
    // look-ups of that runtime's assets and fonts go through its world.
    virtual void Attach(RuntimeState* state) { (void)state; }
    virtual void PumpEvents(BackendEvents& events) = 0;
    // Shows (or records) the frame that just ran.
    virtual void Present(const FrameRecord& frame) = 0;
    virtual AudioOutput& audio() = 0;
    // The capture device, or null when the backend has none.
    virtual Microphone* microphone() { return nullptr; }

    virtual std::string GetClipboard() = 0;
    virtual void SetClipboard(const std::string& text) = 0;

    // Resolutions the display offers, smallest first.
    virtual std::vector<DisplayMode> DisplayModes() = 0;
    // Switches resolution and mode; false when the display refuses (the screen state is kept).
    virtual bool SetDisplayMode(int width, int height, FullScreenMode mode) = 0;

    virtual void SetCursor(const CursorState& cursor) = 0;

    // The last presented frame scaled to width x height RGBA pixels, rows top to bottom; false when
    // the backend has no pixels of its own (the engine then paints the frame itself).
    virtual bool CaptureFrame(int /*width*/, int /*height*/, std::vector<std::uint8_t>& /*rgba*/) {
        return false;
    }
};

} // namespace engine
