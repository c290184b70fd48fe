#pragma once

// The client end of the secure datagram layer; used where the polled client connection would be.
//
//   auto client = secure_transport::DtlsClientConnection::Create(logger, serverEndPoint);
//   client->SetValidServerCertificates({pinnedCertificate});
//   client->AddDataReceivedHandler(...);  client->AddDisconnectedHandler(...);
//   client->ConnectAsync(helloBytes);
//   every fixed step:  client->Tick();   // drives handshake resends and the reliable layer's resends

#include "secure_transport/crypto_random.h"
#include "secure_transport/dtls_records.h"
#include "secure_transport/handshake_cipher_suite.h"
#include "secure_transport/platform_crypto.h"
#include "secure_transport/record_order.h"
#include "secure_transport/record_protection.h"
#include "secure_transport/secure_clock.h"
#include "transport/polled_client_connection.h"
#include "transport/spin_mutex.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace secure_transport {

enum class DtlsClientHandshakeState : int {
    Initializing = 0,
    ExpectingServerHello = 1,
    ExpectingCertificate = 2,
    ExpectingServerKeyExchange = 3,
    ExpectingServerHelloDone = 4,
    ExpectingChangeCipherSpec = 5,
    ExpectingFinished = 6,
    Established = 7,
};

struct HandshakeFragmentRange {
    int Offset = 0;
    int Length = 0;
};

struct QueuedAppData {
    std::vector<std::uint8_t> Data;
    std::uint8_t SendOption = 0;
    std::function<void()> AckCallback;
};

struct DtlsClientCurrentEpoch {
    std::uint64_t nextOutgoingSequence = 1;
    std::uint64_t nextExpectedSequence = 1;
    std::uint64_t previousSequenceWindowBitmask = 0;
    std::shared_ptr<IRecordProtection> recordProtection;
};

struct DtlsClientNextEpoch {
    std::uint16_t epoch = 1;
    DtlsClientHandshakeState state = DtlsClientHandshakeState::Initializing;
    std::uint64_t nextOutgoingSequence = 1;
    std::optional<ISecureClock::TimePoint> negotiationStartTime;
    std::optional<ISecureClock::TimePoint> nextPacketResendTime;
    int resendCount = 0;
    CipherSuite selectedCipherSuite = CipherSuite::TLS_NULL_WITH_NULL_NULL;
    std::shared_ptr<IRecordProtection> recordProtection;
    std::unique_ptr<IHandshakeCipherSuite> handshake;
    ByteSpan cookie;
    std::unique_ptr<Sha256Stream> verificationStream;
    std::shared_ptr<PublicKey> serverPublicKey;
    ByteSpan clientRandom = ByteSpan::Allocate(32);
    ByteSpan serverRandom = ByteSpan::Allocate(32);
    ByteSpan masterSecret = ByteSpan::Allocate(48);
    ByteSpan serverVerification = ByteSpan::Allocate(12);
    // The client's own Finished value, kept so that a resend after the server's ChangeCipherSpec can
    // repeat the Finished record alone.
    ByteSpan clientVerification = ByteSpan::Allocate(12);
    // The received parts of the certificate: sorted, disjoint and merged.
    std::vector<HandshakeFragmentRange> certificateFragments;
    // Fragments taken into the current reassembly.
    int certificateFragmentCount = 0;
    ByteSpan certificatePayload;
};

struct DtlsClientOptions {
    std::shared_ptr<IRandomGenerator> random;
    std::shared_ptr<ISecureClock> clock;
};

// Every datagram of the reliable layer leaves inside one ApplicationData record; below it the
// client side of the handshake runs against a pinned server certificate, with resends every
// HandshakeResendTimeout driven by Tick. Data sent before the handshake is done waits in a queue.
// Nothing the server (or anyone else) sends raises out of the receive path.
class DtlsClientConnection : public transport::PolledUdpClientConnection {
public:
    static constexpr ProtocolVersion protocolVersion = ProtocolVersion::UDP;
    static constexpr std::uint8_t sessionVersion = 1;
    // A listener's certificate is a few hundred to a couple of thousand bytes; a fragmented one
    // announcing more than this, or arriving in more pieces, is not one.
    static constexpr int MaxCertificateLength = 8192;
    static constexpr int MaxCertificateFragments = 64;

    static std::shared_ptr<DtlsClientConnection>
    Create(transport::ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
           transport::IPMode mode = transport::IPMode::IPv4, DtlsClientOptions options = {},
           std::shared_ptr<transport::NetworkThread> thread = transport::NetworkThread::Shared());
    ~DtlsClientConnection() override;
    using TransportConnection::Dispose;

