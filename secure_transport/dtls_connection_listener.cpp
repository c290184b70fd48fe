/*
 * Runs the server end of DTLS sessions over UDP, keeping one peer per remote endpoint. An arriving
 * datagram is copied, matched to its peer (or, for a stranger with a valid cookie, given a new
 * one), split into records, checked, decrypted and passed to the base listener as plain messages;
 * outgoing messages are numbered, sealed and sent in ticket order. A client that starts over
 * negotiates in a separate restart peer, which replaces the old one once it is established. Locks
 * nest as peer, then its restart, then the peer table, so code that reads the table first must let
 * go of it before locking a peer.
 */
#include "secure_transport/dtls_connection_listener.h"

#include "secure_transport/datagram_copies.h"
#include "secure_transport/log_text.h"
#include "secure_transport/replay_window.h"
#include "transport/message_reader.h"

#include <cstring>
#include <utility>

namespace secure_transport {

using transport::ByteArray;
using transport::ByteArrayPtr;
using transport::ConnectionId;
using transport::MessageReader;

// ---- DtlsPeerData ---------------------------------------------------------------------------------

DtlsPeerData::DtlsPeerData(const ConnectionId& id, std::uint64_t nextExpectedSequence,
                           ProtocolVersion version, ISecureClock::TimePoint now)
    : protocolVersion(version) {
    // Both Finished values are views into one 24-byte buffer, server in bytes 0 to 11 and client
    // in 12 to 23. Clearing verifyBuffer_ therefore wipes both, and new values have to be copied
    // into the views, not assigned over them.
    currentEpoch.serverFinishedVerification = verifyBuffer_.Slice(0, 12);
    currentEpoch.expectedClientFinishedVerification = verifyBuffer_.Slice(12, 12);
    ResetPeer(id, nextExpectedSequence, now);
}

DtlsPeerData::~DtlsPeerData() {
    Dispose();
}

// Drops the protections and handshake state, wipes the verification values and recycles messages
// that were decrypted but not delivered. ResetPeer and Dispose share it, so it leaves the peer's
// flags and identity to them.
void DtlsPeerData::ReleaseState() {
    currentEpoch.recordProtection.reset();
    currentEpoch.previousRecordProtection.reset();
    nextEpoch.recordProtection.reset();
    nextEpoch.handshake.reset();
    nextEpoch.verificationStream.reset();
    CryptoRandom::Clear(verifyBuffer_);
    CryptoRandom::Clear(nextEpoch.clientVerification);
    CryptoRandom::Clear(nextEpoch.serverVerification);
    std::vector<MessageReader*> readers;
    {
        // The list is swapped out so that Recycle runs without applicationDataMutex held.
        std::lock_guard lock(applicationDataMutex);
        readers.swap(applicationData);
    }
    for (MessageReader* reader : readers) {
        // One failing reader must not keep the rest from being recycled, and the destructor comes
        // through here, where an escaping exception would end the process.
        try {
            reader->Recycle();
        } catch (...) {
        }
    }
}

// Puts the peer back to epoch 0, waiting for a ClientHello. The old secrets are wiped first,
// because the assignments below replace the buffers holding them. The protocol version, the
// disposed flag, a restart and the negotiation count are left as they are.
void DtlsPeerData::ResetPeer(const ConnectionId& id, std::uint64_t nextExpectedSequence,
                             ISecureClock::TimePoint now) {
    ReleaseState();
    epoch = 0;
    canHandleApplicationData = false;
    queuedApplicationDataMessages.clear();
    currentEpoch.nextOutgoingSequence = 2; // sequence 1 went to the HelloVerifyRequest
    currentEpoch.nextExpectedSequence = nextExpectedSequence;
    currentEpoch.previousSequenceWindowBitmask = 0;
    // Epoch 0 also has a protection object, one that does nothing, so ProcessPeerRecords can run
    // plaintext handshake records through the same path as encrypted ones.
    currentEpoch.recordProtection = NullRecordProtection::Instance();
    currentEpoch.nextOutgoingSequenceForPreviousEpoch = 1;
    nextEpoch.epoch = 1;
    nextEpoch.state = DtlsServerHandshakeState::ExpectingHello;
    nextEpoch.selectedCipherSuite = CipherSuite::TLS_NULL_WITH_NULL_NULL;
    nextEpoch.nextOutgoingSequence = 1;
    nextEpoch.clientRandom = ByteSpan::Allocate(32);
    nextEpoch.serverRandom = ByteSpan::Allocate(32);
    nextEpoch.verificationStream = std::make_unique<Sha256Stream>();
    nextEpoch.clientVerification = ByteSpan::Allocate(12);
    nextEpoch.serverVerification = ByteSpan::Allocate(12);
    nextEpoch.serverKeyExchange = ByteSpan();
    connectionId = id;
    startOfNegotiation = now;
}

// The flag outlives removal from the table: a worker may have fetched this peer earlier and still
// be waiting for its lock, so users test disposed once they hold it. Messages queued but not yet
// sent are dropped.
void DtlsPeerData::Dispose() {
    disposed = true;
    ReleaseState();
    queuedApplicationDataMessages.clear();
}

// ---- listener -------------------------------------------------------------------------------------

std::size_t DtlsConnectionListener::EndPointHash::operator()(const asio::ip::udp::endpoint& endPoint) const {
    // The constant 0 stands in for the connection serial, so equal endpoints hash alike whichever
    // connection they belong to.
    return transport::ConnectionIdHash()(ConnectionId{endPoint, 0});
}

std::shared_ptr<DtlsConnectionListener>
DtlsConnectionListener::Create(int workerThreads, const asio::ip::udp::endpoint& endPoint,
                               transport::ITransportLogger& logger, transport::IPMode mode,
                               DtlsListenerOptions options,
                               std::shared_ptr<transport::TransportScheduler> scheduler) {
    return std::shared_ptr<DtlsConnectionListener>(new DtlsConnectionListener(
        workerThreads, endPoint, logger, mode, std::move(options), std::move(scheduler)));
}

DtlsConnectionListener::DtlsConnectionListener(int workerThreads, const asio::ip::udp::endpoint& endPoint,
                                               transport::ITransportLogger& logger, transport::IPMode mode,
                                               DtlsListenerOptions options,
                                               std::shared_ptr<transport::TransportScheduler> scheduler)
    : ThreadedUdpConnectionListener(workerThreads, endPoint, logger, mode, std::move(scheduler)),
      options_(std::move(options)) {
    // An option left null falls back to the shared system source; the same holds for the clock
    // below.
    random_ = options_.random ? options_.random : SystemRandom::Shared();
    clock_ = options_.clock ? options_.clock : SteadySecureClock::Shared();
    // Zero point of CookieClock, so it has to follow the choice of clock_.
    cookieEpoch_ = clock_->Now();
    hmacHelper_ = std::make_unique<ThreadedHmacHelper>(logger, random_);
    // With the option off no timer is made, and negotiations time out just when something else
    // calls CheckForStaleConnections. The callback holds a bare `this`, which is why Dispose stops
    // the timer before anything else.
    if (options_.startSweepTimer) {
        staleConnectionUpkeep_ = std::make_unique<PeriodicTimer>(
            std::chrono::milliseconds(NegotiationTimeoutMs), std::chrono::milliseconds(1000),
            [this] { CheckForStaleConnections(); });
    }
}

DtlsConnectionListener::~DtlsConnectionListener() {
    // Called here because virtual calls stop reaching this class's overrides once its own
    // destructor has ended.
    ConnectionListener::Dispose();
}

// Every check comes before the first assignment, so a rejected certificate leaves the pair set
// earlier in use.
void DtlsConnectionListener::SetCertificate(const std::shared_ptr<Certificate>& certificate,
                                            const std::shared_ptr<PrivateKey>& privateKey) {
    if (!certificate || !privateKey) {
        throw transport::ArgumentError("Certificate must have a private key attached", "certificate");
    }
    if (!privateKey->IsRsa()) {
        throw transport::ArgumentError("Certificate must be signed by an RSA key", "certificate");
    }
    if (!certificate->MatchesPrivateKey(*privateKey)) {
        throw transport::ArgumentError("The private key does not belong to the certificate", "certificate");
    }
    // The key-exchange datagram (ServerKeyExchange and ServerHelloDone in one record) is not cut.
    const int keyExchangeDatagram =
        DtlsRecordHeader::Size + HandshakeHeader::Size * 2 +
        X25519EcdheRsaSha256::CalculateServerMessageSizeForBits(privateKey->SignatureSize() * 8);
    // The size helper takes bits while SignatureSize gives bytes, hence the factor 8: a 2048-bit
    // RSA key has a 256-byte signature, which is passed as 2048.
    if (keyExchangeDatagram > MaxHandshakeDatagramSizeV1) {
        throw transport::ArgumentError("The RSA key is too large: its key-exchange datagram of " +
                                           N(keyExchangeDatagram) + " bytes exceeds the " +
                                           N(MaxHandshakeDatagramSizeV1) +
                                           "-byte datagram limit of session version 1",
                                       "certificate");
    }
    certificatePrivateKey_ = privateKey;
    encodedCertificate_ = CertificateCodec::Encode(*certificate);
}

// The number may be out of date as soon as the lock is released. A restart shares its peer's
// endpoint and so is not counted separately.
int DtlsConnectionListener::PeerCount() const {
    std::shared_lock lock(peersMutex_);
    return static_cast<int>(existingPeers_.size());
}

// Returns null for an unknown endpoint. The shared pointer keeps the peer alive after the table
// lock is gone, but not in use: the caller has to lock the peer and test disposed before relying
// on it.
DtlsConnectionListener::PeerPtr
DtlsConnectionListener::FindPeer(const asio::ip::udp::endpoint& endPoint) const {
    std::shared_lock lock(peersMutex_);
    auto found = existingPeers_.find(endPoint);
    return found != existingPeers_.end() ? found->second : nullptr;
}

bool DtlsConnectionListener::IsKnownSender(const asio::ip::udp::endpoint& sender) const {
    return FindPeer(sender) != nullptr;
}

// Erases the entry only while it still holds this very peer, because another one may have taken
// the endpoint since the caller looked it up, for instance through Promote.
void DtlsConnectionListener::RemovePeer(const asio::ip::udp::endpoint& endPoint, const PeerPtr& peer) {
    std::unique_lock lock(peersMutex_);
    auto found = existingPeers_.find(endPoint);
    if (found != existingPeers_.end() && found->second == peer) {
        existingPeers_.erase(found);
    }
}

void DtlsConnectionListener::DebugCheck(const std::string& text) {
    Logger().WriteError("Debug check failed: " + text);
}

// Works on a copy of the datagram, which frees the arriving reader to carry a decrypted message
// onward. A failed copy is rethrown to the caller, whereas a standard exception during processing
// costs just this datagram and is logged.
void DtlsConnectionListener::ProcessIncoming(MessageReader* reader, const asio::ip::udp::endpoint& sender,
                                             const ConnectionId&) {
    ByteSpan datagram;
    try {
        datagram = CopyOfUnread(*reader);
    } catch (...) {
        reader->Recycle();
        throw;
    }
    // The arriving reader carries the first application-data record on, unless it is used up.
    MessageReader* spare = reader;
    try {
        ProcessIncomingRecords(datagram, sender, spare);
    } catch (const std::exception& error) {
        Logger().WriteError("Dropping datagram from " + Quoted(sender) + ": " + error.what());
    }
    // Still set when no application-data record took the reader over; it then has to be recycled
    // here, as nobody else owns it.
    if (spare != nullptr) {
        spare->Recycle();
    }
}

namespace {

// The epoch of the datagram's first record, read before anything is trusted: a client that started
// over begins every flight with an epoch-0 record.
bool StartsInEpochZero(const ByteSpan& span) {
    // A DTLS record header starts with one byte of content type and two of version, so the epoch
    // sits in bytes 3 and 4. The length test keeps the reads inside short datagrams.
    return span.Length() >= DtlsRecordHeader::Size && span[3] == 0 && span[4] == 0;
}

} // namespace

// Finds who the datagram belongs to, has its records processed under that peer's lock, and
// delivers the decrypted messages after all locks are released. If two attempts find no usable
// peer, the datagram is dropped.
void DtlsConnectionListener::ProcessIncomingRecords(const ByteSpan& span,
                                                    const asio::ip::udp::endpoint& endPoint,
                                                    MessageReader*& spare) {
    DatagramScope scope;
    PeerPtr peer;
    PeerPtr target;
    ConnectionId connectionId;
    bool usedUp = false;
    // Twice at most: a peer made or replaced by another worker meanwhile takes the datagram.
    for (int attempt = 0; attempt < 2 && !target; ++attempt) {
        peer = FindPeer(endPoint);
        if (!peer) {
            // True means the datagram has been dealt with, even if by dropping it. False means
            // another worker has just entered a peer for this endpoint, which the next attempt
            // will find.
            if (ProcessNonPeerRecord(span, endPoint, scope)) {
                return;
            }
            continue;
        }
        std::unique_lock lock(peer->mutex);
        if (peer->disposed) {
            continue;
        }
        target = peer;
        std::unique_lock<PeerMutex> restartLock;
        // While a client is starting over, the old session keeps running: datagrams that begin in
        // epoch 0 go to the restart, those of a later epoch to the established peer. The peer's
        // lock stays held while the restart's is taken, the same order as in
        // CheckForStaleConnections.
        if (peer->restart && StartsInEpochZero(span)) {
            target = peer->restart;
            restartLock = std::unique_lock(target->mutex);
        }
        // Copied while the lock is held, since delivery below runs without it.
        connectionId = target->connectionId;
        // The lock handed over must be the one guarding `target`, because ProcessPeerRecords lets
        // go of it while it decrypts application data.
        usedUp =
            ProcessPeerRecords(*target, target == peer ? lock : restartLock, span, endPoint, spare, scope);
        if (target != peer && peer->restart == target) {
            if (target->disposed) {
                // A restart that ended during processing is just forgotten, and the established
                // session goes on.
                peer->restart.reset();
            } else if (target->epoch != 0 && target->canHandleApplicationData) {
                Promote(*peer, target, endPoint);
            }
        }
    }
    // Nothing is delivered for a datagram that was broken off. Messages queued from it stay with
    // the target until a later delivery collects them or ReleaseState recycles them.
    if (!usedUp) {
        return;
    }
    std::vector<MessageReader*> readers;
    {
        // Taken out in one swap and delivered with no peer lock held, so a connection answering at
        // once through QueueConnectionSend can take that lock.
        std::lock_guard lock(target->applicationDataMutex);
        readers.swap(target->applicationData);
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        try {
            ThreadedUdpConnectionListener::ProcessIncoming(readers[i], endPoint, connectionId);
        } catch (const std::exception& error) {
            Logger().WriteError("Dropping a datagram from " + Quoted(endPoint) + ": " + error.what());
        }
    }
}

// Puts an established restart in its predecessor's place. The caller holds both peers' locks, and
// its own pointer keeps the restart alive once the old peer lets go of it.
void DtlsConnectionListener::Promote(DtlsPeerData& peer, const PeerPtr& restart,
                                     const asio::ip::udp::endpoint& endPoint) {
    const ConnectionId old = peer.connectionId;
    {
        std::unique_lock lock(peersMutex_);
        // The entry is overwritten in place, so other workers see either the old peer or the new
        // one, not a gap. It is left alone if the endpoint no longer belongs to the old peer.
        auto found = existingPeers_.find(endPoint);
        if (found != existingPeers_.end() && found->second.get() == &peer) {
            found->second = restart;
        }
    }
    // Must come before DisposePeer, which also disposes whatever restart the peer still holds and
    // would end the session just promoted.
    peer.restart.reset();
    DisposePeer(peer);
    Logger().WriteVerbose("Client " + Quoted(endPoint) + " started over; its earlier session has ended");
    // The old connection is merely put on the list here; the next sweep disconnects it, away from
    // the locks held now.
    MarkConnectionStale(old);
}

// Walks the records of one datagram. A `continue` drops a single record, while `return false`
// gives up the rest of the datagram. The caller holds `lock` on entry and has it again on a normal
// return, but it is released for a while around application data, so peer state read earlier may
// have changed by then.
bool DtlsConnectionListener::ProcessPeerRecords(DtlsPeerData& peer, std::unique_lock<PeerMutex>& lock,
                                                const ByteSpan& span, const asio::ip::udp::endpoint& endPoint,
                                                MessageReader*& spare, DatagramScope& scope) {
    ByteSpan rest = span;
    while (!rest.IsEmpty()) {
        // Processing an earlier record of this same datagram may have ended the peer.
        if (peer.disposed) {
            return false;
        }
        DtlsRecordHeader record;
        // Without a readable header the start of the next record is unknown, so the whole
        // remainder has to go. The same applies when the length runs past the end.
        if (!DtlsRecordHeader::Parse(record, peer.protocolVersion, rest)) {
            Logger().WriteError("Dropping malformed record from " + Quoted(endPoint));
            return false;
        }
        const int available = rest.Length() - DtlsRecordHeader::Size;
        if (available < record.Length) {
            Logger().WriteError("Dropping malformed record from " + Quoted(endPoint) + " Length(" +
                                N(record.Length) + ") AvailableBytes(" + N(available) + ")");
            return false;
        }
        ByteSpan body = rest.Slice(DtlsRecordHeader::Size, record.Length);
        // Advanced before the record is judged, so that each `continue` below moves on to the next
        // record. With a 13-byte header and a length of 40, the body is bytes 13 to 52 and the
        // rest starts at 53.
        rest = rest.Slice(DtlsRecordHeader::Size + record.Length);

        // Also applies during a change of keys, since ProcessChangeCipherSpec turns the flag off.
        if (record.ContentType == RecordContentType::ApplicationData && !peer.canHandleApplicationData) {
            Logger().WriteInfo("Dropping ApplicationData record from " + Quoted(endPoint) +
                               " Cannot process yet");
            continue;
        }
        if (record.Epoch != peer.epoch) {
            // Of the records from another epoch just one kind is let through: an unfragmented
            // epoch-0 ClientHello, which is how a client that lost its session shows up on the
            // same endpoint. It bypasses the replay window and protection of the current epoch, as
            // neither covers epoch 0 any more.
            if (record.ContentType == RecordContentType::Handshake && record.Epoch == 0) {
                HandshakeHeader header;
                if (!HandshakeHeader::Parse(header, body)) {
                    Logger().WriteError("Dropping malformed re-negotiation Handshake from " +
                                        Quoted(endPoint));
                    continue;
                }
                // A message is taken only if it lies whole in this record; no pieces are collected
                // here.
                if (header.FragmentOffset != 0 || header.FragmentLength != header.Length) {
                    Logger().WriteError("Dropping fragmented re-negotiation Handshake from " +
                                        Quoted(endPoint));
                    continue;
                }
                if (header.MessageType != HandshakeType::ClientHello) {
                    Logger().WriteVerbose("Dropping non-ClientHello re-negotiation Handshake from " +
                                          Quoted(endPoint));
                    continue;
                }
                const int messageBytes = body.Length() - HandshakeHeader::Size;
                if (messageBytes < static_cast<long long>(header.Length)) {
                    Logger().WriteError("Dropping malformed re-negotiation Handshake from " +
                                        Quoted(endPoint) + ": Length(" + N(header.Length) +
                                        ") AvailableBytes(" + N(messageBytes) + ")");
                    continue;
                }
                // The check above bounds the length by the bytes present, so narrowing it to int
                // loses nothing.
                const auto length = static_cast<int>(header.Length);
                if (!ProcessClientHello(peer, endPoint, record, header,
                                        body.Slice(0, HandshakeHeader::Size + length),
                                        body.Slice(HandshakeHeader::Size, length), scope)) {
                    return false;
                }
                continue;
            }
            Logger().WriteVerbose("Dropping bad-epoch record from " + Quoted(endPoint) + " RecordEpoch(" +
                                  N(record.Epoch) + ") CurrentEpoch(" + N(peer.epoch) + ")");
            continue;
        }

        // The protected path.
        if (!IsFreshRecord(peer, record, endPoint)) {
            continue;
        }
        const auto protection = peer.currentEpoch.recordProtection;
        const int plaintextLength = protection->GetDecryptedSize(body.Length());
        // A negative size means the body cannot hold what the protection adds. The record's bounds
        // are known, so the next one can still be read.
        if (plaintextLength < 0) {
            Logger().WriteInfo("Dropping malformed record: Length " + N(body.Length()) +
                               " Decrypted length: " + N(plaintextLength));
            continue;
        }
        const ByteSpan plaintext = transport::ByteSpanLittleEndian::Reuse(body, plaintextLength);
        // Application data, nearly every record, is opened outside the peer lock: the workers holding
        // this peer's other datagrams and its connection's acknowledgements need the lock meanwhile.
        // The body belongs to this datagram alone, and the protection is kept alive by `protection`.
        const bool unlocked = record.ContentType == RecordContentType::ApplicationData;
        if (unlocked) {
            lock.unlock();
        }
        const bool authentic = protection->DecryptCiphertextFromClient(plaintext, body, record);
        if (unlocked) {
            lock.lock();
            // The peer may have been disposed while unlocked. The object itself still exists,
            // because ProcessIncomingRecords holds a pointer to it.
            if (peer.disposed) {
                return false;
            }
        }
        // Unlike the drops above, a failed authentication ends the whole datagram, including
        // records behind this one.
        if (!authentic) {
            Logger().WriteVerbose("Dropping non-authentic " + N(static_cast<int>(record.ContentType)) +
                                  " record from " + Quoted(endPoint));
            return false;
        }
        if (unlocked) {
            // What may have happened meanwhile: a change of epoch or a restart (the record belongs to
            // a session that has ended), or another copy of this record taken first.
            if (peer.currentEpoch.recordProtection != protection || peer.epoch != record.Epoch ||
                !peer.canHandleApplicationData) {
                Logger().WriteInfo("Dropping ApplicationData record from " + Quoted(endPoint) +
                                   " of an epoch that has ended");
                continue;
            }
            if (!IsFreshRecord(peer, record, endPoint)) {
                continue;
            }
        }
        // Reached just once for each sequence number taken: with the lock held since the last
        // freshness check, no other worker can accept a copy in between.
        ReplayWindow::Accept(record.SequenceNumber, peer.currentEpoch.nextExpectedSequence,
                             peer.currentEpoch.previousSequenceWindowBitmask);

        switch (record.ContentType) {
        case RecordContentType::ChangeCipherSpec:
            // Takes effect at once: a record of the new epoch that follows in the same datagram is
            // compared with the raised peer.epoch and opened with the new protection on the next
            // turn of the loop.
            ProcessChangeCipherSpec(peer, plaintext, endPoint);
            break;
        case RecordContentType::Alert:
            Logger().WriteError("Dropping unsupported Alert record from " + Quoted(endPoint));
            break;
        case RecordContentType::Handshake:
            if (!ProcessHandshake(peer, endPoint, record, plaintext, scope)) {
                return false;
            }
            break;
        case RecordContentType::ApplicationData: {
            // The first such record can use the arriving reader, so `spare` is passed by reference
            // and the outer caller sees whether it is gone.
            MessageReader* reader = ReaderHolding(plaintext, spare);
            // Needed although the peer lock is held, because delivery empties the list under this
            // mutex alone.
            std::lock_guard lock(peer.applicationDataMutex);
            peer.applicationData.push_back(reader);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// Only judges and logs, without marking the number as seen. That allows application data to be
// checked twice, before and after the unlocked decryption.
bool DtlsConnectionListener::IsFreshRecord(const DtlsPeerData& peer, const DtlsRecordHeader& record,
                                           const asio::ip::udp::endpoint& endPoint) {
    const auto verdict = ReplayWindow::Check(record.SequenceNumber, peer.currentEpoch.nextExpectedSequence,
                                             peer.currentEpoch.previousSequenceWindowBitmask);
    if (verdict == ReplayWindow::Verdict::TooOld) {
        Logger().WriteInfo("Dropping too-old record from " + Quoted(endPoint) + " Sequence(" +
                           N(static_cast<long long>(record.SequenceNumber)) + ") Expected(" +
                           N(static_cast<long long>(peer.currentEpoch.nextExpectedSequence)) + ")");
    } else if (verdict == ReplayWindow::Verdict::Duplicate) {
        Logger().WriteInfo("Dropping duplicate record from " + Quoted(endPoint));
    }
    return verdict == ReplayWindow::Verdict::Fresh;
}

// Moves the negotiated keys from the pending epoch into use. The checks come first and change
// nothing, so a record that is early, repeated or malformed leaves the session as it was; a repeat
// fails on the state, which is already back to ExpectingHello.
void DtlsConnectionListener::ProcessChangeCipherSpec(DtlsPeerData& peer, const ByteSpan& body,
                                                     const asio::ip::udp::endpoint& endPoint) {
    if (peer.nextEpoch.state != DtlsServerHandshakeState::ExpectingChangeCipherSpec) {
        Logger().WriteError("Dropping unexpected ChangeChiperSpec record from " + Quoted(endPoint) +
                            " State(" + N(static_cast<int>(peer.nextEpoch.state)) + ")");
        return;
    }
    if (!peer.nextEpoch.recordProtection) {
        DebugCheck(
            "How did we receive a ChangeCipherSpec message without a pending record protection instance?");
        Logger().WriteError("Dropping ChangeCipherSpec message from " + Quoted(endPoint) +
                            ": No pending record protection");
        return;
    }
    if (!ChangeCipherSpec::Parse(body)) {
        Logger().WriteError("Dropping malformed ChangeCipherSpec message from " + Quoted(endPoint));
        return;
    }
    auto& current = peer.currentEpoch;
    auto& next = peer.nextEpoch;
    peer.canHandleApplicationData = false;
    peer.epoch = next.epoch;
    // Saved before the counter is reset: if 6 was the next number, 6 is kept for the epoch being
    // left and the new epoch starts at 1. The old protection is kept alongside it for the same
    // reason.
    current.nextOutgoingSequenceForPreviousEpoch = current.nextOutgoingSequence;
    current.previousRecordProtection = current.recordProtection;
    current.recordProtection = next.recordProtection;
    current.nextOutgoingSequence = 1;
    // Sequence numbers start again in each epoch, so the replay window has to be emptied with
    // them, or the new epoch's first records would be taken for old ones.
    current.nextExpectedSequence = 1;
    current.previousSequenceWindowBitmask = 0;
    // Copied into the views on verifyBuffer_ before the pending values are wiped at the end of
    // this method.
    next.clientVerification.CopyTo(current.expectedClientFinishedVerification);
    next.serverVerification.CopyTo(current.serverFinishedVerification);
    // Together with a nonzero epoch this state marks a peer with no negotiation under way, which
    // is how QueueConnectionSend and CheckForStaleConnections read it.
    next.state = DtlsServerHandshakeState::ExpectingHello;
    next.handshake.reset();
    next.recordProtection.reset();
    next.nextOutgoingSequence = 1;
    next.verificationStream->Reset();
    next.serverKeyExchange = ByteSpan();
    CryptoRandom::Clear(next.clientVerification);
    CryptoRandom::Clear(next.serverVerification);
}

// Handles a datagram from an endpoint without a peer, looking at its first record alone. Nothing
// is stored for the sender until it returns a valid cookie and passes the limits. Returns false
// just when another worker entered a peer first, so that the caller looks again.
bool DtlsConnectionListener::ProcessNonPeerRecord(const ByteSpan& span,
                                                  const asio::ip::udp::endpoint& endPoint,
                                                  DatagramScope& scope) {
    DtlsRecordHeader record;
    if (!DtlsRecordHeader::Parse(record, std::nullopt, span)) {
        Logger().WriteError("Dropping malformed record from non-peer " + Quoted(endPoint));
        return true;
    }
    const int available = span.Length() - DtlsRecordHeader::Size;
    if (available < record.Length) {
        Logger().WriteInfo("Dropping bad record from non-peer " + Quoted(endPoint) + ". Msg length " +
                           N(available) + " < " + N(record.Length));
        return true;
    }
    // Traffic of a session that no longer exists here ends up at this point and is dropped without
    // a log line.
    if (record.Epoch != 0) {
        return true;
    }
    if (record.ContentType != RecordContentType::Handshake) {
        Logger().WriteError("Dropping non-handhsake message from non-peer " + Quoted(endPoint));
        return true;
    }
    const ByteSpan body = span.Slice(DtlsRecordHeader::Size, record.Length);
    HandshakeHeader header;
    if (!HandshakeHeader::Parse(header, body)) {
        Logger().WriteError("Dropping malformed handshake message from non-peer " + Quoted(endPoint));
        return true;
    }
    if (header.MessageType != HandshakeType::ClientHello) {
        Logger().WriteError("Dropping non-ClientHello (" + N(static_cast<int>(header.MessageType)) +
                            ") message from non-peer " + Quoted(endPoint));
        return true;
    }
    ClientHello hello;
    const ByteSpan helloBody = body.Slice(HandshakeHeader::Size);
    // The smaller of the two lengths keeps the slice inside the record: a header claiming 200
    // bytes with 150 present gives 150, and bytes beyond the claimed length are left out.
    if (!ClientHello::Parse(hello, std::nullopt,
                            helloBody.Slice(0, std::min<long long>(helloBody.Length(), header.Length)))) {
        Logger().WriteError("Dropping malformed ClientHello message from non-peer " + Quoted(endPoint));
        return true;
    }
    // A first hello carries no valid cookie and gets one back in a HelloVerifyRequest, which shows
    // on its return that the sender can receive at this address. The request uses sequence 1 of
    // epoch 0, so ResetPeer starts the peer's own numbering at 2.
    if (!CheckCookie(hello.Cookie, endPoint)) {
        Logger().WriteVerbose("Sending HelloVerifyRequest to non-peer " + Quoted(endPoint));
        SendHelloVerifyRequest(endPoint, 1, 0, *NullRecordProtection::Instance(),
                               hello.ClientProtocolVersion);
        return true;
    }
    // An early refusal that spares the work below; the binding check is the one made under the
    // table's exclusive lock.
    if (PeerCount() >= options_.maxPeers) {
        Logger().WriteError("Dropping ClientHello from " + Quoted(endPoint) + ": the peer table is full (" +
                            N(options_.maxPeers) + " peers)");
        return true;
    }
    // The serial tells successive connections of one endpoint apart, which QueueConnectionSend and
    // ReleaseConnectionId depend on to ignore calls for an earlier one.
    const ConnectionId id{endPoint, connectionSerial_.fetch_add(1) + 1};
    // This hello goes straight to ProcessHandshake without passing the replay window, so the
    // window starts behind it: a hello with sequence 1 makes 2 the next expected number.
    auto peer = std::make_shared<DtlsPeerData>(id, record.SequenceNumber + 1, hello.ClientProtocolVersion,
                                               clock_->Now());
    // From here on the negotiation is counted against its address, so each exit that does not
    // enter the peer has to call EndNegotiation, or the address loses that slot for good.
    if (!AdmitNegotiation(*peer)) {
        return true;
    }
    // The peer is entered locked, so a worker holding the endpoint's next datagram waits for this one.
    std::lock_guard lock(peer->mutex);
    {
        std::unique_lock peers(peersMutex_);
        if (existingPeers_.count(endPoint) != 0) {
            peers.unlock();
            EndNegotiation(*peer);
            return false;
        }
        // Checked again where it cannot change meanwhile: workers create peers side by side.
        if (existingPeers_.size() >= static_cast<std::size_t>(options_.maxPeers)) {
            peers.unlock();
            EndNegotiation(*peer);
            Logger().WriteError("Dropping ClientHello from " + Quoted(endPoint) +
                                ": the peer table is full (" + N(options_.maxPeers) + " peers)");
            return true;
        }
        existingPeers_[endPoint] = peer;
    }
    // If this fails the peer stays in the table, and the sweep removes it after the negotiation
    // timeout.
    try {
        ProcessHandshake(*peer, endPoint, record, body, scope);
    } catch (const std::exception& error) {
        Logger().WriteError("Dropping ClientHello from " + Quoted(endPoint) + ": " + error.what());
    }
    return true;
}

// Does nothing if the connection is already gone. Otherwise the id waits in the list until the
// next sweep.
void DtlsConnectionListener::MarkConnectionStale(const ConnectionId& id) {
    if (FindConnection(id)) {
        std::lock_guard lock(staleMutex_);
        staleConnections_.push_back(id);
    }
}

// The periodic sweep: ends negotiations that take too long, forgets idle source addresses and
// disconnects stale connections. It works on a copy of the table, because locking a peer while
// holding the table would reverse the order used elsewhere.
void DtlsConnectionListener::CheckForStaleConnections() {
    std::vector<std::pair<asio::ip::udp::endpoint, PeerPtr>> peers;
    {
        std::shared_lock lock(peersMutex_);
        peers.assign(existingPeers_.begin(), existingPeers_.end());
    }
    const auto now = clock_->Now();
    const auto timeout = std::chrono::milliseconds(NegotiationTimeoutMs);
    for (auto& [endPoint, peer] : peers) {
        std::lock_guard lock(peer->mutex);
        if (peer->disposed) {
            continue;
        }
        // The copy is needed: restartLock is released after the peer has dropped its own pointer,
        // and the mutex must still exist then.
        if (const PeerPtr restart = peer->restart) {
            std::lock_guard restartLock(restart->mutex);
            if (now - restart->startOfNegotiation > timeout) {
                // The session it would have replaced goes on.
                DisposePeer(*restart);
            }
            if (restart->disposed) {
                peer->restart.reset();
            }
        }
        // An established peer with no negotiation under way has no deadline here.
        if (peer->epoch != 0 && peer->nextEpoch.state == DtlsServerHandshakeState::ExpectingHello) {
            continue;
        }
        if (now - peer->startOfNegotiation <= timeout) {
            continue;
        }
        // A peer with a connection is not disposed here; its connection is disconnected at the end
        // of the sweep, after the locks are released.
        if (FindConnection(peer->connectionId)) {
            std::lock_guard stale(staleMutex_);
            staleConnections_.push_back(peer->connectionId);
        } else {
            // Never got as far as a server connection (a stranger that took a cookie and stopped).
            DisposePeer(*peer);
            RemovePeer(endPoint, peer);
        }
    }
    {
        // Addresses with nothing negotiating whose allowance has refilled are forgotten.
        std::lock_guard lock(sourcesMutex_);
        // One second's allowance is also the ceiling. At a rate of 5, an address with 2 tokens
        // left is kept after 0.4 seconds (4 tokens) and dropped after 0.8 (6). Forgetting it then
        // changes nothing, as AdmitNegotiation gives a new entry the full allowance.
        const double burst = options_.negotiationsPerSecondPerAddress;
        for (auto it = sources_.begin(); it != sources_.end();) {
            const double seconds = std::chrono::duration<double>(now - it->second.refilled).count();
            const bool idle = it->second.negotiating == 0 &&
                              it->second.tokens + seconds * options_.negotiationsPerSecondPerAddress >= burst;
            it = idle ? sources_.erase(it) : std::next(it);
        }
    }
    std::vector<ConnectionId> stale;
    {
        std::lock_guard lock(staleMutex_);
        stale.swap(staleConnections_);
    }
    for (const auto& id : stale) {
        // Looked up again, since the connection may have ended after its id was listed.
        if (auto connection = FindConnection(id)) {
            try {
                connection->Disconnect("Stale Connection");
            } catch (const std::exception& error) {
                Logger().WriteError(std::string("Error while ending a stale connection: ") + error.what());
            }
        }
    }
}

// Ends a peer together with a restart hanging from it. The caller holds the peer's lock and sees
// to the table itself. A second call gives no slot back twice, because EndNegotiation clears its
// flag.
void DtlsConnectionListener::DisposePeer(DtlsPeerData& peer) {
    // Detached into a local pointer, which keeps the restart and its mutex alive until the lock on
    // it is released.
    if (const PeerPtr restart = std::exchange(peer.restart, nullptr)) {
        std::lock_guard lock(restart->mutex);
        DisposePeer(*restart);
    }
    EndNegotiation(peer);
    peer.Dispose();
}

// Limits negotiations per address, whatever the port, by the number running at once and by a token
// allowance per second. At a rate of 5 with 0.5 tokens left, 0.3 seconds bring it to 2; admission
// then leaves 1. A rate below 1 never adds up to a whole token and so admits nobody.
bool DtlsConnectionListener::AdmitNegotiation(DtlsPeerData& peer) {
    const auto address = peer.connectionId.EndPoint.address();
    const auto now = clock_->Now();
    const double rate = options_.negotiationsPerSecondPerAddress;
    std::string refusal;
    {
        std::lock_guard lock(sourcesMutex_);
        auto [found, created] = sources_.try_emplace(address);
        SourceState& source = found->second;
        // A new entry has no earlier refill time to count from, so it starts with the full
        // allowance.
        if (created) {
            source.tokens = rate;
        } else {
            const double seconds = std::chrono::duration<double>(now - source.refilled).count();
            source.tokens = std::min(rate, source.tokens + seconds * rate);
        }
        // Set on refusals too, because the elapsed time has already been turned into tokens and
        // must not be credited again.
        source.refilled = now;
        if (source.negotiating >= options_.maxNegotiationsPerAddress) {
            refusal = N(source.negotiating) + " negotiations of its address are running";
        } else if (source.tokens < 1) {
            refusal = "its address starts more than " + N(options_.negotiationsPerSecondPerAddress) +
                      " negotiations a second";
        } else {
            source.tokens -= 1;
            ++source.negotiating;
            // Records that this peer holds a slot, which EndNegotiation must give back.
            peer.countedNegotiation = true;
            return true;
        }
    }
    Logger().WriteInfo("Dropping ClientHello from " + Quoted(peer.connectionId.EndPoint) + ": " + refusal);
    return false;
}

// Gives the slot back once, however often it is called; a peer that was not admitted changes
// nothing. The spent token is not returned, so the rate limit still counts the attempt.
void DtlsConnectionListener::EndNegotiation(DtlsPeerData& peer) {
    if (!peer.countedNegotiation) {
        return;
    }
    peer.countedNegotiation = false;
    std::lock_guard lock(sourcesMutex_);
    auto found = sources_.find(peer.connectionId.EndPoint.address());
    if (found != sources_.end() && found->second.negotiating > 0) {
        --found->second.negotiating;
    }
}

std::uint64_t DtlsConnectionListener::CookieClock() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now() - cookieEpoch_).count());
}

// Returns when the cookie was issued, in CookieClock milliseconds, or nothing if it is forged,
// expired or from the future. Callers should test for presence, since 0 is a valid time.
std::optional<std::uint64_t> DtlsConnectionListener::CheckCookie(const ByteSpan& cookie,
                                                                 const asio::ip::udp::endpoint& endPoint) {
    auto issued = HelloVerifyRequest::VerifyCookie(cookie, endPoint, *hmacHelper_->CurrentHmac());
    // Keeps cookies valid across a change of the HMAC key, when they were made with the one
    // before.
    if (!issued) {
        issued = HelloVerifyRequest::VerifyCookie(cookie, endPoint, *hmacHelper_->PreviousHmac());
    }
    if (!issued) {
        return std::nullopt;
    }
    // The cookie holds the low 32 bits of the time; its age wraps with them, and one from the future
    // is as good as expired.
    const std::uint64_t now = CookieClock();
    // Unsigned subtraction carries over the wrap: issued at 4294966296 and checked at 4294968296,
    // whose low 32 bits are 1000, the age is 2000. A cookie stamped 700 at time 500 gets an age
    // near 2^32, which exceeds `now` and is refused.
    const std::uint32_t age = static_cast<std::uint32_t>(now) - *issued;
    if (age > static_cast<std::uint32_t>(options_.cookieLifetimeMs) || age > now) {
        return std::nullopt;
    }
    return now - age;
}

// Returns a key-exchange object and, through the parameter, the signed message that goes with it.
// Key and message are reused until serverKeyReuseMs has passed, which spares an RSA signature per
// handshake. The mutex is held while signing, so workers arriving meanwhile wait and can then
// share the result.
std::unique_ptr<IHandshakeCipherSuite>
DtlsConnectionListener::NewServerHandshake(ByteSpan& serverKeyExchange) {
    std::lock_guard lock(serverKeyMutex_);
    const auto now = clock_->Now();
    auto& key = serverKey_;
    if (key.valid && now - key.made < std::chrono::milliseconds(options_.serverKeyReuseMs)) {
        serverKeyExchange = ByteSpan::FromBytes(key.message.AsSpan());
        return std::make_unique<X25519EcdheRsaSha256>(std::span<const std::uint8_t, 32>(key.scalar));
    }
    // Cleared before the scalar is overwritten: if a later step throws, the old message must not
    // be handed out with a scalar it does not match.
    key.valid = false;
    random_->GetBytes(key.scalar);
    auto handshake = std::make_unique<X25519EcdheRsaSha256>(std::span<const std::uint8_t, 32>(key.scalar));
    serverKeyExchange =
        ByteSpan::Allocate(handshake->CalculateServerMessageSize(certificatePrivateKey_.get()));
    handshake->EncodeServerKeyExchangeMessage(serverKeyExchange, certificatePrivateKey_.get());
    // With reuse switched off the kept scalar is wiped and `valid` stays false, so the next call
    // makes a fresh key.
    if (options_.serverKeyReuseMs <= 0) {
        CryptoRandom::Clear(key.scalar);
    } else {
        // Only the public half is signed (curve and key, no randoms), so the message fits any
        // negotiation; the scalar is kept to agree with each of them.
        key.message = ByteSpan::FromBytes(serverKeyExchange.AsSpan());
        key.made = now;
        key.valid = true;
    }
    return handshake;
}

// Ends the peer of a connection that is finished. If the endpoint already belongs to a later
// connection, the id differs and that session is left alone.
void DtlsConnectionListener::ReleaseConnectionId(const ConnectionId& id) {
    PeerPtr peer = FindPeer(id.EndPoint);
    if (!peer) {
        return;
    }
    {
        std::lock_guard lock(peer->mutex);
        if (!(peer->connectionId == id)) {
            return;
        }
        DisposePeer(*peer);
    }
    RemovePeer(id.EndPoint, peer);
}

// Sends a connection's datagram, or holds it while no session is ready. Data for an unknown or
// disposed peer, or from a connection the peer no longer belongs to, is dropped silently.
void DtlsConnectionListener::QueueConnectionSend(const ByteArrayPtr& bytes,
                                                 const asio::ip::udp::endpoint& endPoint,
                                                 const ConnectionId& id) {
    PeerPtr peer = FindPeer(endPoint);
    if (!peer || !bytes) {
        return;
    }
    std::shared_ptr<IRecordProtection> protection;
    std::uint16_t epoch = 0;
    std::uint64_t sequence = 0;
    std::uint64_t ticket = 0;
    ProtocolVersion version = ProtocolVersion::UDP;
    {
        std::lock_guard lock(peer->mutex);
        // Only the peer's current connection writes into its session.
        if (peer->disposed || !(peer->connectionId == id)) {
            return;
        }
        // Epoch 0 has no encryption and a running negotiation is about to change the keys, so data
        // waits in the queue in both cases.
        if (peer->epoch == 0 || peer->nextEpoch.state != DtlsServerHandshakeState::ExpectingHello) {
            peer->queuedApplicationDataMessages.push_back(bytes);
            return;
        }
        // What was held back goes out first, under the same lock, so the new datagram cannot
        // overtake it.
        if (!peer->queuedApplicationDataMessages.empty()) {
            std::vector<ByteArrayPtr> queued;
            queued.swap(peer->queuedApplicationDataMessages);
            for (const auto& datagram : queued) {
                SendApplicationData(*peer, datagram, endPoint);
            }
            SendApplicationData(*peer, bytes, endPoint);
            return;
        }
        // The common case: the number is taken here, the record sealed outside the peer lock so that
        // the workers reading this peer's datagrams do not wait for it.
        protection = peer->currentEpoch.recordProtection;
        // Epoch, number, ticket and protection are taken under one lock because they must belong
        // together: the epoch may change before the record is sealed, and tickets have to follow
        // the sequence numbers.
        epoch = peer->epoch;
        sequence = peer->currentEpoch.nextOutgoingSequence++;
        ticket = peer->sendOrder.Take();
        version = peer->protocolVersion;
    }
    SealApplicationData(*peer, *protection, version, epoch, sequence, ticket, bytes, endPoint);
}

// For callers that already hold the peer's lock; number and ticket are taken and the record is
// sealed without letting go of it.
void DtlsConnectionListener::SendApplicationData(DtlsPeerData& peer, const ByteArrayPtr& datagram,
                                                 const asio::ip::udp::endpoint& endPoint) {
    const std::uint64_t sequence = peer.currentEpoch.nextOutgoingSequence++;
    SealApplicationData(peer, *peer.currentEpoch.recordProtection, peer.protocolVersion, peer.epoch, sequence,
                        peer.sendOrder.Take(), datagram, endPoint);
}

// Builds one application-data record and hands it to the send order under its ticket. It takes all
// session values as arguments, so it can run without the peer's lock.
void DtlsConnectionListener::SealApplicationData(DtlsPeerData& peer, IRecordProtection& protection,
                                                 ProtocolVersion version, std::uint16_t epoch,
                                                 std::uint64_t sequence, std::uint64_t ticket,
                                                 const ByteArrayPtr& datagram,
                                                 const asio::ip::udp::endpoint& endPoint) {
    ByteSpan out;
    std::exception_ptr failure;
    try {
        const int length = static_cast<int>(datagram->size());
        out = ByteSpan::Allocate(RecordWriter::RecordSize(protection, length));
        // The plaintext is placed behind the room for the header and then sealed within the same
        // buffer, which is sized for the finished record.
        ByteSpan(datagram).CopyTo(out.Slice(DtlsRecordHeader::Size));
        RecordWriter::SealRecord(out, 0, RecordContentType::ApplicationData, version, epoch, sequence,
                                 protection, length, true);
    } catch (...) {
        failure = std::current_exception();
        out = ByteSpan();
    }
    // Completed also when sealing failed, so that the records numbered after it are not held.
    peer.sendOrder.Complete(ticket, out, [&](const ByteSpan& record) { QueueSend(record, endPoint); });
    // Rethrown only now, after the ticket has been completed with an empty span.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// For datagrams that are already complete. Taking a ticket keeps them in line behind records whose
// sealing still runs outside the lock.
void DtlsConnectionListener::QueuePeerSend(DtlsPeerData& peer, const ByteSpan& datagram,
                                           const asio::ip::udp::endpoint& endPoint) {
    peer.sendOrder.Complete(peer.sendOrder.Take(), datagram,
                            [&](const ByteSpan& record) { QueueSend(record, endPoint); });
}

// Shuts down in order: the sweep timer first, as its callback uses this object, then the base
// listener, the cookie keys, the peers and the kept server key.
void DtlsConnectionListener::Dispose(bool disposing) {
    if (staleConnectionUpkeep_) {
        staleConnectionUpkeep_->Stop();
    }
    ThreadedUdpConnectionListener::Dispose(disposing);
    if (hmacHelper_) {
        hmacHelper_->Dispose();
    }
    std::vector<PeerPtr> peers;
    {
        std::unique_lock lock(peersMutex_);
        for (auto& [endPoint, peer] : existingPeers_) {
            peers.push_back(peer);
        }
        // The peers are disposed after the table lock is released, in keeping with the lock order.
        // Workers that still hold one find it disposed.
        existingPeers_.clear();
    }
    for (auto& peer : peers) {
        std::lock_guard lock(peer->mutex);
        DisposePeer(*peer);
    }
    std::lock_guard lock(serverKeyMutex_);
    CryptoRandom::Clear(serverKey_.scalar);
    // Without this the cached message could still be paired with the wiped scalar.
    serverKey_.valid = false;
}

} // namespace secure_transport
