#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace transport {

// Counters of one connection, bumped by its send, receive and resend paths from any thread and read
// by diagnostics. Every update is a lock-free atomic add; counters are independent, so a reader may
// see a message counted before its bytes. They never influence the protocol.
class ConnectionStatistics {
public:
    static constexpr int DefaultSizeThreshold = 1200;

    // A datagram handed to the socket side (`length` = its full size).
    void LogDatagramSent(int length);
    // Messages sent; `dataBytes` without the datagram header.
    void LogUnreliableSent(int dataBytes);
    void LogReliableSent(int dataBytes);
    // Datagrams received; `totalBytes` is the full datagram.
    void LogUnreliableReceived(int dataBytes, int totalBytes);
    void LogReliableReceived(int dataBytes, int totalBytes);
    void LogHelloOrPingReceived(int totalBytes);
    void LogPacketResent();
    // Reliable messages that were still waiting for room in flight when their connection closed.
    void LogReliableNotSent(int messages);

    // Datagrams longer than this count as above the threshold.
    int SizeThreshold() const { return sizeThreshold_.load(std::memory_order_relaxed); }
    void SetSizeThreshold(int bytes) { sizeThreshold_.store(bytes, std::memory_order_relaxed); }

    int DatagramsSent() const { return datagramsSent_.load(std::memory_order_relaxed); }
    int DatagramsAboveThreshold() const { return datagramsAboveThreshold_.load(std::memory_order_relaxed); }
    int UnreliableMessagesSent() const { return unreliableMessagesSent_.load(std::memory_order_relaxed); }
    int ReliableMessagesSent() const { return reliableMessagesSent_.load(std::memory_order_relaxed); }
    // Three further send counters in their place in the record; the first counts fragmented
    // messages. This transport never fragments, so nothing feeds them and they read 0.
    int FragmentedMessagesSent() const { return furtherSent_[0].load(std::memory_order_relaxed); }
    std::array<int, 3> FurtherSendCounters() const { return Read(furtherSent_); }
    std::int64_t DataBytesSent() const { return dataBytesSent_.load(std::memory_order_relaxed); }
    std::int64_t TotalBytesSent() const { return totalBytesSent_.load(std::memory_order_relaxed); }

    int UnreliableMessagesReceived() const {
        return unreliableMessagesReceived_.load(std::memory_order_relaxed);
    }
    int ReliableMessagesReceived() const { return reliableMessagesReceived_.load(std::memory_order_relaxed); }
    // The receive side's three further counters, as above; the first counts fragmented messages.
    int FragmentedMessagesReceived() const { return furtherReceived_[0].load(std::memory_order_relaxed); }
    std::array<int, 3> FurtherReceiveCounters() const { return Read(furtherReceived_); }
    int HellosAndPingsReceived() const { return hellosAndPingsReceived_.load(std::memory_order_relaxed); }
    std::int64_t DataBytesReceived() const { return dataBytesReceived_.load(std::memory_order_relaxed); }
    std::int64_t TotalBytesReceived() const { return totalBytesReceived_.load(std::memory_order_relaxed); }

    int ResentPackets() const { return resentPackets_.load(std::memory_order_relaxed); }
    int ReliableMessagesNotSent() const { return reliableNotSent_.load(std::memory_order_relaxed); }

private:
    // Two lines: the adjacent-line prefetcher of common cores fetches lines in pairs.
    static constexpr std::size_t CacheLine = 128;

    static std::array<int, 3> Read(const std::array<std::atomic<int>, 3>& counters) {
        return {counters[0].load(std::memory_order_relaxed), counters[1].load(std::memory_order_relaxed),
                counters[2].load(std::memory_order_relaxed)};
    }

    // The send counters and the receive counters sit on cache lines of their own: a caller's thread
    // sends while the network thread counts what arrives, and a line both write to would move between
    // their cores at every datagram.
    alignas(CacheLine) std::atomic<int> sizeThreshold_{DefaultSizeThreshold};
    std::atomic<int> datagramsSent_{0};
    std::atomic<int> datagramsAboveThreshold_{0};
    std::atomic<int> unreliableMessagesSent_{0};
    std::atomic<int> reliableMessagesSent_{0};
    std::array<std::atomic<int>, 3> furtherSent_{};
    std::atomic<std::int64_t> dataBytesSent_{0};
    std::atomic<std::int64_t> totalBytesSent_{0};
    alignas(CacheLine) std::atomic<int> unreliableMessagesReceived_{0};
    std::atomic<int> reliableMessagesReceived_{0};
    std::array<std::atomic<int>, 3> furtherReceived_{};
    std::atomic<int> hellosAndPingsReceived_{0};
    std::atomic<std::int64_t> dataBytesReceived_{0};
    std::atomic<std::int64_t> totalBytesReceived_{0};
    std::atomic<int> resentPackets_{0};
    std::atomic<int> reliableNotSent_{0};
};

// Counters of one listener, safe from any thread.
class ListenerStatistics {
public:
    void AddBytesSent(std::int64_t bytes) { bytesSent_.fetch_add(bytes, std::memory_order_relaxed); }
    void LogReceiveQueueOverflow() { receiveQueueOverflows_.fetch_add(1, std::memory_order_relaxed); }
    std::int64_t BytesSent() const { return bytesSent_.load(std::memory_order_relaxed); }
    int ReceiveQueueOverflows() const { return receiveQueueOverflows_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> bytesSent_{0};
    std::atomic<int> receiveQueueOverflows_{0};
};

} // namespace transport
