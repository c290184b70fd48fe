#pragma once

#include "engine/base/handle.h"
#include "engine/world/singleton.h"

namespace engine {
class GameObject;
class Text;
} // namespace engine

namespace match {

// The match's lasting notices: the restricted area the local player stands in, and the energy buff
// with its seconds left.
class PresistentNotificationsUIManager : public engine::Singleton<PresistentNotificationsUIManager> {
public:
    engine::Handle<engine::GameObject> notificationsParent;
    engine::Handle<engine::GameObject> restrictedAreaNotification;
    engine::Handle<engine::GameObject> energizedNotification;
    engine::Handle<engine::Text> energizedNotificationText;

    void Awake() override;
    void Update() override;

    void SetRestrictedAreaNotification(bool show);
    void SetEnergizedNotification(bool show);
    void DisableNotifications();
};

} // namespace match
