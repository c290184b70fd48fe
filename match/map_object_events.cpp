/*
 * Points two server event targets, door state changes and touched metal detectors, at the
 * functions that apply them, doing so only for the registered instance and through a handle that
 * ignores events arriving after this object is gone.
 */
#include "match/map_object_events.h"

#include "match/doors.h"
#include "match/metal_detectors.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_events.h"

namespace match {

void MapObjectEvents::Awake() {
    if (!IsRegisteredInstance()) {
        return;
    }
    engine::Handle<MapObjectEvents> self(this);
    auto& targets = server_client::ServerEventApplier::Targets();
    targets.onInteractableDoorStateChange = [self](const server_client::InteractableValueRecord& record) {
        if (self) {
            ApplyDoorState(record);
        }
    };
    targets.onMetalDetectorTouched = [self](const server_client::MetalDetectorRecord& record) {
        if (self) {
            ApplyMetalDetectorTouched(record);
        }
    };
}

} // namespace match
