/*
 * Keeps a tree of volume groups, lets code set them by parameter name, and builds the whole from
 * JSON. A parameter is a pointer to a group: SetFloat writes that group's dB value, and Gain
 * computes the linear factor from the current values on each call, so there is no cached gain to
 * refresh. The mixer owns its groups and removes none while it lives, which keeps the plain
 * pointers in parents, parameters and callers valid until it is destroyed.
 */
#include "engine/audio/audio_mixer.h"

#include "engine/base/json_fields.h"
#include "engine/base/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

float LinearToDecibels(float linear) {
    // Written as a negation so that NaN takes this branch along with zero and negatives. A factor
    // of 0.1 gives -20 dB; 0.00001 would give -100 and is raised to -80.
    if (!(linear > 0.0f)) {
        return AudioMixer::kSilentDb;
    }
    return std::max(AudioMixer::kSilentDb, 20.0f * std::log10(linear));
}

float DecibelsToLinear(float db) {
    // Silence is exactly 0 here, where the formula would still give 0.0001 for -80 dB. NaN also
    // ends up as 0.
    if (!(db > AudioMixer::kSilentDb)) {
        return 0.0f;
    }
    return std::pow(10.0f, db / 20.0f);
}

float AudioMixerGroup::Gain() const {
    float gain = 1.0f;
    // Multiplying factors equals adding dB: a group at -20 under a parent at -20 gives 0.1 x 0.1 =
    // 0.01. One silent ancestor makes the result 0.
    for (const AudioMixerGroup* g = this; g != nullptr; g = g->parent_) {
        gain *= DecibelsToLinear(g->volumeDb_);
    }
    return gain;
}

AudioMixerGroup* AudioMixer::AddGroup(std::string name, AudioMixerGroup* parent) {
    // The existing group keeps its own parent; the `parent` argument is then ignored. FromJson
    // looks for duplicates itself because it must refuse them.
    if (AudioMixerGroup* existing = FindGroup(name)) {
        return existing;
    }
    groups_.push_back(std::make_unique<AudioMixerGroup>(this, std::move(name), parent));
    return groups_.back().get();
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view name) const {
    for (const auto& g : groups_) {
        if (g->name() == name) {
            return g.get();
        }
    }
    return nullptr;
}

std::vector<AudioMixerGroup*> AudioMixer::groups() const {
    std::vector<AudioMixerGroup*> out;
    for (const auto& g : groups_) {
        out.push_back(g.get());
    }
    return out;
}

bool AudioMixer::ExposeParameter(std::string name, AudioMixerGroup* group) {
    // A group of another mixer could be destroyed before this one and leave the parameter
    // dangling. Refusing null lets FromJson pass FindGroup's result straight in.
    if (group == nullptr || group->mixer() != this) {
        return false;
    }
    // Exposing a name again points it at the new group; several names may share one group.
    parameters_.insert_or_assign(std::move(name), group);
    return true;
}

bool AudioMixer::SetFloat(std::string_view parameter, float db) {
    auto it = parameters_.find(parameter);
    if (it == parameters_.end()) {
        return false;
    }
    // NaN would silence nothing and poison every gain below the group: treat it as silence.
    it->second->volumeDb_ = std::isnan(db) ? kSilentDb : std::clamp(db, kSilentDb, kLoudestDb);
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& db) const {
    auto it = parameters_.find(parameter);
    if (it == parameters_.end()) {
        return false;
    }
    db = it->second->volumeDb_;
    return true;
}

std::unique_ptr<AudioMixer> AudioMixer::FromJson(std::string_view text) {
    using nlohmann::json;
    // With exceptions off, a syntax error yields a discarded value, which the check below turns
    // into the same logged failure as the others.
    json root = json::parse(text, nullptr, false);
    try {
        if (root.is_discarded() || !root.is_object()) {
            throw std::runtime_error("not an object");
        }
        auto text_of = [](const json& o, const char* key) { return JsonFields::Text(o, key); };
        auto list_of = [](const json& o, const char* key) -> const json& { return JsonFields::List(o, key); };
        auto mixer = std::make_unique<AudioMixer>(text_of(root, "name"));
        for (const json& g : list_of(root, "groups")) {
            std::string name = text_of(g, "name");
            std::string parentName = text_of(g, "parent");
            if (name.empty() || mixer->FindGroup(name) != nullptr) {
                throw std::runtime_error("a group without a name, or named twice");
            }
            AudioMixerGroup* parent = nullptr;
            // The assignment runs only when a parent is named, so a group without one keeps null
            // and becomes a root.
            if (!parentName.empty() && (parent = mixer->FindGroup(parentName)) == nullptr) {
                throw std::runtime_error("group '" + name + "' comes before its parent '" + parentName + "'");
            }
            mixer->AddGroup(std::move(name), parent);
        }
        for (const json& p : list_of(root, "parameters")) {
            std::string name = text_of(p, "name");
            // `name` is copied, not moved, because the error message still needs it.
            if (name.empty() || !mixer->ExposeParameter(name, mixer->FindGroup(text_of(p, "group")))) {
                throw std::runtime_error("parameter '" + name + "' names no group");
            }
        }
        return mixer;
    } catch (const std::exception& error) {
        Log::Error(std::string("Audio mixer is malformed: ") + error.what());
        return nullptr;
    }
}

} // namespace engine
