#pragma once

#include "core/chat_service.h"
#include "core/game_services.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/tween/tween.h"
#include "engine/world/component.h"
#include "server_client/packet_tags.h"
#include "server_client/server_events.h"
#include "server_client/voice_chat_manager.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class InputField;
class RectTransform;
class Text;
class VerticalLayoutGroup;
} // namespace engine

namespace ui {

using server_client::ChatChannel;

// How a shown message is coloured and tagged.
enum class ChatSenderType : std::uint8_t { IsSender = 0, Lobby = 1, Guard = 2, Prisoner = 3 };

// The text chat of the lobby and the match, on the everyone and own-role channels. Each message goes
// to the server and is shown when the server sends it back (also the local player's own). One of the
// two layouts below exists per scene; it is the chat window, the chat keys' target and what the
// voice chat asks about the chat.
class ChatUI : public core::UIWindow, public core::IChatService, public server_client::IVoiceChatWindow {
public:
    engine::Handle<engine::InputField> chatMessageIF;
    engine::Handle<engine::RectTransform> messagesParent;
    engine::Handle<engine::VerticalLayoutGroup> verticalLayoutGroup;

    static ChatUI* Instance();

    void OnStart() override;
    void OnGameStart() override;
    void OnDestroy() override;
    void OpenWindow() override;
    void Update() override;

    virtual void SwitchChannels() override;
    virtual void SetChannel(ChatChannel channel);
    virtual void AddMessage(const std::string& senderName, const std::string& text, ChatSenderType type,
                            bool escaped) = 0;

    // The chat key: toggles the window, but an open window holding typed text stays open.
    void HandleKeyToTogglePressed() override;
    void SendChatMessage();
    bool CanSendMessage() const;
    ChatChannel GetChannel() const { return channel_; }
    ChatChannel GetCurrentChanel() const { return channel_; }

    std::string GetMessageTitle(const std::string& senderName, ChatSenderType type, bool escaped) const;
    static std::string GetColorBySenderType(ChatSenderType type);
    std::string GetSenderChannel(ChatSenderType type) const;

    // The server's chat line of a player: cleaned, shown in the sender's bubble, and added here when
    // it may reach the local player.
    void HandleChatMessage(const server_client::ChatMessageRecord& record);

    // server_client::IVoiceChatWindow
    ChatChannel CurrentChannel() const override { return channel_; }
    bool IsChatOpen() const override { return IsWindowOpen(); }
    bool HasPhoneVoiceControl() const override { return false; }
    void SetPhoneVoiceControlVisible(bool) override {}

protected:
    // After a send on a desktop the window closes.
    virtual bool ClosesAfterSend() const = 0;
    virtual void AfterFrameStep() {}

    ChatChannel channel_ = ChatChannel::All;
    bool skipEnter_ = false;

private:
    double nextSendTime_ = 0.0;
    bool isInstance_ = false;
    std::unique_ptr<core::ScopedGameService<core::IChatService>> keysRegistration_;
    std::unique_ptr<core::ScopedGameService<server_client::IVoiceChatWindow>> voiceRegistration_;
    static inline engine::Handle<ChatUI> instance_;
};

// One message of the phone history (and of its popup).
class ChatMobileMessageUI : public engine::Component {
public:
    engine::Handle<engine::Image> backgroundImage;
    engine::Handle<engine::Text> senderNameText;
    engine::Handle<engine::Text> messageText;
    engine::Color myMessageColor{0.95f, 0.85f, 0.35f, 0.9f};
    engine::Color othersMessageColor{0.2f, 0.22f, 0.26f, 0.9f};

    void Fill(const std::string& head, const std::string& text, bool own);
};

// The phone layout: a scrolling history with send and channel buttons, and a short popup of each
// message that arrives while the window is closed.
class ChatMobileUI : public ChatUI {
public:
    using MessageTemplate = std::function<ChatMobileMessageUI*(engine::GameObject* parent)>;

    MessageTemplate chatMessageTemplate;
    float popUpMessageDestroyTime = 4.0f;
    engine::Color popUpMessageColor{0.1f, 0.1f, 0.12f, 0.85f};
    engine::Handle<engine::Text> titleText;
    engine::Handle<engine::Button> sendMessageButton;
    engine::Handle<engine::RectTransform> messagePopupParent;
    engine::Handle<engine::Image> channelSwitchButtonImage;
    std::string prisonerHeadSprite = "UI/PrisonerHead";
    std::string guardHeadSprite = "UI/GuardHead";
    std::string prisonerGuardHeadSprite = "UI/PrisonerGuardHead";

    void OpenWindow() override;
    void SetChannel(ChatChannel channel) override;
    void AddMessage(const std::string& senderName, const std::string& text, ChatSenderType type,
                    bool escaped) override;
    void OnSwitchChannelButton() { SwitchChannels(); }
    void OnMessageIFChange();

    const std::vector<engine::Handle<ChatMobileMessageUI>>& History() const { return history_; }
    // The popup shown now, or null.
    ChatMobileMessageUI* Popup() const { return popup_.Get(); }

protected:
    bool ClosesAfterSend() const override { return false; }
    void AfterFrameStep() override;

private:
    void ShowPopup(const std::string& head, const std::string& text, bool own);
    void GrowContent();
    void ScrollToNewest();

    std::vector<engine::Handle<ChatMobileMessageUI>> history_;
    engine::Handle<ChatMobileMessageUI> popup_;
    std::vector<engine::Tween> popupFades_;
};

// One line of the desktop history; it fades out `timeToLive` seconds after it arrived while the chat
// is closed.
class ChatStandaloneMessageUI : public engine::Component {
public:
    engine::Handle<engine::Text> messageText;
    float timeToLive = 8.0f;
    engine::Tween fade;

    // Stops a running fade and leaves the line as the fade's end does: white again and hidden.
    void FinishFade();
};

// The desktop layout: a short history beside the input line, fading while the chat is closed and shown
// whole while it is open, with a hint of the channel in the empty input line.
class ChatStandaloneUI : public ChatUI {
public:
    using MessageTemplate = std::function<ChatStandaloneMessageUI*(engine::GameObject* parent)>;

    MessageTemplate chatMessageTemplate;
    engine::Handle<engine::Text> inputFieldPlaceholder;
    int maxMessagesInHistory = 10;

    void OpenWindow() override;
    void CloseWindow() override;
    void SetChannel(ChatChannel channel) override;
    void AddMessage(const std::string& senderName, const std::string& text, ChatSenderType type,
                    bool escaped) override;

    const std::deque<engine::Handle<ChatStandaloneMessageUI>>& Messages() const { return messages_; }

protected:
    bool ClosesAfterSend() const override { return true; }

private:
    std::deque<engine::Handle<ChatStandaloneMessageUI>> messages_;
};

// Keeps the layout of this platform and registers it as the chat window; the other is destroyed.
class ChatPlatformHandler : public engine::Component {
public:
    engine::Handle<ChatMobileUI> mobileChatUI;
    engine::Handle<ChatStandaloneUI> standaloneChatUI;
    engine::Handle<core::UIWindowsManager> windowsManager;
    engine::Handle<engine::GameObject> mobileUIPack;
    engine::Handle<engine::GameObject> standaloneUIPack;

    // Chooses the layout; the handler is set up first, so this runs as it is made.
    void Choose();
};

// Builds both chat layouts under `parent` and keeps the one of this platform, registered with
// `windows`. Returns the chat window kept.
ChatUI* BuildChat(engine::GameObject* parent, core::UIWindowsManager* windows);

} // namespace ui
