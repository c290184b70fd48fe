/*
 * Shows case drops as short-lived lines and asks for a drop when a match ends well. The two halves
 * meet only through the server: DropsManager requests a drop and reports a received crate, while
 * CaseDropsUI draws a line when a player-got-drop event comes in. The list that registered last
 * owns the event target, through a static handle shared by all lists. BuildCaseDropsUI puts both
 * components on one object and wires the list before registering it.
 */
#include "ui/case_drops.h"

#include "core/game_session_state.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "ui/menu_widgets.h"

#include <algorithm>

#include <fmt/format.h>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

// --- CaseDropsUI ---------------------------------------------------------------------------------

void CaseDropsUI::RegisterApplier() {
    // The callback captures nothing and reads the static handle at each event, so registering a
    // second list redirects events to it without the first one's help.
    applierOwner_ = Handle<CaseDropsUI>(this);
    server_client::ServerEventApplier::Targets().onPlayerGotDrop =
        [](const server_client::PlayerGotDropRecord& drop) {
            if (applierOwner_) {
                applierOwner_->AddDrop(drop.prizeDefinitionId, drop.playerId);
            }
        };
}

void CaseDropsUI::OnDestroy() {
    // Only the current owner clears the target. If list B registered after list A, destroying A
    // later must leave B's callback in place.
    if (applierOwner_.Get() == this) {
        applierOwner_.Reset();
        server_client::ServerEventApplier::Targets().onPlayerGotDrop = nullptr;
    }
}

void CaseDropsUI::AddDrop(std::uint32_t prizeDefId, int playerId) {
    std::string name;
    // The local player's name comes from its own field, so this id is tested before the player
    // look-up.
    if (playerId == core::GameSessionState::localPlayerId.load()) {
        name = core::GameSessionState::localPlayerName;
    } else if (const auto player = core::GameSessionState::GetPlayer(playerId)) {
        name = player->name;
    } else {
        engine::Log::Warning(
            fmt::format("A case drop of player {0}, who is not in this game, is not shown", playerId));
        return;
    }
    const auto* inventory = server_client::EconomyInventoryManager::Instance();
    const auto* prize = inventory != nullptr ? inventory->GetItemByDefId(prizeDefId) : nullptr;
    if (prize == nullptr) {
        engine::Log::Warning(fmt::format("A case drop of the unknown item {0} is not shown", prizeDefId));
        return;
    }
    // Without a template there is nothing to build, and the drop is passed over without a log
    // entry.
    if (!caseDropItemUITemplate) {
        return;
    }
    // Lines() picks the parent by the same rule; change both together, or it will look for lines
    // in the wrong place.
    GameObject* parent = dropsParent ? dropsParent->gameObject() : gameObject();
    CaseDropItemUI* line = caseDropItemUITemplate(parent);
    if (line == nullptr) {
        return;
    }
    if (line->playerNameText) {
        line->playerNameText->text = core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("RewardItemDrop.Title"), name);
    }
    if (line->prizeNameText) {
        line->prizeNameText->text = prize->displayName;
    }
    if (line->rewardImage) {
        line->rewardImage->sprite = prize->sprite;
    }
    // The line can be destroyed before its time is up, for instance along with the whole list. The
    // handle is then empty and the delayed call does nothing.
    Handle<GameObject> lineObject(line->gameObject());
    line->Invoke(
        [lineObject] {
            if (lineObject) {
                engine::Object::Destroy(lineObject.Get());
            }
        },
        LineDuration);
}

