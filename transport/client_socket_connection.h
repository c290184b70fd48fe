#pragma once

#include "transport/datagram_batch.h"
#include "transport/network_thread.h"
#include "transport/put_off_sends.h"
#include "transport/spin_mutex.h"
#include "transport/udp_connection.h"

#include <asio/ip/udp.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace transport {

// The socket side that every client connection shares: one UDP socket on an ephemeral port with
// large send and receive buffers, receiving on the network thread with one receive outstanding,
// and sending straight from the calling thread. Only datagrams from the server's endpoint are taken;
// anything else is dropped and counted. Subclasses decide how connecting completes and how resends
// are timed.
//
// A send is one non-blocking send-to under a short lock; only when the kernel's send buffer is full
// does the datagram go to the network thread to leave as soon as there is room, and every later one
// waits behind it, in order, until the socket has taken them (PutOffSends). The disconnect datagram
// always leaves synchronously, after what waits and before the socket closes.
//
// While the network thread busy-polls the socket (it does all through a burst of sends, as their
// acknowledgements come back) a send from another thread is handed over to it instead: the caller
// queues the finished datagram and the network thread gives what has gathered to the socket at its
// next turn, in one call that the kernel cuts into the same datagrams (SendBatch). A system call per
// datagram on the caller's thread costs far more than the datagram's own work, and the polling
// thread turns every few microseconds anyway. Once something is handed over, every later send waits
// behind it until it has left, so the datagrams keep the order of the sends; a send while the thread
// sleeps goes straight to the socket as before, so a lone request pays no hand-over.
//
// Each wake-up of the network thread takes what the socket holds in rounds of a batch (see
// UdpConnectionListener): the acknowledgements of a round and what the handlers send on the network
// thread leave together after its datagrams are delivered (bounded, see BatchScope).
// After traffic, and while a reliable send's acknowledgement is due over a fast link, the network
// thread polls the socket for a moment before it sleeps (BusyPoll): on loopback or a LAN the wake-up
// of a sleeping thread is a large part of the round trip.
class ClientSocketConnection : public UdpConnection {
public:
    static constexpr int SocketBufferSize = 1048576;

    ~ClientSocketConnection() override;
    using TransportConnection::Dispose;

    // Datagrams from an endpoint other than the server's, dropped unseen.
    int ForeignDatagramsDropped() const { return foreignDropped_.load(); }
    asio::ip::udp::endpoint LocalEndPoint() const;

    // When positive, every send from a caller's thread whose counter value is a multiple of it is
    // refused as if the send buffer were full.
    std::atomic<int> TestSendRefusalRate{0};
    // While held, sends from every thread are handed over as if the network thread were polling,
    // and wait (unless its poll takes them); letting go sends what still waits, on the calling
    // thread, and returns once everything handed over before it is with the socket.
    void TestHoldHandOver(bool hold);
    // Sends from callers' threads that were handed over to the network thread.
    std::uint64_t DatagramsHandedOver() const { return handedOverCount_.load(std::memory_order_relaxed); }

protected:
    ClientSocketConnection(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                           transport::IPMode mode, std::shared_ptr<NetworkThread> thread);

    // Connecting's common steps: `Connecting`, bind (OrvaneException "A SocketException occurred while
    // binding to the port." on failure, back to `NotConnected`), BeforeListening, the first receive,
    // then the hello with `onHelloAcknowledged` as its acknowledgement callback.
    void BeginConnect(const std::vector<std::uint8_t>& handshake, std::function<void()> onHelloAcknowledged);

    // Hooks around the socket: just before a datagram is handed to the socket, and just before a
    // received one (from the server) is dispatched.
    virtual void OnDatagramSending(const std::uint8_t* /*bytes*/, int /*length*/) {}
    virtual void OnDatagramReceived(const std::uint8_t* /*bytes*/, int /*length*/) {}
    virtual void BeforeListening() {}
    // An empty datagram from the server ends the plain connection; a layer below it that has its
    // own framing answers false and drops it like any other malformed datagram.
    virtual bool EndsOnEmptyDatagram() const { return true; }
    // A blocking send of one datagram (the disconnect), not counted in the statistics; raises
    // std::system_error on a socket error.
    virtual void WriteBytesToConnectionSync(const ByteArrayPtr& bytes, int length);

    void WriteBytesToConnection(const ByteArrayPtr& bytes, int length) override;
    bool SendDisconnect(MessageWriter* writer) override;
    void Dispose(bool disposing) override;

    const std::shared_ptr<NetworkThread>& Thread() const { return thread_; }

