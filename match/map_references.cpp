/*
 * Gives match code one place to reach the loaded map's objects. Awake publishes the first instance
 * through a handle and OnDestroy withdraws it. Lookups by server index go through Entry, which
 * logs a bad index and returns null, so callers must check the result.
 */
#include "match/map_references.h"

#include "engine/base/log.h"
#include "match/map_layout.h"

namespace match {
namespace {

engine::Handle<MapReferences> instance;

} // namespace

MapReferences* MapReferences::Instance() {
    return instance.Get();
}

void MapReferences::Awake() {
    if (instance) {
        engine::Log::Error("There are 2 instances of this");
        return;
    }
    instance = engine::Handle<MapReferences>(this);
    if (destroyOnLoad) {
        engine::GameObject::Destroy(destroyOnLoad.Get());
    }
}

void MapReferences::OnDestroy() {
    // A second instance, refused in Awake, must not clear the handle of the first when it is
    // destroyed.
    if (instance.Get() == this) {
        instance.Reset();
    }
}

void MapReferences::SetMapVisibility(bool visible) {
    if (mapRoot) {
        mapRoot->SetActive(visible);
    }
}

engine::GameObject* MapReferences::Entry(const ObjectList& list, int index, std::string_view listName) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() ||
        !list[static_cast<std::size_t>(index)]) {
        LogMissingIndexedEntry(listName, index, list.size());
        return nullptr;
    }
    return list[static_cast<std::size_t>(index)].Get();
}

std::optional<engine::Vector3> MapReferences::GetStartPosition(core::PlayerRole role,
                                                               std::uint8_t index) const {
    // Any role other than Prisoner takes its position from the guards' list, and the list name for
    // the log is chosen the same way.
    const bool prisoner = role == core::PlayerRole::Prisoner;
    engine::GameObject* start = Entry(prisoner ? prisonersStartPositions : guardsStartPositions, index,
                                      prisoner ? "prisonersStartPositions" : "guardsStartPositions");
    if (start == nullptr) {
        return std::nullopt;
    }
    return start->transform()->position();
}

void LobbyReferences::SetLobbyVisibility(bool visible) {
    if (root) {
        root->SetActive(visible);
    }
}

} // namespace match
