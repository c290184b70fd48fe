#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioMixer;

// One output group of a mixer. Its volume is in dB; what passes through it is attenuated by its own
// volume and those of every group above it.
class AudioMixerGroup {
public:
    AudioMixerGroup(AudioMixer* mixer, std::string name, AudioMixerGroup* parent)
        : mixer_(mixer), name_(std::move(name)), parent_(parent) {}
    AudioMixerGroup(const AudioMixerGroup&) = delete;
    AudioMixerGroup& operator=(const AudioMixerGroup&) = delete;

    AudioMixer* mixer() const { return mixer_; }
    const std::string& name() const { return name_; }
    AudioMixerGroup* parent() const { return parent_; }
    float volumeDb() const { return volumeDb_; }
    // The linear factor of this group and every group above it.
    float Gain() const;

private:
    friend class AudioMixer;
    AudioMixer* mixer_;
    std::string name_;
    AudioMixerGroup* parent_;
    float volumeDb_ = 0.0f;
};

// A tree of output groups with named parameters exposed to code; each parameter is one group's volume
// in dB, kept between -80 dB (silent) and +20 dB.
//
// Description: {"name": "GameMixer", "groups": [{"name": "Master"}, {"name": "Music", "parent":
// "Master"}], "parameters": [{"name": "Music", "group": "Music"}]} (a parent is listed before its
// children).
class AudioMixer {
public:
    static constexpr float kSilentDb = -80.0f;
    static constexpr float kLoudestDb = 20.0f;

    explicit AudioMixer(std::string name) : name_(std::move(name)) {}
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Null (logged) when the text is not a valid description.
    static std::unique_ptr<AudioMixer> FromJson(std::string_view text);

    const std::string& name() const { return name_; }
    // Adds a group under `parent` (null: a root); the existing group when the name is taken.
    AudioMixerGroup* AddGroup(std::string name, AudioMixerGroup* parent);
    AudioMixerGroup* FindGroup(std::string_view name) const;
    std::vector<AudioMixerGroup*> groups() const;
    bool ExposeParameter(std::string name, AudioMixerGroup* group);

    // False for a parameter the mixer does not expose.
    bool SetFloat(std::string_view parameter, float db);
    bool GetFloat(std::string_view parameter, float& db) const;

private:
    std::string name_;
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::map<std::string, AudioMixerGroup*, std::less<>> parameters_;
};

// 20 x log10 of a linear factor and back; a factor of 0 is -80 dB and -80 dB or less is 0.
float LinearToDecibels(float linear);
float DecibelsToLinear(float db);

} // namespace engine