    // After a reliable send from another thread, when the round trip is under a millisecond: the
    // network thread polls the socket (BusyPoll) instead of sleeping, so that the acknowledgement
    // and the answer right behind it find it awake. A send reads the kind from the datagram's first
    // byte; a layer that wraps the datagram (so that its first byte is the wrapper's) calls this with
    // the kind of what it wrapped, once the wrapped datagram has been written.
    void ExpectAnswer(std::uint8_t kind);

private:
    void WriteBytesToConnectionNow(const ByteArrayPtr& bytes, int length);
    void SendFailed(const std::error_code& error);
    // Ends the connection for a send the system refused, on the network thread.
    void EndAfterSendFailure(const std::string& failure);
    // From any thread: the network thread reads what the socket holds and then waits for more.
    void StartListening();
    // On the network thread: one turn of reading, then the next step for how it ended.
    void Drain();
    void WaitReadable();
    void ReadCallback(const std::error_code& error);
    void PollForAnswer();
    void PostPollForAnswer();
    // Whether an acknowledgement is due soon: something in flight over a sub-millisecond round trip.
    bool AcknowledgementDue() const;
    enum class BatchEnd { Drained, Full, Ended };
    // Takes what the socket holds in rounds of a batch: Drained once a round found it emptied, Full
    // when the rounds ran out first, Ended when the connection can receive no more.
    BatchEnd HandleBatch();
    // Reads on without sleeping until the socket has been quiet for a moment: Drained then, Full when
    // the slice ran out first, Ended when the connection can receive no more.
    BatchEnd PollWhileBusy();
    enum class Taken { Handled, ZeroBytes };
    Taken TakeDatagram(MessageReader* reader, int bytesReceived, const asio::ip::udp::endpoint& sender);
    // Sends what this thread's batch holds, after what was handed over before it.
    void FlushSends();
    // With the socket lock held: sends `batch` to `fd` (closed: -1) behind what the full send buffer
    // put off; returns the first error that was not a full buffer.
    std::error_code FlushBatchLocked(int fd, SendBatch& batch);
    // With the socket lock held, on a caller's thread: queues the datagram for the network thread
    // when it takes sends (or something handed over still waits); false when it goes straight out.
    bool HandOver(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& to);
    // From any thread: gives what was handed over to the socket, oldest first.
    // `waitForRunning`: also when nothing is queued, wait for a flush that runs on another thread.
    void SendHandedOver(bool waitForRunning);
    // With handOverFlushMutex_ and the socket lock held.
    std::error_code SendHandedOverLocked(int fd);
    // Takers of handed-over sends: while one is counted, callers hand their sends over.
    void StartTakingSends();
    void StopTakingSends();
    // On the network thread: its poll starts or stops being one of those takers.
    void SetPollTakesSends(bool take);
    // The network thread's poll takes the callers' sends for its duration, but not while the
    // datagrams it read are delivered: a handler may take long, and the callers' sends meanwhile go
    // straight out.
    class TakingSends {
    public:
        explicit TakingSends(ClientSocketConnection& owner);
        ~TakingSends();
        TakingSends(const TakingSends&) = delete;
        TakingSends& operator=(const TakingSends&) = delete;

    private:
        ClientSocketConnection& owner_;
    };
    class PauseTakingSends {
    public:
        // Pauses only with `pause` and while the poll takes sends.
        PauseTakingSends(ClientSocketConnection& owner, bool pause);
        ~PauseTakingSends();
        PauseTakingSends(const PauseTakingSends&) = delete;
        PauseTakingSends& operator=(const PauseTakingSends&) = delete;

    private:
        ClientSocketConnection* owner_;
    };
    // With the socket lock held: the network thread sends what waits once the socket has room.
    void WaitWritable();
    void SendPutOff();
    // Returns what still waited to leave.
    std::vector<PutOffSends::Entry> CloseSocket();

    std::shared_ptr<NetworkThread> thread_;
    mutable std::shared_mutex socketMutex_;
    asio::ip::udp::socket socket_;
    bool socketClosed_ = false;
    // The server's endpoint, fixed for the connection's life.
    const asio::ip::udp::endpoint server_;
    std::atomic<int> foreignDropped_{0};
    PutOffSends putOff_;
    std::atomic<int> sendCounter_{0};
    // An answer poll is queued or running; sends meanwhile need no other.
    std::atomic<bool> answerPollQueued_{false};
    // Sends handed over to the network thread, oldest first, and the state that decides whether a
    // send is handed over: takers counted (the network thread's poll, a test's hold) or handed-over
    // datagrams not yet given to the socket (queued, or taken by a flush still running). All guarded
    // by handOverMutex_; handingOver_ mirrors whether either count is above zero, for a send to see
    // with one load that it goes straight out.
    SpinThenBlockMutex handOverMutex_;
    std::vector<SendBatch::Entry> handedOver_;
    int handOverTakers_ = 0;
    std::size_t handOverUnsent_ = 0;
    std::atomic<bool> handingOver_{false};
    std::atomic<std::uint64_t> handedOverCount_{0};
    // One flush of handed-over datagrams at a time, so that what one flush took leaves before what
    // the next one takes, and the disconnect datagram waits for a flush that is running. Taken before
    // the socket lock.
    std::mutex handOverFlushMutex_;
    SendBatch handOverSends_;
    // Used on the network thread only: whether its poll takes the callers' sends now.
    bool pollTakesSends_ = false;
    // Used on the network thread only: the datagrams the last HandleBatch took.
    int batchReceived_ = 0;
    // Used on the network thread only.
    ReceiveBatch batch_;
    SendBatch sends_;
};

// True when both name the same peer, an IPv4 address and its IPv4-mapped IPv6 form counting as one.
bool SameEndPoint(const asio::ip::udp::endpoint& a, const asio::ip::udp::endpoint& b);

// A closed or cancelled socket ends its operations with these; they are not network failures.
bool IsSocketClosedError(const std::error_code& error);

// A non-blocking socket operation that found no room or no data; trying again later may succeed.
bool IsWouldBlock(const std::error_code& error);

// Gives a UDP socket the send and receive buffers of `bytes` each (failures are harmless: the
// system's defaults stay) and makes it non-blocking for sends from the callers' threads.
void PrepareDatagramSocket(asio::ip::udp::socket& socket, int bytes);

// A send-to on a non-blocking socket that waits (up to `waitMs`) for room when the send buffer is
// full, for the few datagrams that must leave before the socket closes.
void SendToWaiting(asio::ip::udp::socket& socket, const std::uint8_t* bytes, std::size_t length,
                   const asio::ip::udp::endpoint& endPoint, std::error_code& error, int waitMs = 100);

} // namespace transport
