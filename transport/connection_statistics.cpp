#include "transport/connection_statistics.h"

namespace transport {

void ConnectionStatistics::LogDatagramSent(int length) {
    datagramsSent_.fetch_add(1, std::memory_order_relaxed);
    totalBytesSent_.fetch_add(length, std::memory_order_relaxed);
    if (length > SizeThreshold()) {
        datagramsAboveThreshold_.fetch_add(1, std::memory_order_relaxed);
    }
}

void ConnectionStatistics::LogUnreliableSent(int dataBytes) {
    unreliableMessagesSent_.fetch_add(1, std::memory_order_relaxed);
    dataBytesSent_.fetch_add(dataBytes, std::memory_order_relaxed);
}

void ConnectionStatistics::LogReliableSent(int dataBytes) {
    reliableMessagesSent_.fetch_add(1, std::memory_order_relaxed);
    dataBytesSent_.fetch_add(dataBytes, std::memory_order_relaxed);
}

void ConnectionStatistics::LogUnreliableReceived(int dataBytes, int totalBytes) {
    unreliableMessagesReceived_.fetch_add(1, std::memory_order_relaxed);
    dataBytesReceived_.fetch_add(dataBytes, std::memory_order_relaxed);
    totalBytesReceived_.fetch_add(totalBytes, std::memory_order_relaxed);
}

void ConnectionStatistics::LogReliableReceived(int dataBytes, int totalBytes) {
    reliableMessagesReceived_.fetch_add(1, std::memory_order_relaxed);
    dataBytesReceived_.fetch_add(dataBytes, std::memory_order_relaxed);
    totalBytesReceived_.fetch_add(totalBytes, std::memory_order_relaxed);
}

void ConnectionStatistics::LogHelloOrPingReceived(int totalBytes) {
    hellosAndPingsReceived_.fetch_add(1, std::memory_order_relaxed);
    totalBytesReceived_.fetch_add(totalBytes, std::memory_order_relaxed);
}

void ConnectionStatistics::LogPacketResent() {
    resentPackets_.fetch_add(1, std::memory_order_relaxed);
}

void ConnectionStatistics::LogReliableNotSent(int messages) {
    reliableNotSent_.fetch_add(messages, std::memory_order_relaxed);
}

} // namespace transport
