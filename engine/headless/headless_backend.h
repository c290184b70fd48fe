#pragma once

#include "engine/platform/backend.h"
#include "engine/platform/frame_record.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

// A capture device fed by the test: Feed hands samples to the sink while it is open, on the
// calling thread, as a device thread would.
class HeadlessMicrophone : public Microphone {
public:
    bool Open(Sink sink) override;
    void Close() override;
    bool isOpen() const override { return static_cast<bool>(sink_); }
    // Without a device Open fails, as on a machine with no capture device.
    void SetPresent(bool present) { present_ = present; }
    // Delivers samples to the open sink; false when it is closed (they are lost, as on a device).
    bool Feed(const float* samples, std::size_t count);
    int opens() const { return opens_; }

private:
    Sink sink_;
    bool present_ = true;
    int opens_ = 0;
};

// A sound device that plays nothing and remembers every voice it was asked to play, for tests.
class HeadlessAudioOutput : public AudioOutput {
public:
    struct Played {
        VoiceId voice = 0;
        VoiceRequest request;
        int frame = 0; // the frame it started in
    };

    VoiceId Play(const VoiceRequest& voice) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume, float groupVolume) override;
    void SetPosition(VoiceId voice, Vector3 position) override;
    void SetListener(const std::optional<ListenerPose>& listener) override;
    void Update(int frame, double deltaSeconds) override;
    VoiceId PlayStream(const VoiceRequest& voice) override;
    std::size_t PushStream(VoiceId voice, const float* samples, std::size_t count) override;

    // Every sample pushed to a streamed voice, in order (kept after it stops).
    const std::vector<float>& streamSamples(VoiceId voice) const;

    struct VolumeChange {
        VoiceId voice = 0;
        float volume = 1.0f;
        float groupVolume = 1.0f;
        int frame = 0;
    };
    struct PositionChange {
        VoiceId voice = 0;
        Vector3 position{};
        int frame = 0;
    };
    struct ListenerChange {
        std::optional<ListenerPose> listener;
        int frame = 0;
    };

    // Every voice started, oldest first.
    const std::vector<Played>& played() const { return played_; }
    // Every voice stopped through Stop, in order.
    const std::vector<VoiceId>& stopped() const { return stopped_; }
    // Every volume change of a playing voice, in order.
    const std::vector<VolumeChange>& volumeChanges() const { return volumeChanges_; }
    // Every move of a playing voice, in order.
    const std::vector<PositionChange>& positionChanges() const { return positionChanges_; }
    // Every listener pose given, in order (none: no listener in use).
    const std::vector<ListenerChange>& listenerChanges() const { return listenerChanges_; }
    bool IsPlaying(VoiceId voice) const;
    void ClearLog();

private:
    std::vector<Played> played_;
    std::vector<VoiceId> stopped_;
    std::vector<VolumeChange> volumeChanges_;
    std::vector<PositionChange> positionChanges_;
    std::vector<ListenerChange> listenerChanges_;
    std::vector<VoiceId> playing_;
    std::map<VoiceId, std::vector<float>> streams_;
    VoiceId lastVoice_ = 0;
    int frame_ = 0;
};

// The default backend: no window, no device. It keeps the last frame record, an in-memory clipboard,
// a fixed list of display modes and the cursor state, so tests can read what a window would show.
class HeadlessBackend : public Backend {
public:
    HeadlessBackend();

    void PumpEvents(BackendEvents& events) override;
    void Present(const FrameRecord& frame) override;
    AudioOutput& audio() override { return audio_; }
    Microphone* microphone() override { return &microphone_; }
    std::string GetClipboard() override { return clipboard_; }
    void SetClipboard(const std::string& text) override { clipboard_ = text; }
    std::vector<DisplayMode> DisplayModes() override { return modes_; }
    bool SetDisplayMode(int width, int height, FullScreenMode mode) override;
    void SetCursor(const CursorState& cursor) override { cursor_ = cursor; }

    const FrameRecord& lastFrame() const { return lastFrame_; }
    int presentedFrames() const { return presented_; }
    HeadlessAudioOutput& headlessAudio() { return audio_; }
    HeadlessMicrophone& headlessMicrophone() { return microphone_; }
    const CursorState& cursor() const { return cursor_; }
    FullScreenMode displayMode() const { return mode_; }
    void SetDisplayModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }

private:
    HeadlessAudioOutput audio_;
    HeadlessMicrophone microphone_;
    FrameRecord lastFrame_;
    int presented_ = 0;
    std::string clipboard_;
    std::vector<DisplayMode> modes_;
    CursorState cursor_;
    FullScreenMode mode_ = FullScreenMode::Windowed;
};

} // namespace engine
