/*
 * Turns the settings record into one JSON text and back. ToJson and FromJson each list the fields
 * by hand, so a new field must be added to both under the same key. Reading starts from a record
 * of defaults and overwrites it field by field through DataAssetJson, which checks kinds and names
 * the field in its messages.
 */
#include "core/settings_data.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"

namespace core {

namespace {

// A JSON object of named values, all read with `read`; one refused value refuses the whole map.
template <typename Value, typename Read>
std::map<std::string, Value> ReadMap(const nlohmann::json& object, const char* what, Read read) {
    if (!object.is_object()) {
        DataAssetJson::Refuse(what, object);
    }
    std::map<std::string, Value> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The joined name tells which entry was refused: key "Music" in "Volumes" is reported as
        // "Volumes.Music".
        map[it.key()] = read(it.value(), std::string(what) + "." + it.key());
    }
    return map;
}

} // namespace

std::string SettingsData::ToJson() const {
    // The ordered type keeps the keys in the order they are added below; the plain json type would
    // sort them by name.
    nlohmann::ordered_json json;
    json["language"] = language;
    json["censorProfanity"] = censorProfanity;
    json["sensitivity"] = sensitivity;
    json["hideInteractionButtons"] = hideInteractionButtons;
    json["StreamerMode"] = StreamerMode;
    json["ShowGuidePopups"] = ShowGuidePopups;
    json["KeyboardKeys"] = KeyboardKeys;
    json["resolutionWidth"] = resolutionWidth;
    json["resolutionHeight"] = resolutionHeight;
    json["refreshRate"] = refreshRate;
    json["fullscreenMode"] = fullscreenMode;
    json["vSync"] = vSync;
    json["maxFPS"] = maxFPS;
    json["shadowQuality"] = shadowQuality;
    json["textureQuality"] = textureQuality;
    json["antiAliasing"] = antiAliasing;
    json["renderScale"] = renderScale;
    json["ambientOcclusion"] = ambientOcclusion;
    json["VoiceChatSpeakingMode"] = static_cast<int>(VoiceChatSpeakingMode);
    json["Volumes"] = Volumes;
    // Written on one line. The library throws here if a string, such as a key path, is not valid
    // UTF-8.
    return json.dump();
}

std::optional<SettingsData> SettingsData::FromJson(std::string_view text, std::string_view name) {
    using Json = nlohmann::json;
    const auto json = DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    // Holds the struct's defaults, which is what a missing or refused field is left with.
    SettingsData s;
    // The helpers below add the conversion for one kind each. The conversion finishes before its
    // result is assigned, so a value it refuses by throwing leaves the field untouched.
    auto field = [&](const char* key, auto read) { DataAssetJson::ReadField(*json, key, name, read); };
    auto readBool = [&](const char* key, bool& out) {
        field(key, [&](const Json& v, const char* what) { out = DataAssetJson::ToBool(v, what); });
    };
    auto readInt = [&](const char* key, int& out) {
        field(key, [&](const Json& v, const char* what) { out = DataAssetJson::ToInt(v, what); });
    };
    auto readFloat = [&](const char* key, float& out) {
        field(key, [&](const Json& v, const char* what) { out = DataAssetJson::ToFloat(v, what); });
    };
    field("language",
          [&](const Json& v, const char* what) { s.language = DataAssetJson::ToString(v, what); });
    readBool("censorProfanity", s.censorProfanity);
    readFloat("sensitivity", s.sensitivity);
    readBool("hideInteractionButtons", s.hideInteractionButtons);
    readBool("StreamerMode", s.StreamerMode);
    readBool("ShowGuidePopups", s.ShowGuidePopups);
    field("KeyboardKeys", [&](const Json& v, const char* what) {
        // The map is built apart and assigned whole, so one bad binding leaves KeyboardKeys empty
        // instead of half filled.
        s.KeyboardKeys = ReadMap<std::string>(v, what, DataAssetJson::ToString);
    });
    readInt("resolutionWidth", s.resolutionWidth);
    readInt("resolutionHeight", s.resolutionHeight);
    readInt("refreshRate", s.refreshRate);
    readInt("fullscreenMode", s.fullscreenMode);
    readBool("vSync", s.vSync);
    readInt("maxFPS", s.maxFPS);
    readInt("shadowQuality", s.shadowQuality);
    readInt("textureQuality", s.textureQuality);
    readInt("antiAliasing", s.antiAliasing);
    readFloat("renderScale", s.renderScale);
    readBool("ambientOcclusion", s.ambientOcclusion);
    field("VoiceChatSpeakingMode", [&](const Json& v, const char* what) {
        // The range check comes before the cast, so the enum can only receive one of its three
        // named values; a stored 3 is refused and push-to-talk stays.
        s.VoiceChatSpeakingMode =
            static_cast<MicrophoneActivationMode>(DataAssetJson::ToInteger(v, 0, 2, what));
    });
    // The volumes are not limited to 0 to 100 here; SettingsManager::VolumeToDecibels clamps them
    // when they are applied.
    field("Volumes",
          [&](const Json& v, const char* what) { s.Volumes = ReadMap<int>(v, what, DataAssetJson::ToInt); });
    return s;
}

} // namespace core
