/*
 * Receives announcement datagrams on a SocketReader thread and keeps them, without duplicates,
 * until a caller collects them. OnReceive fills a list ordered by last receipt and an index into
 * it, both under packetsMutex_; GetPackets empties the two together. lifeMutex_ separately covers
 * starting, failing and closing, and a listener that has failed or been disposed cannot be started
 * again.
 */
#include "secure_transport/lan/broadcast_listener.h"

#include "transport/utf8_text.h"

#include <algorithm>

namespace secure_transport {

BroadcastPacket::BroadcastPacket(std::string data, asio::ip::udp::endpoint sender)
    : Data(std::move(data)), ReceiveTime(std::chrono::system_clock::now()), Sender(std::move(sender)) {}

std::string BroadcastPacket::GetAddress() const {
    return Sender.address().to_string();
}

// Hashes both fields that Key compares, so equal keys hash alike while the same text from two
// senders usually lands apart.
std::size_t BroadcastListener::KeyHash::operator()(const Key& key) const {
    const std::size_t text = std::hash<std::string>()(key.data);
    const std::size_t sender = std::hash<asio::ip::udp::endpoint>()(key.sender);
    return text ^ (sender + 0x9E3779B97F4A7C15ULL + (text << 6) + (text >> 2));
}

// The limit is raised to at least 1 because OnReceive reads packets_.front() when the list is
// full, and with a limit of 0 an empty list would count as full.
BroadcastListener::BroadcastListener(std::uint16_t port, BroadcastLogger logger, std::size_t maxPackets)
    : logger_(std::move(logger)), maxPackets_(std::max<std::size_t>(1, maxPackets)) {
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
        // Set before the thread exists, so a receive that fails at once cannot have its false
        // overwritten by this true.
        running_ = true;
        try {
            reader_ = std::make_unique<SocketReader>(socket_.NativeHandle(), [this] { return OnReceive(); });
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    // Called after the lock is released, since Fail takes lifeMutex_ itself.
    Fail(failure);
}

void BroadcastListener::Fail(const std::string& message) {
    running_ = false;
    if (logger_) {
        logger_("BroadcastListener: " + message);
    }
    // The reader is left in place because this may run on its own thread, which cannot join
    // itself; Dispose does that later.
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
    Key key{std::move(text), datagram.sender};
    auto known = index_.find(key);
    if (known != index_.end()) {
        known->second->packet.ReceiveTime = std::chrono::system_clock::now();
        // Splicing moves the node without invalidating the iterator in the index. firstHeard stays
        // as it was, so GetPackets still reports the pair at its original place.
        packets_.splice(packets_.end(), packets_, known->second);
        return true;
    }
    if (packets_.size() >= maxPackets_) {
        const Kept& oldest = packets_.front();
        // The index entry goes first, while the node that supplies its key still exists. With a
        // limit of 2, hearing A, B, A and then C drops B.
        index_.erase(Key{oldest.packet.Data, oldest.packet.Sender});
        packets_.pop_front();
    }
    packets_.push_back(Kept{BroadcastPacket(key.data, datagram.sender), heard_++});
    index_.emplace(std::move(key), std::prev(packets_.end()));
    return true;
}

std::vector<BroadcastPacket> BroadcastListener::GetPackets() {
    std::list<Kept> kept;
    {
        std::lock_guard lock(packetsMutex_);
        // The index must be cleared under the same lock, as its iterators now point into the local
        // list. Sorting then happens without holding up the reader.
        kept.swap(packets_);
        index_.clear();
    }
    std::vector<Kept*> order;
    order.reserve(kept.size());
    for (Kept& entry : kept) {
        order.push_back(&entry);
    }
    std::sort(order.begin(), order.end(),
              [](const Kept* a, const Kept* b) { return a->firstHeard < b->firstHeard; });
    std::vector<BroadcastPacket> taken;
    taken.reserve(order.size());
    for (Kept* entry : order) {
        taken.push_back(std::move(entry->packet));
    }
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
