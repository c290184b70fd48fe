#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace core {

// The social-network login the account panel links with. An implementation reports the end of every
// login attempt through the callback, with no token when it was cancelled or failed. Registered in
// GameServices while it exists; with none registered the link toggle cannot be used.
class ISocialLoginService {
public:
    virtual ~ISocialLoginService() = default;
    virtual bool IsLoggedIn() const = 0;
    // The current access token; none when not logged in.
    virtual std::optional<std::string> AccessToken() const = 0;
    virtual void Login(std::function<void(const std::optional<std::string>& token)> done) = 0;
    virtual void Logout() = 0;
};

// The desktop store's friends: whether a player is a friend already, and its add-friend page. With
// none registered the lobby list shows no add-friend button.
class IStoreFriendsService {
public:
    virtual ~IStoreFriendsService() = default;
    virtual bool IsFriend(std::uint64_t platformUserId) const = 0;
    virtual void OpenAddFriendOverlay(std::uint64_t platformUserId) = 0;
};

} // namespace core
