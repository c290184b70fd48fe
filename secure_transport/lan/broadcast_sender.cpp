/*
 * Holds one prepared announcement packet and sends it to the broadcast address on request. A mutex
 * covers the packet and the socket, so replacing the text or disposing cannot overlap a send.
 */
#include "secure_transport/lan/broadcast_sender.h"

namespace secure_transport {

BroadcastSender::BroadcastSender(std::uint16_t port, BroadcastLogger logger)
    : target_(asio::ip::address_v4::broadcast(), port), logger_(std::move(logger)) {}

BroadcastSender::~BroadcastSender() {
    Dispose();
}

void BroadcastSender::SetData(std::string_view text) {
    std::vector<std::uint8_t> packet;
    packet.reserve(text.size() + 2);
    packet.push_back(0x04);
    packet.push_back(0x02);
    packet.insert(packet.end(), text.begin(), text.end());
    std::lock_guard lock(mutex_);
    packet_ = std::move(packet);
}

void BroadcastSender::Broadcast() {
    std::error_code error;
    {
        std::lock_guard lock(mutex_);
        // A negative handle means Dispose has closed the socket, so later calls do nothing.
        if (packet_.empty() || socket_.NativeHandle() < 0) {
            return;
        }
        error = socket_.SendTo(packet_, target_);
    }
    // The logger runs after the lock is released, so it may call back into this object.
    if (error && logger_) {
        // The announcement classes share one prefix in their reports.
        logger_(std::string("BroadcastListener: ") + std::system_error(error, "sendto").what());
    }
}

void BroadcastSender::Dispose() {
    std::lock_guard lock(mutex_);
    socket_.Close();
}

} // namespace secure_transport
