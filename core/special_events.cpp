/*
 * Maps each gameplay event to the windows it must close, and holds no state itself. The window
 * manager and the popup service are looked up on each call, and the steps of an absent one are
 * skipped.
 */
#include "core/special_events.h"

#include "core/game_services.h"
#include "core/guide_popup_triggers.h"
#include "core/ui_window.h"
#include "engine/base/log.h"

#include <string>

namespace core {

void SpecialEventsHandler::HandleSpeicalEvents(SpecialEventType type) {
    UIWindowsManager* windows = UIWindowsManager::Instance();
    switch (type) {
    case SpecialEventType::PositionTeleportation:
        if (windows != nullptr) {
            for (WindowType window : {WindowType::Loot, WindowType::Crafting, WindowType::Trade,
                                      WindowType::Storage, WindowType::Task}) {
                windows->CloseWindowIfOpen(window);
            }
        }
        return;
    case SpecialEventType::Transition:
        if (windows != nullptr) {
            windows->CloseAllWindows();
        }
        // Stands outside the window check, so the popup is closed even when there is no window
        // manager.
        if (auto* popups = GameServices<IGuidePopupsService>::Get()) {
            popups->CloseCurrentPopupIfNeeded();
        }
        return;
    case SpecialEventType::InventoryChangeFromServer:
        if (windows != nullptr) {
            windows->CloseWindowIfOpen(WindowType::Trade);
        }
        return;
    }
    // Each case returns, so only a value outside the enum gets here.
    engine::Log::Error("Missing special event type " + std::to_string(static_cast<int>(type)));
}

} // namespace core
