#include "server_client/account_traffic.h"

#include "engine/base/log.h"
#include "server_client/client_requests_sender.h"
#include "server_client/message_serializer.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_responses_handler.h"

#include <fmt/format.h>

namespace server_client {
namespace {

using transport::MessageWriter;
using A = ServerEventApplier;

template <class Fields> void SendAccount(ClientAccountPacketTag subTag, Fields&& fields) {
    ClientRequestsSender::SendReliable([&](MessageWriter& w) {
        MessageSerializer::StartAccountMessage(w, subTag);
        fields(w);
        w.EndMessage();
    });
}

} // namespace

void AccountRequestsSender::LinkAccountToPlatform(LinkPlatform platform, bool overrideExistingLink,
                                                  const std::string& accessToken) {
    SendAccount(ClientAccountPacketTag::LinkAccountToPlatform, [&](MessageWriter& w) {
        w.Write(static_cast<std::uint8_t>(platform));
        w.Write(overrideExistingLink);
        w.Write(accessToken);
    });
}

void AccountRequestsSender::LoginWithLinkPlatform(LinkPlatform platform, const std::string& accessToken) {
    SendAccount(ClientAccountPacketTag::LoginWithLinkPlatform, [&](MessageWriter& w) {
        w.Write(static_cast<std::uint8_t>(platform));
        w.Write(accessToken);
    });
}

void AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag subTag) {
    SendAccount(subTag, [](MessageWriter&) {});
}

void AccountRequestsSender::CraftItem(std::uint64_t instanceId) {
    SendAccount(ClientAccountPacketTag::CraftItem, [&](MessageWriter& w) { w.Write(instanceId); });
}

void AccountRequestsSender::RewardVideoCompleted() {
    engine::Log::Info("Requesting video reward");
    SendAccount(ClientAccountPacketTag::RewardVideoCompleted, [](MessageWriter&) {});
}

void AccountPacketHandler::HandleAccountRelatedPacket(transport::MessageReader& r,
                                                      transport::SendOption option,
                                                      const std::string& serverKey) {
    const auto subTag = static_cast<ServerAccountPacketTag>(r.ReadByte());
    if (option != transport::SendOption::Reliable) {
        engine::Log::Error("Account message " + ToString(subTag) + " refused: it came unreliably");
        return;
    }
    switch (subTag) {
    case ServerAccountPacketTag::UpdateQuillmarshAccountToken: {
        std::string token = r.ReadString();
        ServerResponsesHandler::EnqueueAction(
            [token = std::move(token), serverKey] { A::HandleAccountToken(token, serverKey); });
        return;
    }
    case ServerAccountPacketTag::QuillmarshAccountInfo: {
        const std::uint32_t accountId = r.ReadUInt32();
        const bool linked = r.ReadBoolean();
        ServerResponsesHandler::EnqueueAction(
            [accountId, linked] { A::HandleQuillmarshAccountInfo(accountId, linked); });
        return;
    }
    case ServerAccountPacketTag::QuillmarshAccountLinkAlreadyExists: {
        LinkAlreadyExistsRecord l;
        const std::uint8_t platform = r.ReadByte();
        if (platform != static_cast<std::uint8_t>(LinkPlatform::Facebook)) {
            throw transport::InvalidDataError(fmt::format("Invalid link platform {0}", platform));
        }
        l.platform = static_cast<LinkPlatform>(platform);
        l.currentCreation = MessageSerializer::ReadDateTime(r);
        l.otherCreation = MessageSerializer::ReadDateTime(r);
        ServerResponsesHandler::EnqueueAction(
            [l] { A::Call(A::Targets().onLinkAlreadyExists, "onLinkAlreadyExists", l); });
        return;
    }
    case ServerAccountPacketTag::FullInventoyUpdate: {
        auto batch = MessageSerializer::ReadEconomyItemBatch(r);
        ServerResponsesHandler::EnqueueAction(
            [batch = std::move(batch)] { A::Call(A::Targets().onFullInventory, "onFullInventory", batch); });
        return;
    }
    case ServerAccountPacketTag::InventoryChange: {
        InventoryChangeRecord c;
        c.reason = r.ReadByte();
        c.batch = MessageSerializer::ReadEconomyItemBatch(r);
        ServerResponsesHandler::EnqueueAction([c = std::move(c)] {
            if (c.reason > static_cast<std::uint8_t>(EconomyInventoryChangeReason::CraftResult)) {
                engine::Log::Error("missing EconomyInventoryChangeReason");
                return;
            }
            A::Call(A::Targets().onInventoryChange, "onInventoryChange", c);
        });
        return;
    }
    case ServerAccountPacketTag::RankedDataUpdate: {
        const core::RankedData ranked = MessageSerializer::ReadRankedData(r);
        ServerResponsesHandler::EnqueueAction([ranked] { A::HandleRankedDataUpdate(ranked); });
        return;
    }
    }
    engine::Log::Error("Missing account related packet tag: " + ToString(subTag));
}

} // namespace server_client
