/*
 * Shows chat records from the server as lines on screen and sends the typed text as requests, with
 * a shared base and a phone and a desktop layout on top of it. A record is filtered, cut to the
 * length limit and matched to its sender, then handed to the layout's AddMessage, which makes a
 * row from chatMessageTemplate. Typed text goes out only through CanSendMessage, which also keeps
 * the pause between two messages. OnStart has to run before records arrive, since it installs the
 * callback that OnDestroy removes. The handler at the end keeps one layout and puts it in the
 * chat's window slot.
 */
#include "ui/chat_ui.h"

#include "core/audio_manager.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/base/utf8.h"
#include "engine/input/input.h"
#include "engine/platform/input_devices.h"
#include "engine/platform/platform.h"
#include "engine/platform/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/player_labels.h"
#include "match/player_references.h"
#include "match/proximity_manager.h"
#include "match/remote_players_registry.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "ui/string_filter_manager.h"

#include <algorithm>

#include <fmt/format.h>

namespace ui {

using engine::GameObject;
using engine::Handle;

namespace {

std::string T(std::string_view key) {
    return core::TranslationManager::GetTranslation(key);
}

void PlayNewMessage() {
    if (auto* effects = core::AudioEffectsManager::Instance()) {
        effects->PlaySound(core::SoundEffect::NewMessage, core::AudioLayer::UI);
    }
}

// Any role other than Prisoner gives false, and the channel titles, sprites and hints then take
// their guard form.
bool LocalIsPrisoner() {
    return core::GameSessionState::localRole == core::PlayerRole::Prisoner;
}

} // namespace

// --- ChatUI ---------------------------------------------------------------------------------------

ChatUI* ChatUI::Instance() {
    return instance_.Get();
}

// The first living chat becomes the instance. A second one logs and returns before it registers
// anything, so the first keeps receiving the messages.
void ChatUI::OnStart() {
    if (instance_ && instance_.Get() != this) {
        engine::Log::Error("There are 2 Instances of this");
        return;
    }
    instance_ = Handle<ChatUI>(this);
    // Remembers that this chat did the registering, so that OnDestroy of a refused second chat
    // leaves the shared callback alone.
    isInstance_ = true;
    if (chatMessageIF) {
        // The same constant limits incoming lines in HandleChatMessage.
        chatMessageIF->characterLimit = core::GlobalManager::gameConstants.ChatMessageMaxLength;
    }
    SetChannel(ChatChannel::All);
    const Handle<ChatUI> self(this);
    // Both registrations get a test of whether the chat still exists along with the pointer to it.
    const auto alive = [self] { return static_cast<bool>(self); };
    keysRegistration_ = std::make_unique<core::ScopedGameService<core::IChatService>>(this, alive);
    voiceRegistration_ =
        std::make_unique<core::ScopedGameService<server_client::IVoiceChatWindow>>(this, alive);
    // There is one chat callback for the whole applier, and this assignment replaces whatever was
    // there. It captures a handle, so a late record finds the chat gone instead of a dangling
    // pointer.
    server_client::ServerEventApplier::Targets().onChatMessage =
        [self](const server_client::ChatMessageRecord& record) {
            if (self) {
                self->HandleChatMessage(record);
            }
        };
}

// The call is virtual, so the layout also redraws its title or hint for the role channel.
void ChatUI::OnGameStart() {
    SetChannel(ChatChannel::Role);
}

void ChatUI::OnDestroy() {
    // Only the chat that installed the callback may remove it.
    if (isInstance_) {
        instance_.Reset();
        server_client::ServerEventApplier::Targets().onChatMessage = nullptr;
    }
    keysRegistration_.reset();
    voiceRegistration_.reset();
    UIWindow::OnDestroy();
}

// Can return without opening, when the manager reports an open window. The layouts' overrides
// therefore check IsWindowOpen after calling this.
void ChatUI::OpenWindow() {
    if (auto* windows = core::UIWindowsManager::Instance();
        windows != nullptr && windows->AnyWindowOpen(core::WindowType::Chat)) {
        return;
    }
    UIWindow::OpenWindow();
    skipEnter_ = true;
    if (chatMessageIF) {
        chatMessageIF->ActivateInputField();
    }
}

void ChatUI::Update() {
    if (skipEnter_) {
        // The Enter press that opened the window is not also a send; the field may have taken that
        // same press as the end of its edit, so it is focused again.
        skipEnter_ = false;
        if (chatMessageIF && !chatMessageIF->isFocused()) {
            chatMessageIF->ActivateInputField();
        }
    } else if (engine::Input::GetKeyDown(engine::Key::Return) ||
               engine::Input::GetKeyDown(engine::Key::KeypadEnter)) {
        SendChatMessage();
    }
    // Runs after both branches, so the phone layout's send button already reflects a message sent
    // in this same frame.
    AfterFrameStep();
}

// Before the match starts the channel cannot be switched by hand, and neither can it while the
// chat's object is inactive.
void ChatUI::SwitchChannels() {
    if (!gameObject()->activeSelf() || !core::GameSessionState::matchStarted) {
        return;
    }
    SetChannel(channel_ == ChatChannel::All ? ChatChannel::Role : ChatChannel::All);
}

void ChatUI::SetChannel(ChatChannel channel) {
    channel_ = channel;
}

// With text in the open field the key is taken as part of the typing and does not close the
// window. An empty field lets it toggle.
void ChatUI::HandleKeyToTogglePressed() {
    if (IsWindowOpen() && chatMessageIF && !chatMessageIF->text().empty()) {
        return;
    }
    ToggleWindow();
}

// The clock is real time, so a changed time scale does not stretch the pause. The comparison is
// strict: after a message at 12.0 with a delay of 1.0, sending is possible again only past 13.0.
bool ChatUI::CanSendMessage() const {
    return engine::Time::realtimeSinceStartupAsDouble() > nextSendTime_ && chatMessageIF &&
           !chatMessageIF->text().empty();
}

// No line is added to the history here. The player's own message appears when its record comes
// back through HandleChatMessage. If sending is refused, the text stays and the field is focused
// again so that typing can go on.
void ChatUI::SendChatMessage() {
    if (CanSendMessage()) {
        nextSendTime_ = engine::Time::realtimeSinceStartupAsDouble() +
                        core::GlobalManager::gameConstants.MinDelayBetweenMessages;
        // The text has to be read before the field is emptied on the next line.
        server_client::ClientRequestsSender::ChatMessage(channel_, chatMessageIF->text());
        chatMessageIF->SetText("");
        if (ClosesAfterSend()) {
            CloseWindow();
        }
        return;
    }
    if (chatMessageIF) {
        chatMessageIF->ActivateInputField();
    }
}

// The guard and prisoner colours are repeated in ChatStandaloneUI::SetChannel, so a change here
// needs the same change there. A value outside the enum is logged and gets the lobby colour.
std::string ChatUI::GetColorBySenderType(ChatSenderType type) {
    switch (type) {
    case ChatSenderType::IsSender:
        return "yellow";
    case ChatSenderType::Lobby:
        return "#D5ECE9";
    case ChatSenderType::Guard:
        return "#00A8FF";
    case ChatSenderType::Prisoner:
        return "#FFCD4C";
    }
    engine::Log::Error("Missing chat sender type");
    return "#D5ECE9";
}

// The tag follows from the sender type and the local state. For a local guard, a guard's line gets
// the team tag and a prisoner's line the all tag, while the player's own line goes by the selected
// channel. In the lobby there is no tag.
std::string ChatUI::GetSenderChannel(ChatSenderType type) const {
    if (core::GameSessionState::IsInLobby()) {
        return "";
    }
    bool team = false;
    switch (type) {
    case ChatSenderType::IsSender:
        team = channel_ == ChatChannel::Role;
        break;
    case ChatSenderType::Prisoner:
        team = LocalIsPrisoner();
        break;
    case ChatSenderType::Guard:
        team = core::GameSessionState::localRole == core::PlayerRole::Guard;
        break;
    case ChatSenderType::Lobby:
        break;
    }
    return T(team ? "ChatUI.TeamChannelTag" : "ChatUI.AllChannelTag");
}

std::string ChatUI::GetMessageTitle(const std::string& senderName, ChatSenderType type, bool escaped) const {
    // A name is another player's text: it must never form a tag of the head.
    std::string head = "<color=" + GetColorBySenderType(type) + "><b>" +
                       engine::RichText::Escape(senderName) + "</b><size=80%>" + GetSenderChannel(type) +
                       "</size></color>";
    // Added after the head's colour tag has closed, so it shows in its own colour and not the
    // sender's.
    if (escaped) {
        head += "<color=#FF7B75>" + T("ChatUI.EscapedTag") + "</color>";
    }
    return head;
}

// The checks run from the text to the sender to the distance, and each one that fails ends the
// handling. Lines of the local player leave early, since they need neither the registry nor a
// bubble nor the proximity test.
void ChatUI::HandleChatMessage(const server_client::ChatMessageRecord& record) {
    const auto* filter = StringFilterManager::Instance();
    // Without a filter the line is dropped rather than shown unfiltered.
    if (filter == nullptr) {
        engine::Log::Error("A chat line came with no string filter in the scene; it is not shown");
        return;
    }
    std::string text = filter->FilterString(record.text);
    const int maxLength = core::GlobalManager::gameConstants.ChatMessageMaxLength;
    // The limit is measured after filtering, so it holds for the text that is shown. Length counts
    // UTF-16 units, in which an emoji takes at least two. A limit of zero or less turns the cut
    // off, and testing that first keeps a negative value from becoming a huge size_t.
    if (maxLength > 0 && engine::Utf16Length(text) > static_cast<std::size_t>(maxLength)) {
        engine::Log::Warning(fmt::format("A chat line of player {0} is longer than {1} characters and is cut",
                                         record.playerId, maxLength));
        text = engine::TruncateUtf16(text, static_cast<std::size_t>(maxLength));
    }
    if (record.playerId == core::GameSessionState::localPlayerId.load()) {
        AddMessage(filter->FilterString(core::GameSessionState::localPlayerName), text,
                   ChatSenderType::IsSender, core::GameSessionState::HasLocalPrisonerEscaped());
        return;
    }
    match::RemotePlayer* player = match::RemotePlayersRegistry::GetPlayer(record.playerId, false);
    if (player == nullptr || !player->info) {
        engine::Log::Warning(
            fmt::format("A chat line of the unknown player {0} is skipped", record.playerId));
        return;
    }
    // The bubble comes before the proximity test, so it is shown even when the line does not reach
    // the chat window. A player without references just gets no bubble.
    if (player->references && player->references->playerChatBubbleLogic) {
        player->references->playerChatBubbleLogic->ShowMessage(text);
    }
    if (!match::ProximityManager::CanTransmitChatMessageToPlayer(*player)) {
        return;
    }
    // Roles count only once the match has started. From then on every role other than Prisoner is
    // shown as a guard.
    ChatSenderType type = ChatSenderType::Lobby;
    if (core::GameSessionState::matchStarted) {
        type = player->info->role == core::PlayerRole::Prisoner ? ChatSenderType::Prisoner
                                                                : ChatSenderType::Guard;
    }
    AddMessage(filter->FilterString(player->info->name), text, type, player->info->escaped);
}

// --- Phone layout ---------------------------------------------------------------------------------

void ChatMobileMessageUI::Fill(const std::string& head, const std::string& text, bool own) {
    if (senderNameText) {
        senderNameText->text = head;
    }
    if (messageText) {
        messageText->text = text;
    }
    if (backgroundImage) {
        backgroundImage->color = own ? myMessageColor : othersMessageColor;
    }
}

// The sprite and title depend on the local role at the moment of the call, so a role that changes
// later shows only after the next SetChannel.
void ChatMobileUI::SetChannel(ChatChannel channel) {
    ChatUI::SetChannel(channel);
    if (channelSwitchButtonImage) {
        channelSwitchButtonImage->sprite = channel != ChatChannel::Role ? prisonerGuardHeadSprite
                                           : LocalIsPrisoner()          ? prisonerHeadSprite
                                                                        : guardHeadSprite;
    }
    if (titleText) {
        titleText->text = T(channel == ChatChannel::All ? "ChatUI.Mobile.Title.All"
                            : LocalIsPrisoner()         ? "ChatUI.Mobile.Title.Prisoner"
                                                        : "ChatUI.Mobile.Title.Guard");
    }
}

void ChatMobileUI::OpenWindow() {
    const bool wasOpen = IsWindowOpen();
    ChatUI::OpenWindow();
    // The base may have refused to open. A window that was already open still goes on to be
    // measured and scrolled.
    if (!wasOpen && !IsWindowOpen()) {
        return;
    }
    GrowContent();
    ScrollToNewest();
}

void ChatMobileUI::OnMessageIFChange() {
    if (sendMessageButton) {
        sendMessageButton->interactable = CanSendMessage();
    }
}

// The field's listener reports only changes of the text. The pause between messages runs out
// without one, so the button has to be checked every frame as well.
void ChatMobileUI::AfterFrameStep() {
    OnMessageIFChange();
}

void ChatMobileUI::AddMessage(const std::string& senderName, const std::string& text, ChatSenderType type,
                              bool escaped) {
    if (!chatMessageTemplate) {
        return;
    }
    const std::string head = GetMessageTitle(senderName, type, escaped);
    const bool own = type == ChatSenderType::IsSender;
    GameObject* parent = messagesParent ? messagesParent->gameObject() : gameObject();
    if (ChatMobileMessageUI* row = chatMessageTemplate(parent)) {
        row->Fill(head, text, own);
        history_.emplace_back(row);
    }
    // A closed window gets a second row from the same template as a popup, besides the one in the
    // history. The sound plays only in this case, also for the player's own lines.
    if (!IsWindowOpen()) {
        ShowPopup(head, text, own);
        PlayNewMessage();
    }
    GrowContent();
    // Lines from others leave the scroll position alone, so they do not interrupt someone reading
    // older messages.
    if (own) {
        ScrollToNewest();
    }
}

void ChatMobileUI::GrowContent() {
    if (!messagesParent) {
        return;
    }
    // The layout is rebuilt first so that the preferred height includes the newest row.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(messagesParent.Get());
    if (!verticalLayoutGroup) {
        return;
    }
    const float preferred = verticalLayoutGroup->preferredHeight();
    // The content only grows here: at a height of 200, a preferred height of 270 raises it to 270,
    // while 150 leaves it at 200.
    if (preferred > messagesParent->rect().height) {
        messagesParent->SetSizeDelta({0.0f, preferred});
    }
}

void ChatMobileUI::ScrollToNewest() {
    if (messagesParent) {
        messagesParent->SetAnchoredPosition({0.0f, 0.0f});
    }
}

void ChatMobileUI::ShowPopup(const std::string& head, const std::string& text, bool own) {
    // There is one popup at a time. The old one's tweens are killed before its object is
    // destroyed, so that they do not go on driving its parts. A popup that has already faded out
    // leaves an empty handle, and then only the list is cleared.
    if (popup_) {
        for (engine::Tween& fade : popupFades_) {
            fade.Kill();
        }
        engine::Object::Destroy(popup_->gameObject());
        popup_.Reset();
    }
    popupFades_.clear();
    if (!chatMessageTemplate || !messagePopupParent) {
        return;
    }
    ChatMobileMessageUI* popup = chatMessageTemplate(messagePopupParent->gameObject());
    if (popup == nullptr) {
        return;
    }
    popup_ = Handle<ChatMobileMessageUI>(popup);
    popup->Fill(head, text, own);
    engine::RectTransform* rect = engine::RectOf(popup->gameObject());
    rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal,
                                    messagePopupParent->rect().width);
    popup->transform()->SetLocalPosition({0.0f, 0.0f, 0.0f});
    // Fill has just set the colour for own or others' messages, so the popup's colour must be set
    // after it.
    if (popup->backgroundImage) {
        popup->backgroundImage->color = popUpMessageColor;
    }
    auto* tweens = engine::TweenSystem::Current();
    // With no tween system the popup stays in place until the next one replaces it.
    if (tweens == nullptr) {
        return;
    }
    // Slides the popup from its start at y 0 to 80 below. Unscaled time keeps it moving when the
    // game's time is slowed or stopped.
    popupFades_.push_back(tweens->LocalMoveY(popup->transform(), -80.0f, 0.5f)
                              .SetEase(engine::Ease::OutCirc)
                              .SetTime(engine::TweenTime::Unscaled));
    // The fade takes 0.5 seconds, so it starts that much early and ends at
    // popUpMessageDestroyTime: with 3 seconds it runs from 2.5 to 3.
    const float delay = popUpMessageDestroyTime - 0.5f;
    const Handle<ChatMobileMessageUI> handle(popup);
    // Takes an image or a text alike. It captures by reference because it is called only inside
    // this function, whereas the completion callback runs later and holds its own copy of the
    // handle.
    const auto fade = [&](auto* graphic, bool last) {
        if (graphic == nullptr) {
            return;
        }
        engine::Tween tween =
            tweens->Fade(graphic, 0.0f, 0.5f).SetDelay(delay).SetTime(engine::TweenTime::Unscaled);
        if (last) {
            // The popup goes once its last part has faded.
            tween.OnComplete([handle] {
                if (handle) {
                    engine::Object::Destroy(handle->gameObject());
                }
            });
        }
        popupFades_.push_back(tween);
    };
    // All three parts share the delay and duration, so they fade together. The message text goes
    // last and carries the callback that destroys the popup.
    fade(popup->backgroundImage.Get(), false);
    fade(popup->senderNameText.Get(), false);
    fade(popup->messageText.Get(), true);
}

