// Feeds arbitrary datagrams to a connection's receive dispatch. The input is a sequence of
// datagrams, each a length byte followed by that many bytes; a length byte of 0xFF instead runs a
// resend pass with the clock moved forward.
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/udp_connection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

using namespace transport;

class StillTimer : public TransportTimer {
public:
    void Start(int, int, std::function<void()>) override {}
    void Change(int) override {}
    void Stop() override {}
};

class FuzzScheduler : public TransportScheduler {
public:
    std::int64_t NowMs() const override { return now; }
    std::shared_ptr<TransportTimer> CreateTimer() override { return std::make_shared<StillTimer>(); }
    void Post(int, std::function<void()>) override {}
    std::int64_t now = 0;
};

class FuzzConnection : public UdpConnection {
public:
    FuzzConnection(std::shared_ptr<TransportScheduler> scheduler)
        : UdpConnection(NullLogger::Instance(), std::move(scheduler)) {
        SetState(TransportConnectionState::Connected);
    }
    void Connect(const std::vector<std::uint8_t>&, int) override {}
    void ConnectAsync(const std::vector<std::uint8_t>&) override {}
    void Reliable(std::uint8_t byte) {
        MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
        writer->Write(byte);
        Send(*writer);
        writer->Recycle();
    }
    int written = 0;

protected:
    void WriteBytesToConnection(const ByteArrayPtr& bytes, int length) override {
        ++written;
        if (IsDisposed()) {
            throw ConnectionClosedError();
        }
        if (length <= 0 || static_cast<int>(bytes->size()) < length) {
            __builtin_trap();
        }
    }
    bool SendDisconnect(MessageWriter* writer) override {
        CheckDisconnectWriter(writer);
        if (State() == TransportConnectionState::NotConnected) {
            return false;
        }
        SetState(TransportConnectionState::NotConnected);
        WriteBytesToConnection(BuildDisconnectDatagram(writer), 1);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto scheduler = std::make_shared<FuzzScheduler>();
    auto connection = std::make_shared<FuzzConnection>(scheduler);
    connection->AddDataReceivedHandler([](DataReceivedEventArgs e) {
        // Walk the nested messages the way a game handler would; malformed ones raise and are dropped.
        try {
            while (e.Message->BytesRemaining() > 0) {
                MessageReader child = e.Message->ReadMessage();
                (void)child.ReadBytesView(child.BytesRemaining());
            }
        } catch (const InvalidDataError&) {
        }
        e.Message->Recycle();
    });
    connection->AddDisconnectedHandler([](TransportConnection*, const DisconnectedEventArgs& e) {
        if (e.Message != nullptr) {
            (void)e.Message->ReadBytesView(e.Message->BytesRemaining());
        }
    });
    for (int i = 0; i < 3; ++i) {
        connection->Reliable(static_cast<std::uint8_t>(i));
    }
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t length = data[offset++];
        if (length == 0xFF) {
            scheduler->now += 700;
            connection->ResendPackets();
            continue;
        }
        const std::size_t take = length < size - offset ? length : size - offset;
        // Exactly the datagram's bytes, so that a read past its end is a read past the allocation.
        MessageReader* reader = MessageReader::GetExact(std::span<const std::uint8_t>(data + offset, take));
        const int writtenBefore = connection->written;
        connection->HandleReceive(reader, static_cast<int>(take));
        // Kinds that carry an id (data, hello, acknowledgement, ping) are dropped unanswered when
        // they are too short to hold one.
        if (take > 0 && take < 3 && connection->written != writtenBefore &&
            (data[offset] == 1 || data[offset] == 8 || data[offset] == 10 || data[offset] == 12)) {
            __builtin_trap();
        }
        offset += take;
    }
    connection->Dispose();
    if (MessageReader::ReaderPool().NumberInUse() != 0 || connection->PacketPoolInUse() != 0) {
        __builtin_trap(); // a received reader or a packet was leaked
    }
    return 0;
}
