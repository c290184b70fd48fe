// The two chat layouts as the match canvas shows them.
#include "engine/platform/platform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "ui/chat_ui.h"
#include "ui/menu_widgets.h"

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

constexpr engine::Color kPanel{0.05f, 0.06f, 0.08f, 0.8f};

// Stored as the phone chat's template and called for history rows as well as the popup, so the
// parent can be the scroll content or the popup's place. The texts start empty and are set by
// ChatMobileMessageUI::Fill.
ChatMobileMessageUI* MobileRow(GameObject* parent) {
    GameObject* row = w::Row("ChatMessage", parent, 64.0f);
    auto* message = row->AddComponent<ChatMobileMessageUI>();
    message->backgroundImage = Handle<engine::Image>(w::Background(row, message->othersMessageColor));
    // The background takes no pointer hits, so it does not catch a touch meant for what lies
    // behind the row.
    message->backgroundImage->raycastTarget = false;
    // The insets share out the 64 units of the row: 4 and 34 leave 26 for the name, and 28 and 4
    // leave 32 for the message. Rich text is not switched off here, because the head that goes in
    // carries colour and size tags.
    message->senderNameText = Handle<engine::Text>(
        w::Label(w::Fill("SenderName", row, 10, 10, 4, 34), "", false, 16, engine::TextAnchor::MiddleLeft));
    message->messageText = Handle<engine::Text>(
        w::Label(w::Fill("Message", row, 10, 10, 28, 4), "", false, 18, engine::TextAnchor::MiddleLeft));
    // Another player's text is shown as it is, never read as tags.
    message->messageText->richText = false;
    return message;
}

// Head and message share one text on the row itself, so a fade of that single text takes the whole
// line with it.
ChatStandaloneMessageUI* StandaloneLine(GameObject* parent) {
    GameObject* row = w::Row("ChatMessage", parent, 24.0f);
    auto* message = row->AddComponent<ChatStandaloneMessageUI>();
    engine::Text* text = w::Label(row, "", false, 18, engine::TextAnchor::MiddleLeft);
    text->raycastTarget = false;
    message->messageText = Handle<engine::Text>(text);
    return message;
}

// The popup's place and the window are siblings under the pack. A popup has to show while the
// window is inactive, so it cannot be a child of the window.
ChatMobileUI* BuildMobile(GameObject* pack) {
    // The popup of a message that arrives while the window is closed, under the top edge.
    GameObject* popups = w::Place("MessagePopupParent", pack, {0.5f, 1.0f}, {0.5f, 1.0f}, {520, 64});
    GameObject* window = w::Fill("ChatMobileWindow", pack, 40, 40, 40, 40);
    w::Background(window, kPanel);
    auto* chat = window->AddComponent<ChatMobileUI>();
    chat->messagePopupParent = Handle<engine::RectTransform>(engine::RectOf(popups));
    chat->titleText = Handle<engine::Text>(
        w::Label(w::Place("Title", window, {0.5f, 1.0f}, {0.5f, 1.0f}, {400, 48}), "", false, 26));

    // The insets keep the messages clear of the other parts: 56 at the top for the title of 48,
    // and 76 at the bottom for the controls, which reach up to 70.
    GameObject* viewport = w::Fill("Viewport", window, 10, 10, 56, 76);
    viewport->AddComponent<engine::RectMask2D>();
    GameObject* content = w::Place("Content", viewport, {0.5f, 1.0f}, {0.5f, 1.0f}, {0, 0});
    engine::RectTransform* contentRect = engine::RectOf(content);
    // Anchored along the whole top edge, the content is as wide as the viewport when its size
    // delta x is 0, and its size delta y is its height. GrowContent relies on both.
    contentRect->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    contentRect->SetSizeDelta({0.0f, 0.0f});
    w::Column(content, 6.0f, 4);
    auto* scroll = window->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    scroll->viewport = Handle<engine::RectTransform>(engine::RectOf(viewport));
    scroll->content = Handle<engine::RectTransform>(contentRect);
    // The chat adds its rows to the same rect that the scroll view moves, so the two handles must
    // stay equal.
    chat->messagesParent = scroll->content;
    chat->verticalLayoutGroup =
        Handle<engine::VerticalLayoutGroup>(content->GetComponent<engine::VerticalLayoutGroup>());

    GameObject* channel = w::Place("ChannelButton", window, {0.0f, 0.0f}, {0.0f, 0.0f}, {60, 60}, {10, 10});
    auto* channelImage = channel->AddComponent<engine::Image>();
    auto* channelButton = channel->AddComponent<engine::Button>();
    channelButton->targetGraphic = Handle<engine::Graphic>(channelImage);
    chat->channelSwitchButtonImage = Handle<engine::Image>(channelImage);

    GameObject* fieldObject = w::Fill("ChatMessageIF", window, 80, 150, 0, 0);
    engine::RectTransform* fieldRect = engine::RectOf(fieldObject);
    // The field stretches along the bottom edge between the two buttons. The delta of -230 is the
    // 80 kept free on the left plus 150 on the right, and -35 is half their difference. In a
    // window 1000 wide the field is 770 wide around x 465, so it runs from 80 to 850.
    fieldRect->SetAnchors({0.0f, 0.0f}, {1.0f, 0.0f});
    fieldRect->SetSizeDelta({-230.0f, 60.0f});
    fieldRect->SetAnchoredPosition({-35.0f, 40.0f});
    engine::InputField* field = w::MakeInputField(fieldObject, "");
    chat->chatMessageIF = Handle<engine::InputField>(field);

    engine::Button* send = w::MakeButton(
        w::Place("SendMessageButton", window, {1.0f, 0.0f}, {1.0f, 0.0f}, {130, 60}, {-10, 10}), "Chat.Send");
    chat->sendMessageButton = Handle<engine::Button>(send);

    // The listeners keep a handle instead of a raw pointer, so a call that comes after the chat is
    // gone does nothing.
    const Handle<ChatMobileUI> self(chat);
    channelButton->onClick.AddListener([self] {
        if (self) {
            self->OnSwitchChannelButton();
        }
    });
    send->onClick.AddListener([self] {
        if (self) {
            self->SendChatMessage();
        }
    });
    field->onValueChanged.AddListener([self](const std::string&) {
        if (self) {
            self->OnMessageIFChange();
        }
    });
    chat->chatMessageTemplate = MobileRow;
    window->SetActive(false);
    return chat;
}

