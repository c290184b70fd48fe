#include "core/guide_popup_triggers.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "engine/base/log.h"

namespace core {
namespace {

IGuidePopupsService* Popups() {
    return GameServices<IGuidePopupsService>::Get();
}

} // namespace

GuidePopupType GuidePopupTriggers::MetalDetectorGuide(PlayerRole role) {
    return role == PlayerRole::Prisoner ? GuidePopupType::PrisonerMetalDetector
                                        : GuidePopupType::GuardMetalDetector;
}

std::optional<GuidePopupType> GuidePopupTriggers::AreaGuide(PlayerRole role, HeightLevel level) {
    if (role == PlayerRole::Prisoner) {
        switch (level) {
        case HeightLevel::Underground:
            return GuidePopupType::PrisonerUnderground;
        case HeightLevel::Vents:
            return GuidePopupType::PrisonerVents;
        default:
            return std::nullopt;
        }
    }
    switch (level) {
    case HeightLevel::Underground:
        return GuidePopupType::GuardUnderground;
    case HeightLevel::Roof:
        return GuidePopupType::GuardRoof;
    default:
        return std::nullopt;
    }
}

std::optional<GuidePopupType> GuidePopupTriggers::MapStartGuide(PlayerRole role, MapId map) {
    if (role == PlayerRole::Guard) {
        return GuidePopupType::GuardTasks;
    }
    switch (map) {
    case MapId::Map1:
        return GuidePopupType::PrisonerStartMap1;
    case MapId::Map2:
        return GuidePopupType::PrisonerStartMap2;
    case MapId::Map3:
        return GuidePopupType::PrisonerStartMap3;
    }
    engine::Log::Error("Missing Map");
    return std::nullopt;
}

void GuidePopupTriggers::Show(GuidePopupType type) {
    if (IGuidePopupsService* popups = Popups()) {
        popups->ShowGuidePopupIfNeeded(type, true);
    }
}

void GuidePopupTriggers::ShowMetalDetectorGuide() {
    Show(MetalDetectorGuide(GameSessionState::localRole));
}

void GuidePopupTriggers::ShowAreaGuide(HeightLevel level) {
    if (const auto type = AreaGuide(GameSessionState::localRole, level)) {
        Show(*type);
    }
}

void GuidePopupTriggers::ShowMapStartGuideDelayed() {
    if (IGuidePopupsService* popups = Popups()) {
        popups->RunAfterRealtime(DelaySeconds, [] {
            if (const auto type = MapStartGuide(GameSessionState::localRole, GameSessionState::map)) {
                Show(*type);
            }
        });
    }
}

void GuidePopupTriggers::ShowNightGuideDelayed() {
    if (IGuidePopupsService* popups = Popups()) {
        popups->RunAfterRealtime(DelaySeconds, [] {
            if (GameSessionState::isDay) {
                return;
            }
            if (GameSessionState::localRole == PlayerRole::Prisoner) {
                Show(GuidePopupType::PrisonerUndergroundVentsExplaination);
            }
            Show(GuidePopupType::GeneralNight);
        });
    }
}

} // namespace core