    // ArgumentError "Certificate must be signed with an RSA key" ("certificateCollection") for a
    // certificate without an RSA key; the old set then stays.
    void SetValidServerCertificates(const std::vector<std::shared_ptr<Certificate>>& certificateCollection);
    void SetHandshakeResendTimeout(std::chrono::milliseconds timeout);
    DtlsClientHandshakeState HandshakeState() const;

    void HandleReceive(transport::MessageReader* reader, int bytesReceived) override;

protected:
    // Nothing unauthenticated ends the session: an empty datagram is dropped like a malformed record.
    bool EndsOnEmptyDatagram() const override { return false; }

protected:
    DtlsClientConnection(transport::ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                         transport::IPMode mode, DtlsClientOptions options,
                         std::shared_ptr<transport::NetworkThread> thread);

    void WriteBytesToConnection(const transport::ByteArrayPtr& bytes, int length) override;
    void WriteBytesToConnectionSync(const transport::ByteArrayPtr& bytes, int length) override;
    void SendBytes(std::span<const std::uint8_t> data, std::uint8_t kind,
                   std::function<void()> ackCallback) override;
    void BeforeListening() override;
    void OnTick() override;
    void Dispose(bool disposing) override;

    virtual void SendClientHello(bool isResend);
    virtual void SendClientKeyExchangeFlight(bool isResend);
    // A test that answers true builds the key-exchange flight but keeps it off the wire.
    virtual bool DropClientKeyExchangeFlight() { return false; }

private:
    void ResetConnectionState();
    std::uint64_t TakeOutgoingSequence();
    // Seals `length` bytes as the next ApplicationData record and writes it, synchronously when
    // `sync`, in the order of the records' numbers whatever thread sealed each.
    void SendApplicationData(const transport::ByteArrayPtr& bytes, int length, bool sync);
    struct OutgoingRecord {
        transport::ByteArrayPtr bytes;
        bool sync = false;
        bool IsEmpty() const { return !bytes; }
    };
    // Writes one sealed record for sendOrder_, marked as this thread's meanwhile.
    void WriteRecord(const OutgoingRecord& record);
    // `spare` is the reader the datagram came in; a record that takes it sets it to null.
    void ProcessIncomingRecords(const ByteSpan& span, transport::MessageReader*& spare);
    bool ProcessHandshake(const DtlsRecordHeader& record, const ByteSpan& plaintext);
    void ProcessChangeCipherSpec(const ByteSpan& body);
    void FlushQueuedApplicationData();
    void WriteRaw(const ByteSpan& datagram);
    void ArmResend();
    void DebugCheck(const std::string& text);
    // Adds a fragment's range, merged with its neighbours; false (nothing changed) when it overlaps a
    // range already received.
    static bool AddFragment(std::vector<HandshakeFragmentRange>& ranges, int offset, int length);

    // Handshake messages by type; each answers false to end the datagram.
    bool OnHelloVerifyRequest(const HandshakeHeader& header, const ByteSpan& body);
    bool OnServerHello(const HandshakeHeader& header, const ByteSpan& message, const ByteSpan& body);
    bool OnCertificate(const HandshakeHeader& header, const ByteSpan& body);
    bool OnServerKeyExchange(const HandshakeHeader& header, const ByteSpan& message, const ByteSpan& body);
    bool OnServerHelloDone(const HandshakeHeader& header, const ByteSpan& message);
    bool OnFinished(const HandshakeHeader& header, const ByteSpan& body);

    std::shared_ptr<IRandomGenerator> random_;
    std::shared_ptr<ISecureClock> clock_;
    mutable std::recursive_mutex syncRoot_;
    // The sending side's epoch, protection and next sequence number: written under both locks, read
    // under either; the application-data path takes only this one.
    transport::SpinThenBlockMutex sendMutex_;
    std::uint16_t epoch_ = 0;
    DtlsClientCurrentEpoch currentEpoch_;
    // Records numbered under sendMutex_ and sealed outside it reach the socket in number order: the
    // peer's replay window drops a record that many later ones overtook.
    BasicRecordOrder<OutgoingRecord> sendOrder_;
    // The thread writing a record for sendOrder_: a record it sends meanwhile (the disconnect after a
    // failed write) goes straight out instead of waiting behind the write it is part of.
    std::atomic<std::thread::id> orderWriter_{};
    DtlsClientNextEpoch nextEpoch_;
    std::chrono::milliseconds handshakeResendTimeout_{200};
    std::deque<QueuedAppData> queuedApplicationData_;
    // Established with the queue flushed: set and cleared under syncRoot_, read without it.
    std::atomic<bool> established_{false};
    std::vector<std::shared_ptr<Certificate>> serverCertificates_;
};

} // namespace secure_transport
