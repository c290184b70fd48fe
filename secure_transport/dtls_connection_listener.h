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
#include "secure_transport/record_order.h"
#include "secure_transport/record_protection.h"
#include "secure_transport/secure_clock.h"
#include "secure_transport/threaded_hmac_helper.h"
#include "transport/spin_mutex.h"
#include "transport/threaded_listener.h"

#include <array>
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
    // The signed ServerKeyExchange body of this negotiation (possibly shared with others made within
    // a short while), kept so that a repeated flight is identical.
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
    // Records leave in the order of their numbers although most are sealed outside `mutex`.
    RecordOrder sendOrder;
    ProtocolVersion protocolVersion = ProtocolVersion::UDP;
    ISecureClock::TimePoint startOfNegotiation;
    // The random of the epoch-0 ClientHello that began this session: a repeat of that hello is not a
    // client that started over.
    std::vector<std::uint8_t> sessionClientRandom;
    // When the cookie of that hello was issued: a cookie from before it cannot start the client over.
    std::uint64_t sessionCookieIssued = 0;
    // A client that started over from this endpoint, negotiating beside the established session,
    // which stays until this one's Finished verifies. Guarded by `mutex` (and its own, taken after).
    std::shared_ptr<DtlsPeerData> restart;
    // Counted among its address's negotiations until it is established or gone.
    bool countedNegotiation = false;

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
    // New negotiations (a proven hello from a new endpoint, or from a client that started over) from
    // one source address: at most this many at once, and at most this many a second (as a burst, then
    // refilled at that rate). Hosts behind one address share them.
    int maxNegotiationsPerAddress = 32;
    int negotiationsPerSecondPerAddress = 50;
    // A cookie is accepted this long after it was issued.
    int cookieLifetimeMs = 10000;
    // The signed ServerKeyExchange (its X25519 key) is used for every negotiation that starts within
    // this time of its making; 0 makes one per negotiation.
    int serverKeyReuseMs = 1000;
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
    // A sender with a peer (negotiating or established): its records come before new hellos.
    bool IsKnownSender(const asio::ip::udp::endpoint& sender) const override;
    void Dispose(bool disposing) override;

private:
    struct EndPointHash {
        std::size_t operator()(const asio::ip::udp::endpoint& endPoint) const;
    };
    using PeerPtr = std::shared_ptr<DtlsPeerData>;
    using PeerMutex = transport::SpinThenBlockMutex;

    // What one datagram has been answered with: at most one flight or HelloVerifyRequest.
    struct DatagramScope {
        bool answered = false;
    };
    struct SourceState {
        int negotiating = 0;
        double tokens = 0;
        ISecureClock::TimePoint refilled;
    };
    struct ServerKey {
        std::array<std::uint8_t, 32> scalar{};
        ByteSpan message;
        ISecureClock::TimePoint made;
        bool valid = false;
    };

    PeerPtr FindPeer(const asio::ip::udp::endpoint& endPoint) const;
    // Ends the peer (and a restart beside it) for every path, and its count among its address's
    // negotiations. Called with the peer's lock held.
    void DisposePeer(DtlsPeerData& peer);
    bool AdmitNegotiation(DtlsPeerData& peer);
    void EndNegotiation(DtlsPeerData& peer);
    // The issue time (on CookieClock) of a cookie this listener made for the endpoint and that has
    // not expired.
    std::optional<std::uint64_t> CheckCookie(const ByteSpan& cookie, const asio::ip::udp::endpoint& endPoint);
    // Milliseconds since the listener was made; a cookie carries the low 32 bits.
    std::uint64_t CookieClock() const;
    // The key exchange of a new negotiation, with its signed ServerKeyExchange body.
    std::unique_ptr<IHandshakeCipherSuite> NewServerHandshake(ByteSpan& serverKeyExchange);
    // The client started over from the endpoint of an established session: it negotiates beside it.
    bool StartOver(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                   const DtlsRecordHeader& record, const ByteSpan& messageWithHeader, DatagramScope& scope);
    // The restart's Finished verified: it takes the endpoint, the session it replaces is ended.
    void Promote(DtlsPeerData& peer, const PeerPtr& restart, const asio::ip::udp::endpoint& endPoint);
    void RemovePeer(const asio::ip::udp::endpoint& endPoint, const PeerPtr& peer);
    // `spare` is the reader the datagram came in; a record that takes it sets it to null.
    void ProcessIncomingRecords(const ByteSpan& span, const asio::ip::udp::endpoint& endPoint,
                                transport::MessageReader*& spare);
    // True when the datagram was used up. Called with `lock` holding the peer's mutex; it is let go
    // while application data is opened.
    bool ProcessPeerRecords(DtlsPeerData& peer, std::unique_lock<PeerMutex>& lock, const ByteSpan& span,
                            const asio::ip::udp::endpoint& endPoint, transport::MessageReader*& spare,
                            DatagramScope& scope);
    // The replay window's verdict, logged when it is not fresh.
    bool IsFreshRecord(const DtlsPeerData& peer, const DtlsRecordHeader& record,
                       const asio::ip::udp::endpoint& endPoint);
    // False when a peer for the endpoint appeared meanwhile: the datagram is then that peer's.
    bool ProcessNonPeerRecord(const ByteSpan& span, const asio::ip::udp::endpoint& endPoint,
                              DatagramScope& scope);
    void ProcessChangeCipherSpec(DtlsPeerData& peer, const ByteSpan& body,
                                 const asio::ip::udp::endpoint& endPoint);
    void MarkConnectionStale(const transport::ConnectionId& id);
    void SendApplicationData(DtlsPeerData& peer, const transport::ByteArrayPtr& datagram,
                             const asio::ip::udp::endpoint& endPoint);
    // Seals outside the peer lock, then queues in the order of `ticket` (taken with `sequence`).
    void SealApplicationData(DtlsPeerData& peer, IRecordProtection& protection, ProtocolVersion version,
                             std::uint16_t epoch, std::uint64_t sequence, std::uint64_t ticket,
                             const transport::ByteArrayPtr& datagram,
                             const asio::ip::udp::endpoint& endPoint);
    // A record sealed under the peer lock, queued after every record numbered before it.
    void QueuePeerSend(DtlsPeerData& peer, const ByteSpan& datagram, const asio::ip::udp::endpoint& endPoint);

    // The handshake.
    void SendHelloVerifyRequest(const asio::ip::udp::endpoint& endPoint, std::uint64_t sequence,
                                std::uint16_t epoch, IRecordProtection& protection, ProtocolVersion version);
    bool ProcessHandshake(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                          const DtlsRecordHeader& record, const ByteSpan& body, DatagramScope& scope);
    bool ProcessClientHello(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                            const DtlsRecordHeader& record, const HandshakeHeader& header,
                            const ByteSpan& messageWithHeader, const ByteSpan& body, DatagramScope& scope);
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
    ISecureClock::TimePoint cookieEpoch_;
    std::mutex sourcesMutex_;
    std::unordered_map<asio::ip::address, SourceState> sources_;
    // Held while the key is made (one signature at a time) or copied.
    std::mutex serverKeyMutex_;
    ServerKey serverKey_;
    mutable std::shared_mutex peersMutex_;
    std::unordered_map<asio::ip::udp::endpoint, PeerPtr, EndPointHash> existingPeers_;
    std::atomic<int> connectionSerial_{0};
    std::unique_ptr<PeriodicTimer> staleConnectionUpkeep_;
};

} // namespace secure_transport
