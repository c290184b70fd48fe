#pragma once

// The server end of the secure datagram layer.
//
//   auto listener = secure_transport::DtlsConnectionListener::Create(
//       4, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), port), logger);
//   listener->SetCertificate(certificate, privateKey);   // before clients connect
//   listener->AddNewConnectionHandler(...);              // as with the plain threaded listener
//   listener->Start();  ...  listener->Dispose();

#include "secure_transport/crypto_random.h"
#include "secure_transport/dtls_records.h"
#include "secure_transport/handshake_cipher_suite.h"
#include "secure_transport/platform_crypto.h"
#include "secure_transport/record_protection.h"
#include "secure_transport/secure_clock.h"
#include "secure_transport/threaded_hmac_helper.h"
#include "transport/spin_mutex.h"
#include "transport/threaded_listener.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace secure_transport {

enum class DtlsServerHandshakeState : int {
    ExpectingHello = 0,
    ExpectingClientKeyExchange = 1,
    ExpectingChangeCipherSpec = 2,
    ExpectingFinish = 3,
};

struct DtlsServerCurrentEpoch {
    std::uint64_t nextOutgoingSequence = 2;
    std::uint64_t nextExpectedSequence = 1;
    std::uint64_t previousSequenceWindowBitmask = 0;
    std::shared_ptr<IRecordProtection> recordProtection;
    std::shared_ptr<IRecordProtection> previousRecordProtection;
    ByteSpan expectedClientFinishedVerification;
    ByteSpan serverFinishedVerification;
    std::uint64_t nextOutgoingSequenceForPreviousEpoch = 1;
};

struct DtlsServerNextEpoch {
    std::uint16_t epoch = 1;
    DtlsServerHandshakeState state = DtlsServerHandshakeState::ExpectingHello;
    CipherSuite selectedCipherSuite = CipherSuite::TLS_NULL_WITH_NULL_NULL;
    std::uint64_t nextOutgoingSequence = 1;
    std::unique_ptr<IHandshakeCipherSuite> handshake;
    std::shared_ptr<IRecordProtection> recordProtection;
    ByteSpan clientRandom;
    ByteSpan serverRandom;
    std::unique_ptr<Sha256Stream> verificationStream;
    ByteSpan clientVerification;
    ByteSpan serverVerification;
    // The ServerKeyExchange body of this negotiation, kept so that a repeated flight is identical.
    ByteSpan serverKeyExchange;
};

// One remote endpoint that has proved its address with a cookie. Everything is guarded by `mutex`;
// a disposed peer is skipped by every path that still holds a reference to it.
struct DtlsPeerData {
    DtlsPeerData(const transport::ConnectionId& id, std::uint64_t nextExpectedSequence,
                 ProtocolVersion version, ISecureClock::TimePoint now);
    ~DtlsPeerData();
    // Back to epoch 0 under a new connection id; secrets of the old epochs are wiped.
    void ResetPeer(const transport::ConnectionId& id, std::uint64_t nextExpectedSequence,
                   ISecureClock::TimePoint now);
    // Idempotent.
    void Dispose();

    transport::SpinThenBlockMutex mutex;
    bool disposed = false;
    std::uint16_t epoch = 0;
    bool canHandleApplicationData = false;
    DtlsSessionInfo session;
    DtlsServerCurrentEpoch currentEpoch;
    DtlsServerNextEpoch nextEpoch;
    transport::ConnectionId connectionId;
    std::vector<transport::ByteArrayPtr> queuedApplicationDataMessages;
    ProtocolVersion protocolVersion = ProtocolVersion::UDP;
    ISecureClock::TimePoint startOfNegotiation;
    // The random of the epoch-0 ClientHello that began this session: a repeat of that hello is not a
    // client that started over.
    std::vector<std::uint8_t> sessionClientRandom;

    // Decrypted datagrams waiting to be handed on, taken after the peer lock is released.
    transport::SpinThenBlockMutex applicationDataMutex;
    std::vector<transport::MessageReader*> applicationData;

private:
    void ReleaseState();
    ByteSpan verifyBuffer_ = ByteSpan::Allocate(24);
};

struct DtlsListenerOptions {
    // Peers kept at most (endpoints past the cookie exchange); a ClientHello beyond it is refused.
    int maxPeers = 10000;
    std::shared_ptr<IRandomGenerator> random;
    std::shared_ptr<ISecureClock> clock;
    // Off in tests that run the sweep by hand.
    bool startSweepTimer = true;
};

// A threaded listener with the secure record layer between its socket and its server connections:
// a stateless cookie exchange for unknown endpoints, the server side of the handshake, and one
// ApplicationData record around every datagram a server connection sends. Nothing a peer sends
// raises out of the receive path. The sweep (first after 2.5 s, then every second) ends connections
// and removes peers that have been negotiating for more than 2.5 s.
class DtlsConnectionListener : public transport::ThreadedUdpConnectionListener {
public:
    static constexpr int MaxHandshakeDatagramSizeV0 = 1200;
    static constexpr int MaxHandshakeDatagramSizeV1 = 543;
    static constexpr int NegotiationTimeoutMs = 2500;

