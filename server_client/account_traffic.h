#pragma once

#include "server_client/packet_tags.h"
#include "transport/message_reader.h"
#include "transport/send_option.h"

#include <cstdint>
#include <string>

namespace server_client {

// The account requests of the client, each a reliable message under the account tag.
class AccountRequestsSender {
public:
    static void LinkAccountToPlatform(LinkPlatform platform, bool overrideExistingLink,
                                      const std::string& accessToken);
    static void LoginWithLinkPlatform(LinkPlatform platform, const std::string& accessToken);
    // A request without fields (RequestInventory, RequestDailyQuestReward, RequestCaseDrop,
    // RequestEarlyAccessChicken).
    static void SendAccountRequest(ClientAccountPacketTag subTag);
    static void CraftItem(std::uint64_t instanceId);
    static void RewardVideoCompleted();
};

// Parses the server's account messages on the network thread and queues their appliers. They
// change stored state (the account token above all), so they are taken only from reliable datagrams.
class AccountPacketHandler {
public:
    static void HandleAccountRelatedPacket(transport::MessageReader& reader, transport::SendOption option,
                                           const std::string& serverKey);
};

} // namespace server_client
