#include "engine/headless/headless_backend.h"

#include <algorithm>

namespace engine {

VoiceId HeadlessAudioOutput::Play(const VoiceRequest& voice) {
    const VoiceId id = ++lastVoice_;
    played_.push_back({id, voice, frame_});
    playing_.push_back(id);
    return id;
}

VoiceId HeadlessAudioOutput::PlayStream(const VoiceRequest& voice) {
    const VoiceId id = Play(voice);
    streams_[id];
    return id;
}

std::size_t HeadlessAudioOutput::PushStream(VoiceId voice, const float* samples, std::size_t count) {
    auto it = streams_.find(voice);
    if (it == streams_.end() || !IsPlaying(voice)) {
        return 0;
    }
    it->second.insert(it->second.end(), samples, samples + count);
    return count;
}

const std::vector<float>& HeadlessAudioOutput::streamSamples(VoiceId voice) const {
    static const std::vector<float> none;
    auto it = streams_.find(voice);
    return it != streams_.end() ? it->second : none;
}

void HeadlessAudioOutput::Stop(VoiceId voice) {
    if (std::erase(playing_, voice) > 0) {
        stopped_.push_back(voice);
    }
}

void HeadlessAudioOutput::SetVolume(VoiceId voice, float volume, float groupVolume) {
    if (IsPlaying(voice)) {
        volumeChanges_.push_back({voice, volume, groupVolume, frame_});
    }
}

void HeadlessAudioOutput::SetPosition(VoiceId voice, Vector3 position) {
    if (IsPlaying(voice)) {
        positionChanges_.push_back({voice, position, frame_});
    }
}

void HeadlessAudioOutput::SetListener(const std::optional<ListenerPose>& listener) {
    listenerChanges_.push_back({listener, frame_});
}

void HeadlessAudioOutput::Update(int frame, double /*deltaSeconds*/) {
    frame_ = frame;
}

bool HeadlessAudioOutput::IsPlaying(VoiceId voice) const {
    return std::find(playing_.begin(), playing_.end(), voice) != playing_.end();
}

void HeadlessAudioOutput::ClearLog() {
    played_.clear();
    stopped_.clear();
    volumeChanges_.clear();
    positionChanges_.clear();
    listenerChanges_.clear();
}

bool HeadlessMicrophone::Open(Sink sink) {
    if (!present_ || !sink) {
        return false;
    }
    sink_ = std::move(sink);
    ++opens_;
    return true;
}

void HeadlessMicrophone::Close() {
    sink_ = nullptr;
}

bool HeadlessMicrophone::Feed(const float* samples, std::size_t count) {
    if (!sink_) {
        return false;
    }
    sink_(samples, count);
    return true;
}

HeadlessBackend::HeadlessBackend()
    : modes_{{640, 480, 60}, {1024, 768, 60}, {1280, 720, 60}, {1600, 900, 60}, {1920, 1080, 60}} {}

void HeadlessBackend::PumpEvents(BackendEvents& /*events*/) {
    // Nothing arrives from outside; tests queue their events on the devices directly.
}

void HeadlessBackend::Present(const FrameRecord& frame) {
    lastFrame_ = frame;
    ++presented_;
}

bool HeadlessBackend::SetDisplayMode(int width, int height, FullScreenMode mode) {
    if (width < 1 || height < 1) {
        return false;
    }
    mode_ = mode;
    return true;
}

} // namespace engine
