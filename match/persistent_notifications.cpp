/*
 * Switches the lasting notices on and off and keeps the energy countdown text current. The setters
 * only change active flags; Update reads the energy notice's flag and rewrites its text while it
 * is on.
 */
#include "match/persistent_notifications.h"

#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/stamina_and_buffs.h"

namespace match {

void PresistentNotificationsUIManager::Awake() {
    // An instance that is not the registered one leaves the interface untouched.
    if (!IsRegisteredInstance()) {
        return;
    }
    if (notificationsParent) {
        for (std::size_t i = 0; i < notificationsParent->childCount(); ++i) {
            notificationsParent->GetChild(i)->SetActive(false);
        }
    }
    if (energizedNotificationText) {
        energizedNotificationText->text.clear();
    }
}

void PresistentNotificationsUIManager::Update() {
    if (!energizedNotification || !energizedNotification->activeSelf() || !energizedNotificationText) {
        return;
    }
    const PlayerBuffsManager* buffs = PlayerBuffsManager::Instance();
    const float left = buffs ? buffs->GetEnergyLeft() : 0.0f;
    // The cast drops the fraction: 4.9 shows as 4s and anything below 1 as 0s, as does a missing
    // buffs manager.
    energizedNotificationText->text = core::SafeStringFormat::Format(
        core::TranslationManager::GetTranslation("PresistentNotifications.Energized"),
        {std::to_string(static_cast<int>(left)) + "s"});
}

void PresistentNotificationsUIManager::SetRestrictedAreaNotification(bool show) {
    if (restrictedAreaNotification) {
        restrictedAreaNotification->SetActive(show);
    }
}

void PresistentNotificationsUIManager::SetEnergizedNotification(bool show) {
    if (energizedNotification) {
        energizedNotification->SetActive(show);
    }
}

void PresistentNotificationsUIManager::DisableNotifications() {
    if (notificationsParent) {
        // Hides the whole group. Later setter calls still change their own notice's flag, but
        // nothing in this class turns the parent back on.
        notificationsParent->SetActive(false);
    }
}

} // namespace match
