#pragma once

#include "core/game_enums.h"
#include "core/guide_popups_progress.h"

#include <functional>
#include <optional>

namespace core {

// The guide popups as the layers below the interface see them: the match's interface registers its
// popups manager here (through GameServices) while it exists, and every caller skips the call when
// none is registered, so the appliers, the match and the players need no interface header.
class IGuidePopupsService {
public:
    virtual ~IGuidePopupsService() = default;
    // Shows the popup of `type` once in the player's life, when the setting allows and no other
    // popup shows; with `autoClose` it closes itself after its duration.
    virtual void ShowGuidePopupIfNeeded(GuidePopupType type, bool autoClose) = 0;
    virtual void ClosePopupIfOpen(GuidePopupType type) = 0;
    virtual void CloseCurrentPopupIfNeeded() = 0;
    // Runs `action` after `seconds` of real time, unless the manager is gone by then.
    virtual void RunAfterRealtime(float seconds, std::function<void()> action) = 0;
};

// The popups that follow from an event of play; each is shown with auto-close, and only when a
// popups manager exists.
class GuidePopupTriggers {
public:
    static constexpr float DelaySeconds = 1.0f;

    // The popup a touched metal detector stands for, by the local role.
    static GuidePopupType MetalDetectorGuide(PlayerRole role);
    // The popup of arriving at a height level, by the local role; none for the other levels.
    static std::optional<GuidePopupType> AreaGuide(PlayerRole role, HeightLevel level);
    // The popup of a match's start, by the local role and the game's map; none (logged) for a map
    // without one.
    static std::optional<GuidePopupType> MapStartGuide(PlayerRole role, MapId map);

    static void ShowMetalDetectorGuide();
    static void ShowAreaGuide(HeightLevel level);
    // A second after the start transition: the start-of-map popup of the local role.
    static void ShowMapStartGuideDelayed();
    // A second after a day-to-night transition, if it is still night: a prisoner's explanation of
    // the underground and the vents, then the night popup (which only shows when no popup is on).
    static void ShowNightGuideDelayed();

    // Shows one popup with auto-close; nothing without a popups manager.
    static void Show(GuidePopupType type);
};

} // namespace core