// --- Desktop layout -------------------------------------------------------------------------------

void ChatStandaloneMessageUI::FinishFade() {
    // The tween is stopped before the colour is reset, so it cannot write its alpha over it.
    fade.Kill();
    if (messageText) {
        // Full opacity is restored although the line is hidden next, because OpenWindow activates
        // the same object again and expects it to be readable.
        messageText->color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    }
    gameObject()->SetActive(false);
}

void ChatStandaloneUI::SetChannel(ChatChannel channel) {
    // The channel's name is worked out before the base stores the channel, so an unknown value is
    // logged and leaves the current channel as it was.
    std::string target;
    if (channel == ChatChannel::Role) {
        const bool prisoner = LocalIsPrisoner();
        target = std::string("<color=") + (prisoner ? "#FFCD4C" : "#00A8FF") + "><b>" +
                 T(prisoner ? "Role.Prisoner" : "Role.Guard") + "s</b></color>";
    } else if (channel == ChatChannel::All) {
        target = "<color=#FFF556><b>" + T("ChatUI.Computer.All") + "</b></color>";
    } else {
        engine::Log::Error("Missing channel!");
        return;
    }
    ChatUI::SetChannel(channel);
    if (!inputFieldPlaceholder) {
        return;
    }
    std::string hint = core::SafeStringFormat::Format(T("ChatUI.Computer.Hint"), target);
    // The hint about the key appears only when SwitchChannels would act on it, which is after the
    // match has started.
    if (core::GameSessionState::matchStarted) {
        hint += T("ChatUI.Computer.TabToSwitchChannels");
    }
    inputFieldPlaceholder->text = hint;
}

