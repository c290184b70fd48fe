#pragma once

#include "engine/platform/backend.h"
#include "engine/platform/frame_record.h"

#include <string>
#include <vector>

namespace engine {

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
    std::string GetClipboard() override { return clipboard_; }
    void SetClipboard(const std::string& text) override { clipboard_ = text; }
    std::vector<DisplayMode> DisplayModes() override { return modes_; }
    bool SetDisplayMode(int width, int height, FullScreenMode mode) override;
    void SetCursor(const CursorState& cursor) override { cursor_ = cursor; }

    const FrameRecord& lastFrame() const { return lastFrame_; }
    int presentedFrames() const { return presented_; }
    HeadlessAudioOutput& headlessAudio() { return audio_; }
    const CursorState& cursor() const { return cursor_; }
    FullScreenMode displayMode() const { return mode_; }
    void SetDisplayModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }

private:
    HeadlessAudioOutput audio_;
    FrameRecord lastFrame_;
    int presented_ = 0;
    std::string clipboard_;
    std::vector<DisplayMode> modes_;
    CursorState cursor_;
    FullScreenMode mode_ = FullScreenMode::Windowed;
};

} // namespace engine
