#pragma once

namespace core {

// The chat window's keys, as the match's game manager passes them on: the chat lives above the
// match, so it registers this interface while it exists.
class IChatService {
public:
    virtual ~IChatService() = default;
    virtual void HandleKeyToTogglePressed() = 0;
    virtual void SwitchChannels() = 0;
};

} // namespace core