// The chat component sits on the input object and not on the pack, so deactivating its object
// hides the input line alone. The input reaches from 156 to 196, just below the history at 200.
ChatStandaloneUI* BuildStandalone(GameObject* pack) {
    // The history stands above the input line and stays while the input is closed.
    GameObject* history = w::Place("ChatHistory", pack, {0.0f, 0.0f}, {0.0f, 0.0f}, {520, 280}, {20, 200});
    w::Column(history, 2.0f, 4);
    // An empty row of zero height holds child index 0. AddMessage puts each new line at index 1,
    // directly after it, so this row must stay the first child.
    w::Row("Top", history, 0.0f);
    GameObject* input = w::Place("ChatInput", pack, {0.0f, 0.0f}, {0.0f, 0.0f}, {520, 40}, {20, 156});
    auto* chat = input->AddComponent<ChatStandaloneUI>();
    engine::InputField* field = w::MakeInputField(w::Fill("ChatMessageIF", input), "");
    chat->chatMessageIF = Handle<engine::InputField>(field);
    // The field's placeholder is a general graphic. If it is not a text the handle stays empty,
    // and SetChannel then leaves out the hint.
    chat->inputFieldPlaceholder = Handle<engine::Text>(dynamic_cast<engine::Text*>(field->placeholder.Get()));
    chat->messagesParent = Handle<engine::RectTransform>(engine::RectOf(history));
    chat->verticalLayoutGroup =
        Handle<engine::VerticalLayoutGroup>(history->GetComponent<engine::VerticalLayoutGroup>());
    chat->chatMessageTemplate = StandaloneLine;
    input->SetActive(false);
    return chat;
}

} // namespace

// Builds both layouts and lets Choose destroy the one that does not fit the platform. The returned
// chat is the one that stays. Without a windows manager the chat is built all the same, but is not
// entered in a window slot.
ChatUI* BuildChat(GameObject* parent, core::UIWindowsManager* windows) {
    GameObject* root = w::Fill("Chat", parent);
    GameObject* mobilePack = w::Fill("MobileUIPack", root);
    GameObject* standalonePack = w::Fill("StandaloneUIPack", root);
    auto* handler = root->AddComponent<ChatPlatformHandler>();
    handler->mobileChatUI = Handle<ChatMobileUI>(BuildMobile(mobilePack));
    handler->standaloneChatUI = Handle<ChatStandaloneUI>(BuildStandalone(standalonePack));
    handler->mobileUIPack = Handle<GameObject>(mobilePack);
    handler->standaloneUIPack = Handle<GameObject>(standalonePack);
    // Must follow the same platform test as Choose, or the caller would be handed the chat that is
    // about to be destroyed.
    ChatUI* kept = engine::Platform::IsMobile() ? static_cast<ChatUI*>(handler->mobileChatUI.Get())
                                                : static_cast<ChatUI*>(handler->standaloneChatUI.Get());
    if (windows != nullptr) {
        // The scene's empty slot makes way for the chat.
        if (core::UIWindow* placeholder = windows->GetWindow(core::WindowType::Chat);
            placeholder != nullptr && placeholder != kept) {
            engine::Object::Destroy(placeholder->gameObject());
        }
        handler->windowsManager = Handle<core::UIWindowsManager>(windows);
    }
    // Comes last because Choose reads the pack, chat and manager handles set above.
    handler->Choose();
    return kept;
}

} // namespace ui