std::vector<CaseDropItemUI*> CaseDropsUI::Lines() const {
    std::vector<CaseDropItemUI*> lines;
    GameObject* parent = dropsParent ? dropsParent->gameObject() : gameObject();
    for (GameObject* child : parent->children()) {
        // Children without the line component are skipped, so the parent may hold other objects as
        // well.
        if (auto* line = child->GetComponent<CaseDropItemUI>()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// --- DropsManager --------------------------------------------------------------------------------

void DropsManager::Register() {
    // Both registrations share this liveness check, which turns false once the component is gone.
    Handle<DropsManager> self(this);
    auto alive = [self] { return static_cast<bool>(self); };
    viewRegistration_ = std::make_unique<core::ScopedGameService<server_client::IDropsView>>(this, alive);
    serviceRegistration_ = std::make_unique<core::ScopedGameService<core::IDropsService>>(this, alive);
}

void DropsManager::OnDestroy() {
    // Released here in the reverse order of Register(), without waiting for the members' own
    // destruction.
    serviceRegistration_.reset();
    viewRegistration_.reset();
}

void DropsManager::OnGameEnd(core::GameEndReason reason) {
    // Only surviving the days or everyone escaping earns a drop, and explore mode earns none
    // however it ends.
    const bool earned =
        reason == core::GameEndReason::DaysPassed || reason == core::GameEndReason::AllEscaped;
    if (!earned || core::GameSessionState::IsExploreMode()) {
        return;
    }
    // This only sends the request; the outcome is handled in OnDropReceived.
    if (auto* backend = server_client::EconomyManager::Backend()) {
        backend->RequestCaseDrop();
    }
}

void DropsManager::OnDropReceived(const std::optional<core::EconomyItemBatch>& result) {
    if (!result) {
        return;
    }
    // The comparison is strict: id 899 is passed over, 900 counts. Only the first crate of the
    // batch is announced, even if it holds several.
    const auto crate = std::find_if(result->begin(), result->end(), [](const core::EconomyItem& item) {
        return item.defId > DropCrateDefIdFloor;
    });
    if (crate != result->end()) {
        // No line is drawn here. The local player's own drop also appears only when an event
        // reaches AddDrop.
        server_client::ClientRequestsSender::GotDrop(crate->defId);
    }
}

// --- The widget ----------------------------------------------------------------------------------

CaseDropItemUI* BuildCaseDropLine(GameObject* parent) {
    // The three cells take 150 + 32 + 140 = 322 of the list's 360 units of width, which leaves 38
    // for gaps and padding.
    GameObject* lineObject = w::Row("CaseDrop", parent, 40);
    w::Background(lineObject, {0.0f, 0.0f, 0.0f, 0.6f}, "UI/WhitePixel")->raycastTarget = false;
    w::Line(lineObject, 8, 4);
    auto* line = lineObject->AddComponent<CaseDropItemUI>();
    engine::Text* title =
        w::Label(w::Row("PlayerName", lineObject, 32, 150), "", false, 16, engine::TextAnchor::MiddleRight);
    title->richText = false; // a player's name is shown as written
    line->playerNameText = Handle<engine::Text>(title);
    GameObject* picture = w::Row("RewardImage", lineObject, 32, 32);
    auto* image = picture->AddComponent<engine::Image>();
    image->raycastTarget = false;
    line->rewardImage = Handle<engine::Image>(image);
    engine::Text* prize =
        w::Label(w::Row("PrizeName", lineObject, 32, 140), "", false, 16, engine::TextAnchor::MiddleLeft);
    prize->color = {1.0f, 0.92156863f, 0.015686275f, 1.0f};
    line->prizeNameText = Handle<engine::Text>(prize);
    return line;
}

CaseDropsUI* BuildCaseDropsUI(GameObject* hud) {
    GameObject* root = w::Place("CaseDropsUI", hud, {1, 1}, {1, 1}, {360, 220}, {-10, -60});
    w::Column(root, 6);
    auto* drops = root->AddComponent<CaseDropsUI>();
    // Template and parent are set before RegisterApplier(), because an event that found no
    // template would be lost.
    drops->caseDropItemUITemplate = BuildCaseDropLine;
    drops->dropsParent = Handle<engine::RectTransform>(engine::RectOf(root));
    drops->RegisterApplier();
    root->AddComponent<DropsManager>()->Register();
    return drops;
}

} // namespace ui