void ChatStandaloneUI::AddMessage(const std::string& senderName, const std::string& text, ChatSenderType type,
                                  bool escaped) {
    // Unlike on the phone, the sound depends on the sender and not on whether the window is open.
    if (type != ChatSenderType::IsSender) {
        PlayNewMessage();
    }
    if (!chatMessageTemplate) {
        return;
    }
    GameObject* parent = messagesParent ? messagesParent->gameObject() : gameObject();
    ChatStandaloneMessageUI* message = chatMessageTemplate(parent);
    if (message == nullptr) {
        return;
    }
    // Index 0 belongs to the empty top row, so the newest line goes right after it and ahead of
    // the older ones.
    message->gameObject()->SetSiblingIndex(1);
    if (message->messageText) {
        message->messageText->text = GetMessageTitle(senderName, type, escaped) + ": " + text;
    }
    messages_.emplace_back(message);
    // The oldest line is at the front, so with a maximum of 5 the sixth message removes the first.
    // Raising a negative maximum to 0 keeps the cast from turning it into a huge number.
    while (messages_.size() > static_cast<std::size_t>(std::max(maxMessagesInHistory, 0))) {
        if (messages_.front()) {
            engine::Object::Destroy(messages_.front()->gameObject());
        }
        messages_.pop_front();
    }
    if (messagesParent) {
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(messagesParent.Get());
    }
    auto* tweens = engine::TweenSystem::Current();
    // Lines that arrive while the window is open do not fade. CloseWindow hides them later.
    if (IsWindowOpen() || tweens == nullptr || !message->messageText) {
        return;
    }
    const Handle<ChatStandaloneMessageUI> handle(message);
    // The fade lasts one second and starts one second early, so the line is gone at timeToLive:
    // with 8 seconds it fades from 7 to 8. FinishFade then hides the line but keeps it in the
    // history.
    message->fade = tweens->Fade(message->messageText.Get(), 0.0f, 1.0f)
                        .SetDelay(message->timeToLive - 1.0f)
                        .SetTime(engine::TweenTime::Unscaled)
                        .OnComplete([handle] {
                            if (handle) {
                                handle->FinishFade();
                            }
                        });
}