    static std::shared_ptr<DtlsConnectionListener>
    Create(int workerThreads, const asio::ip::udp::endpoint& endPoint, transport::ITransportLogger& logger,
           transport::IPMode mode = transport::IPMode::IPv4, DtlsListenerOptions options = {},
           std::shared_ptr<transport::TransportScheduler> scheduler = transport::NetworkThread::Shared());
    ~DtlsConnectionListener() override;
    using ConnectionListener::Dispose;

    // The server's RSA certificate and its private key. ArgumentError ("certificate") for a missing or
    // non-RSA key, a key that does not belong to the certificate, or a key whose key-exchange
    // datagram would not fit the handshake datagram limit.
    void SetCertificate(const std::shared_ptr<Certificate>& certificate,
                        const std::shared_ptr<PrivateKey>& privateKey);
    int PeerCount() const;

    // One sweep; the timer calls it every second.
    void CheckForStaleConnections();

    void ReleaseConnectionId(const transport::ConnectionId& id) override;
    void QueueConnectionSend(const transport::ByteArrayPtr& bytes, const asio::ip::udp::endpoint& endPoint,
                             const transport::ConnectionId& id) override;

protected:
    DtlsConnectionListener(int workerThreads, const asio::ip::udp::endpoint& endPoint,
                           transport::ITransportLogger& logger, transport::IPMode mode,
                           DtlsListenerOptions options,
                           std::shared_ptr<transport::TransportScheduler> scheduler);

    void ProcessIncoming(transport::MessageReader* reader, const asio::ip::udp::endpoint& sender,
                         const transport::ConnectionId& id) override;
    void Dispose(bool disposing) override;

private:
    struct EndPointHash {
        std::size_t operator()(const asio::ip::udp::endpoint& endPoint) const;
    };
    using PeerPtr = std::shared_ptr<DtlsPeerData>;
    using PeerMutex = transport::SpinThenBlockMutex;

    PeerPtr FindPeer(const asio::ip::udp::endpoint& endPoint) const;
    void RemovePeer(const asio::ip::udp::endpoint& endPoint, const PeerPtr& peer);
    // `spare` is the reader the datagram came in; a record that takes it sets it to null.
    void ProcessIncomingRecords(const ByteSpan& span, const asio::ip::udp::endpoint& endPoint,
                                transport::MessageReader*& spare);
    // True when the datagram was used up. Called with `lock` holding the peer's mutex; it is let go
    // while application data is opened.
    bool ProcessPeerRecords(DtlsPeerData& peer, std::unique_lock<PeerMutex>& lock, const ByteSpan& span,
                            const asio::ip::udp::endpoint& endPoint, transport::MessageReader*& spare);
    // The replay window's verdict, logged when it is not fresh.
    bool IsFreshRecord(const DtlsPeerData& peer, const DtlsRecordHeader& record,
                       const asio::ip::udp::endpoint& endPoint);
    void ProcessNonPeerRecord(const ByteSpan& span, const asio::ip::udp::endpoint& endPoint);
    void ProcessChangeCipherSpec(DtlsPeerData& peer, const ByteSpan& body,
                                 const asio::ip::udp::endpoint& endPoint);
    void MarkConnectionStale(const transport::ConnectionId& id);
    void SendApplicationData(DtlsPeerData& peer, const transport::ByteArrayPtr& datagram,
                             const asio::ip::udp::endpoint& endPoint);
    void SealApplicationData(IRecordProtection& protection, ProtocolVersion version, std::uint16_t epoch,
                             std::uint64_t sequence, const transport::ByteArrayPtr& datagram,
                             const asio::ip::udp::endpoint& endPoint);

    // The handshake.
    void SendHelloVerifyRequest(const asio::ip::udp::endpoint& endPoint, std::uint64_t sequence,
                                std::uint16_t epoch, IRecordProtection& protection, ProtocolVersion version);
    bool ProcessHandshake(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                          const DtlsRecordHeader& record, const ByteSpan& body);
    bool ProcessClientHello(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                            const DtlsRecordHeader& record, const HandshakeHeader& header,
                            const ByteSpan& messageWithHeader, const ByteSpan& body);
    void SendServerFlight(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint, bool newNegotiation);
    bool ProcessClientKeyExchange(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                                  const HandshakeHeader& header, const ByteSpan& message,
                                  const ByteSpan& body);
    // 1 go on, 0 stop the datagram.
    bool ProcessFinished(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                         const HandshakeHeader& header, const ByteSpan& body);
    void DebugCheck(const std::string& text);

    DtlsListenerOptions options_;
    std::shared_ptr<IRandomGenerator> random_;
    std::shared_ptr<ISecureClock> clock_;
    ByteSpan encodedCertificate_;
    std::shared_ptr<PrivateKey> certificatePrivateKey_;
    std::unique_ptr<ThreadedHmacHelper> hmacHelper_;
    std::mutex staleMutex_;
    std::vector<transport::ConnectionId> staleConnections_;
    // Held from the second look-up of an unknown endpoint through the creation of its peer.
    std::mutex peerCreationMutex_;
    mutable std::shared_mutex peersMutex_;
    std::unordered_map<asio::ip::udp::endpoint, PeerPtr, EndPointHash> existingPeers_;
    std::atomic<int> connectionSerial_{0};
    std::unique_ptr<PeriodicTimer> staleConnectionUpkeep_;
};

} // namespace secure_transport
