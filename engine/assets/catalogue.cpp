/*
 * Turns JSON asset lists into typed tables by name, one table per kind, each read on the first
 * lookup of that kind. The public finders pass a resource, the key of its list and a parse
 * function to the shared Find template, which loads the table if needed and then searches it.
 * Parse functions report a bad entry by throwing; Find catches that for each entry, so the rest of
 * the list still loads.
 */
#include "engine/assets/catalogue.h"

#include "engine/assets/resources.h"
#include "engine/base/json_fields.h"
#include "engine/base/log.h"
#include "engine/world/world.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {
using nlohmann::json;

float Number(const json& e, const char* key, float fallback = 0.0f) {
    return JsonFields::Number(e, key, fallback);
}
std::vector<float> Numbers(const json& e, const char* key, std::size_t count) {
    return JsonFields::Numbers(e, key, count);
}
std::string Text(const json& e, const char* key) {
    return JsonFields::Text(e, key);
}
// A missing member takes the fallback, but a present one of another type throws and so costs the
// whole entry. Text such as "true" is not accepted.
bool Flag(const json& e, const char* key, bool fallback) {
    auto it = e.find(key);
    if (it == e.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        throw std::runtime_error(std::string("field '") + key + "' is not true or false");
    }
    return it->get<bool>();
}
const json& List(const json& e, const char* key) {
    return JsonFields::List(e, key, false);
}

Sprite ParseSprite(const json& e) {
    auto size = Numbers(e, "size", 2);
    auto border = Numbers(e, "border", 4);
    return {Text(e, "name"), {size[0], size[1]}, {border[0], border[1], border[2], border[3]}};
}

AudioClip ParseClip(const json& e) {
    AudioClip clip{Text(e, "name"), Number(e, "length")};
    if (clip.length < 0.0f) {
        throw std::runtime_error("'length' is negative");
    }
    return clip;
}

Material ParseMaterial(const json& e) {
    auto c = Numbers(e, "color", 4);
    // Without a color the material is white, which matches the default of the struct. The test
    // looks at the member itself, so a color written as four zeros is kept.
    if (e.find("color") == e.end()) {
        c = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    return {Text(e, "name"), {c[0], c[1], c[2], c[3]}};
}

Font ParseFont(const json& e) {
    return {Text(e, "name"), Text(e, "file"), Text(e, "material")};
}

// The names are matched exactly, in lower case. An unknown one throws, which drops the whole
// controller and not just the parameter.
AnimatorParameterType ParameterType(const std::string& text) {
    if (text == "float") {
        return AnimatorParameterType::Float;
    }
    if (text == "int") {
        return AnimatorParameterType::Int;
    }
    if (text == "bool") {
        return AnimatorParameterType::Bool;
    }
    if (text == "trigger") {
        return AnimatorParameterType::Trigger;
    }
    throw std::runtime_error("unknown parameter type '" + text + "'");
}

// Parameters are read before clips because each clip's "when" is checked against them.
AnimatorController ParseController(const json& e) {
    AnimatorController controller{Text(e, "name"), {}, {}};
    for (const json& p : List(e, "parameters")) {
        controller.parameters.push_back({Text(p, "name"), ParameterType(Text(p, "type"))});
    }
    for (const json& c : List(e, "clips")) {
        AnimationClip clip;
        clip.name = Text(c, "name");
        clip.length = Number(c, "length");
        clip.when = Text(c, "when");
        auto param = std::find_if(controller.parameters.begin(), controller.parameters.end(),
                                  [&](const AnimatorParameter& p) { return p.name == clip.when; });
        if (!clip.when.empty() && param == controller.parameters.end()) {
            throw std::runtime_error("clip '" + clip.name + "' plays on an unknown parameter '" + clip.when +
                                     "'");
        }
        bool byTrigger =
            param != controller.parameters.end() && param->type == AnimatorParameterType::Trigger;
        // The default depends on what starts the clip: one played by a trigger runs once, while
        // one played by a bool or by nothing loops. An entry that says "loop" overrides either.
        clip.loop = Flag(c, "loop", !byTrigger);
        clip.hold = Flag(c, "hold", false);
        for (const json& ev : List(c, "events")) {
            clip.events.push_back({Number(ev, "time"), Text(ev, "function")});
        }
        // The animator walks events with a single forward index, so an event out of order would
        // hold back those behind it. The stable sort keeps events with equal times in the order of
        // the file.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        controller.clips.push_back(std::move(clip));
    }
    return controller;
}
} // namespace

// Returns null for an unknown name. The pointer aims into a std::map node, which does not move,
// and a table is not filled a second time, so earlier results stay valid.
template <class T, class Parse>
const T* Catalogue::Find(Table<T>& table, std::string_view resource, std::string_view listKey,
                         std::string_view name, Parse parse) {
    if (!table) {
        // The table exists before the file is read, so a missing or malformed file leaves an empty
        // table and is not read again on the next lookup.
        table.emplace();
        if (auto text = Resources::LoadText(resource)) {
            // With exceptions turned off, a syntax error gives a discarded value, which is not an
            // object and therefore ends in the malformed branch.
            json root = json::parse(*text, nullptr, false);
            auto list = root.is_object() ? root.find(listKey) : root.end();
            if (root.is_discarded() || !root.is_object() || list == root.end() || !list->is_array()) {
                Log::Error("Catalogue " + std::string(resource) + " is malformed");
            } else {
                std::size_t index = 0;
                for (const json& entry : *list) {
                    try {
                        if (!entry.is_object()) {
                            throw std::runtime_error("not an object");
                        }
                        T value = parse(entry);
                        if (value.name.empty()) {
                            throw std::runtime_error("no name");
                        }
                        // The key is copied first because value, name included, is moved in the
                        // same call. When two entries share a name, the later one replaces the
                        // earlier.
                        std::string key = value.name;
                        table->insert_or_assign(std::move(key), std::move(value));
                    } catch (const std::exception& error) {
                        Log::Error("Catalogue " + std::string(resource) + " entry " + std::to_string(index) +
                                   " skipped: " + error.what());
                    }
                    // Skipped entries are counted as well, so the logged number is the zero-based
                    // position in the file's list.
                    ++index;
                }
            }
        }
    }
    auto it = table->find(name);
    return it != table->end() ? &it->second : nullptr;
}

Catalogue* Catalogue::Current() {
    return CurrentSystem<Catalogue>();
}

const Sprite* Catalogue::FindSprite(std::string_view name) {
    return Find(sprites_, "catalogues/Sprites", "sprites", name, ParseSprite);
}
const AudioClip* Catalogue::FindClip(std::string_view name) {
    return Find(clips_, "catalogues/AudioClips", "clips", name, ParseClip);
}
const Material* Catalogue::FindMaterial(std::string_view name) {
    return Find(materials_, "catalogues/Materials", "materials", name, ParseMaterial);
}
const Font* Catalogue::FindFont(std::string_view name) {
    return Find(fonts_, "catalogues/Fonts", "fonts", name, ParseFont);
}
const AnimatorController* Catalogue::FindAnimatorController(std::string_view name) {
    return Find(controllers_, "catalogues/AnimatorControllers", "controllers", name, ParseController);
}

} // namespace engine
