/*
 * Turns two of the protocol's enumerations into log text: each switch returns the enumerator's own
 * spelling, and a value that matches no case falls past the switch and comes back as its decimal
 * number.
 */
#include "server_client/packet_tags.h"

namespace server_client {

std::string ToString(ServerAccountPacketTag tag) {
    switch (tag) {
    case ServerAccountPacketTag::UpdateQuillmarshAccountToken:
        return "UpdateQuillmarshAccountToken";
    case ServerAccountPacketTag::QuillmarshAccountInfo:
        return "QuillmarshAccountInfo";
    case ServerAccountPacketTag::QuillmarshAccountLinkAlreadyExists:
        return "QuillmarshAccountLinkAlreadyExists";
    case ServerAccountPacketTag::FullInventoyUpdate:
        return "FullInventoyUpdate";
    case ServerAccountPacketTag::InventoryChange:
        return "InventoryChange";
    case ServerAccountPacketTag::RankedDataUpdate:
        return "RankedDataUpdate";
    }
    // An unnamed value such as 5 ends up here and yields the text 5. A scoped enumeration has no
    // implicit conversion to int, hence the cast.
    return std::to_string(static_cast<int>(tag));
}

std::string ToString(ForceQuitReason reason) {
    switch (reason) {
    case ForceQuitReason::WrongVersion:
        return "WrongVersion";
    case ForceQuitReason::FailedToConnectToSteam:
        return "FailedToConnectToSteam";
    case ForceQuitReason::Error:
        return "Error";
    case ForceQuitReason::Banned:
        return "Banned";
    }
    return std::to_string(static_cast<int>(reason));
}

} // namespace server_client
