#include "secure_transport/lan/broadcast_listener.h"

#include "transport/utf8_text.h"

#include <algorithm>

namespace secure_transport {

BroadcastPacket::BroadcastPacket(std::string data, asio::ip::udp::endpoint sender)
    : Data(std::move(data)), ReceiveTime(std::chrono::system_clock::now()), Sender(std::move(sender)) {}

std::string BroadcastPacket::GetAddress() const {
    return Sender.address().to_string();
}

BroadcastListener::BroadcastListener(std::uint16_t port, BroadcastLogger logger)
    : logger_(std::move(logger)) {
    socket_.Bind(port);
    localPort_ = socket_.LocalPort();
}

BroadcastListener::~BroadcastListener() {
    Dispose();
}

void BroadcastListener::StartListen() {
    std::string failure;
    {
        std::lock_guard lock(lifeMutex_);
        if (disposed_ || running_) {
            return;
        }
        running_ = true;
        try {
            reader_ = std::make_unique<SocketReader>(socket_.NativeHandle(), [this] { return OnReceive(); });
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    Fail(failure);
}

void BroadcastListener::Fail(const std::string& message) {
    running_ = false;
    if (logger_) {
        logger_("BroadcastListener: " + message);
    }
    std::lock_guard lock(lifeMutex_);
    disposed_ = true;
    socket_.Close();
}

bool BroadcastListener::OnReceive() {
    BroadcastSocket::Datagram datagram = socket_.Receive(receiveBuffer_);
    if (datagram.error == std::errc::resource_unavailable_try_again) {
        return true;
    }
    if (datagram.error) {
        Fail(std::system_error(datagram.error, "recvmsg").what());
        return false;
    }
    // A datagram longer than the buffer is no announcement: its text would arrive cut.
    if (datagram.truncated || datagram.length < 3 || receiveBuffer_[0] != 0x04 || receiveBuffer_[1] != 0x02) {
        return true;
    }
    std::string text = transport::SanitizeUtf8({receiveBuffer_.data() + 2, datagram.length - 2});
    std::lock_guard lock(packetsMutex_);
    auto known = std::find_if(packets_.begin(), packets_.end(), [&](const BroadcastPacket& packet) {
        return packet.Data == text && packet.Sender == datagram.sender;
    });
    if (known != packets_.end()) {
        known->ReceiveTime = std::chrono::system_clock::now();
    } else {
        packets_.emplace_back(std::move(text), datagram.sender);
    }
    return true;
}

std::vector<BroadcastPacket> BroadcastListener::GetPackets() {
    std::lock_guard lock(packetsMutex_);
    std::vector<BroadcastPacket> taken;
    taken.swap(packets_);
    return taken;
}

void BroadcastListener::Dispose() {
    std::unique_ptr<SocketReader> reader;
    {
        std::lock_guard lock(lifeMutex_);
        disposed_ = true;
        reader = std::move(reader_);
    }
    reader.reset(); // joins outside the lock: a failing receive takes it to close the socket
    running_ = false;
    std::lock_guard lock(lifeMutex_);
    socket_.Close();
}

} // namespace secure_transport