void ChatStandaloneUI::OpenWindow() {
    const bool wasOpen = IsWindowOpen();
    ChatUI::OpenWindow();
    if (!wasOpen && !IsWindowOpen()) {
        return;
    }
    for (const auto& message : messages_) {
        if (!message) {
            continue;
        }
        // A line caught in mid-fade is stopped and made opaque first. FinishFade also deactivates
        // it, so the activation below has to come after.
        if (message->fade.IsActive()) {
            message->FinishFade();
        }
        message->gameObject()->SetActive(true);
    }
}

void ChatStandaloneUI::CloseWindow() {
    ChatUI::CloseWindow();
    // Hides the whole history at once, but destroys none of it, so the next OpenWindow can show it
    // again.
    for (const auto& message : messages_) {
        if (message) {
            message->gameObject()->SetActive(false);
        }
    }
}

// --- Choosing the layout --------------------------------------------------------------------------

void ChatPlatformHandler::Choose() {
    // The pack that does not fit the platform is destroyed even when there is no windows manager
    // to register the other one with.
    const bool mobile = engine::Platform::IsMobile();
    if (mobile) {
        if (standaloneUIPack) {
            engine::Object::Destroy(standaloneUIPack.Get());
        }
    } else if (mobileUIPack) {
        engine::Object::Destroy(mobileUIPack.Get());
    }
    if (!windowsManager) {
        return;
    }
    // Both sides are cast to the base window because the two layouts are different types and the
    // conditional needs a common one.
    core::UIWindow* chat = mobile ? static_cast<core::UIWindow*>(mobileChatUI.Get())
                                  : static_cast<core::UIWindow*>(standaloneChatUI.Get());
    windowsManager->SetWindow(core::WindowType::Chat, chat);
}

} // namespace ui
