#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace core {

// The guide popups, numbered in this order from 0 (the stored progress keeps these numbers).
enum class GuidePopupType : std::uint8_t {
    PrisonerLoot = 0,
    GuardMetalDetector = 1,
    GuardFirstSearch = 2,
    GuardArrest = 3,
    GuardFinishedTasks = 4,
    GuardItemShop = 5,
    GuardRoof = 6,
    GuardSoccerTask = 7,
    GuardTasks = 8,
    GuardSuccessfulSearch = 9,
    PrisonerCraft = 10,
    PrisonerStorage = 11,
    PrisonerSolitary = 12,
    PrisonerUnderground = 13,
    PrisonerVents = 14,
    PrisonerMetalDetector = 15,
    PrisonerEscaped = 16,
    PrisonerUndergroundVentsExplaination = 17,
    PrisonerWanted = 18,
    PrisonerStartMap1 = 19,
    PrisonerStartMap2 = 20,
    GeneralLobby = 21,
    GeneralNight = 22,
    GeneralEnergized = 23,
    GeneralRestrictedArea = 24,
    GuardUnderground = 25,
    PrisonerStartMap3 = 26,
};

inline constexpr int GuidePopupTypeCount = 27;

// Which guide popups the player has already seen; stored as {"guidePopupsShown": [numbers]}.
struct GuidePopupsProgressData {
    std::set<GuidePopupType> guidePopupsShown;

    bool WasShown(GuidePopupType type) const { return guidePopupsShown.contains(type); }
    void MarkShown(GuidePopupType type) { guidePopupsShown.insert(type); }

    std::string ToJson() const;
    // Nullopt (logged) only for text that is not a JSON object; an unknown number is logged and left out.
    static std::optional<GuidePopupsProgressData> FromJson(std::string_view text, std::string_view name);

    friend bool operator==(const GuidePopupsProgressData&, const GuidePopupsProgressData&) = default;
};

} // namespace core
