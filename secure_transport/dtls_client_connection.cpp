/*
 * Runs the client half of a DTLS handshake over a polled UDP connection, then seals outgoing data
 * and opens incoming records with the negotiated keys. Received records go through HandleReceive
 * and ProcessIncomingRecords; handshake messages go on to handlers that accept one message in one
 * state. nextEpoch_ gathers what is being negotiated until ProcessChangeCipherSpec moves it into
 * currentEpoch_. syncRoot_ guards handshake and receive state, sendMutex_ the outgoing sequence,
 * epoch and protection; where both are needed, syncRoot_ comes first. OnTick repeats the client's
 * last flight while the handshake is unfinished, and application data waits in a queue until then.
 */
#include "secure_transport/dtls_client_connection.h"

#include "secure_transport/datagram_copies.h"
#include "secure_transport/log_text.h"
#include "secure_transport/replay_window.h"
#include "transport/datagram_buffers.h"
#include "transport/message_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace secure_transport {

using transport::ByteArray;
using transport::ByteArrayPtr;
using transport::MessageReader;
using State = DtlsClientHandshakeState;

namespace {

// Message numbers run on across both sides: the server's ServerHello to ServerHelloDone are
// accepted as 1 to 4, the client's flight takes 5 and 6, and the server's Finished must carry 7.
constexpr std::uint16_t ClientKeyExchangeSequence = 5;
constexpr std::uint16_t ClientFinishedSequence = 6;
constexpr std::uint16_t ServerFinishedSequence = 7;
// Bytes of verify data in a Finished message. OnFinished drops a body of another length before
// comparing it.
constexpr int FinishedSize = 12;

std::string StateText(State state) {
    return std::to_string(static_cast<int>(state));
}

// Writes the header of an unfragmented message: the fragment starts at 0 and its length equals the
// message length.
void EncodeHeader(const ByteSpan& at, HandshakeType type, std::uint32_t length, std::uint16_t sequence) {
    HandshakeHeader{type, length, sequence, 0, length}.Encode(at.Slice(0, HandshakeHeader::Size));
}

} // namespace

std::shared_ptr<DtlsClientConnection>
DtlsClientConnection::Create(transport::ITransportLogger& logger,
                             const asio::ip::udp::endpoint& remoteEndPoint, transport::IPMode mode,
                             DtlsClientOptions options, std::shared_ptr<transport::NetworkThread> thread) {
    std::shared_ptr<DtlsClientConnection> connection(
        new DtlsClientConnection(logger, remoteEndPoint, mode, std::move(options), std::move(thread)));
    // Reported only after construction is complete and a shared_ptr owns the object; neither holds
    // inside the constructor.
    connection->OnStateChanged(transport::TransportConnectionState::NotConnected);
    return connection;
}

DtlsClientConnection::DtlsClientConnection(transport::ITransportLogger& logger,
                                           const asio::ip::udp::endpoint& remoteEndPoint,
                                           transport::IPMode mode, DtlsClientOptions options,
                                           std::shared_ptr<transport::NetworkThread> thread)
    : PolledUdpClientConnection(logger, remoteEndPoint, mode, std::move(thread)),
      random_(options.random ? options.random : SystemRandom::Shared()),
      clock_(options.clock ? options.clock : SteadySecureClock::Shared()) {
    // Uses the same reset as BeforeListening, so the state is defined even if the connection is
    // never started. The randomness source and the clock have been replaced by shared defaults
    // where the options left them empty, so later code uses both without a null check.
    ResetConnectionState();
}

DtlsClientConnection::~DtlsClientConnection() {
    std::lock_guard lock(syncRoot_);
    // The reset also overwrites the master secret and the verify values before their storage goes
    // away.
    ResetConnectionState();
}

void DtlsClientConnection::SetValidServerCertificates(
    const std::vector<std::shared_ptr<Certificate>>& certificateCollection) {
    std::lock_guard lock(syncRoot_);
    // The whole list is checked before the member is replaced, so an exception leaves the earlier
    // certificates in force. A null entry is refused like one without an RSA key. An empty list is
    // accepted, and then no server certificate can match in OnCertificate.
    for (const auto& certificate : certificateCollection) {
        const auto key = certificate ? certificate->Key() : nullptr;
        if (!key || !key->IsRsa()) {
            throw transport::ArgumentError("Certificate must be signed with an RSA key",
                                           "certificateCollection");
        }
    }
    serverCertificates_ = certificateCollection;
}

void DtlsClientConnection::SetHandshakeResendTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(syncRoot_);
    // Takes effect the next time ArmResend runs; a resend time that is already set stays as it is.
    handshakeResendTimeout_ = timeout;
}

DtlsClientHandshakeState DtlsClientConnection::HandshakeState() const {
    std::lock_guard lock(syncRoot_);
    return nextEpoch_.state;
}

// Only logs. It does not stop the caller, so a caller that cannot go on has to return by itself.
void DtlsClientConnection::DebugCheck(const std::string& text) {
    Logger().WriteError("Debug check failed: " + text);
}

// Puts both epochs back to where they stand before a first ClientHello: null protection under
// epoch 0, with epoch 1 to be negotiated. It takes sendMutex_ itself because senders read the
// protection, epoch and sequence under that lock alone.
void DtlsClientConnection::ResetConnectionState() {
    std::lock_guard send(sendMutex_);
    currentEpoch_.nextOutgoingSequence = 1;
    currentEpoch_.nextExpectedSequence = 1;
    currentEpoch_.previousSequenceWindowBitmask = 0;
    currentEpoch_.recordProtection = NullRecordProtection::Instance();
    auto& next = nextEpoch_;
    next.state = State::Initializing;
    next.epoch = 1;
    next.nextOutgoingSequence = 1;
    next.negotiationStartTime.reset();
    next.nextPacketResendTime.reset();
    next.selectedCipherSuite = CipherSuite::TLS_NULL_WITH_NULL_NULL;
    next.recordProtection.reset();
    next.handshake.reset();
    next.cookie = ByteSpan();
    next.verificationStream = std::make_unique<Sha256Stream>();
    next.serverPublicKey.reset();
    // The secrets are overwritten in place and not replaced by empty spans, since later steps of
    // the next handshake write into the same storage.
    CryptoRandom::Clear(next.serverRandom);
    CryptoRandom::Clear(next.clientRandom);
    CryptoRandom::Clear(next.masterSecret);
    CryptoRandom::Clear(next.serverVerification);
    CryptoRandom::Clear(next.clientVerification);
    next.certificateFragments.clear();
    next.certificateFragmentCount = 0;
    next.certificatePayload = ByteSpan();
    epoch_ = 0;
    // Acknowledgement callbacks of data still waiting here are dropped without being called.
    queuedApplicationData_.clear();
    // From here on SendBytes takes syncRoot_ again and queues data until the next handshake
    // completes.
    established_.store(false, std::memory_order_release);
}

// ---- the socket side ---------------------------------------------------------------------------

std::uint64_t DtlsClientConnection::TakeOutgoingSequence() {
    std::lock_guard send(sendMutex_);
    // Handshake and application records of the current epoch draw on one counter under one lock,
    // so two threads cannot give two records the same number.
    return currentEpoch_.nextOutgoingSequence++;
}

// Copies the payload into a record, seals it there and passes it on in the order of the sequence
// numbers. Threads may finish sealing in a different order from the one in which they took their
// numbers, and the ticket restores it. `bytes` is read only when `length` is above 0.
void DtlsClientConnection::SendApplicationData(const ByteArrayPtr& bytes, int length, bool sync) {
    // The sequence number, the protection it belongs to and the record's turn are taken together;
    // the record is sealed outside the lock, so a send never waits for a receive in progress.
    const bool nested = orderWriter_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    std::shared_ptr<IRecordProtection> protection;
    std::uint16_t epoch = 0;
    std::uint64_t sequence = 0;
    std::uint64_t ticket = 0;
    {
        std::lock_guard send(sendMutex_);
        protection = currentEpoch_.recordProtection;
        epoch = epoch_;
        sequence = currentEpoch_.nextOutgoingSequence++;
        // A nested send is one started from inside WriteRecord on this same thread. Waiting for a
        // turn could then mean waiting for the write it is part of, so it takes no ticket and is
        // written directly below.
        if (!nested) {
            ticket = sendOrder_.Take();
        }
    }
    OutgoingRecord out{nullptr, sync};
    std::exception_ptr failure;
    try {
        // From the datagram pool, like the plain transport's datagrams: a fresh full-size array for
        // every record would take the allocator's shared lock on each send and acknowledgement.
        ByteSpan record(transport::DatagramBuffers::Zeroed(
            static_cast<std::size_t>(RecordWriter::RecordSize(*protection, length))));
        // The payload is placed behind the room for the record header, and SealRecord works on the
        // same span, so no second buffer is needed. A length of 0 still produces a record, only
        // without payload.
        if (length > 0) {
            std::memcpy(record.AsSpan().data() + DtlsRecordHeader::Size, bytes->data(),
                        static_cast<std::size_t>(length));
        }
        RecordWriter::SealRecord(record, 0, RecordContentType::ApplicationData, protocolVersion, epoch,
                                 sequence, *protection, length, false);
        if (record.Offset() != 0) {
            DebugCheck("Got a non-zero write data offset");
        }
        out.bytes = record.GetUnderlyingArray();
    } catch (...) {
        failure = std::current_exception();
    }
    if (nested) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        WriteRecord(out);
        return;
    }
    // Completed also when sealing failed, so that the records numbered after it are not held. A
    // failed write of this thread's own record is its caller's; another thread's is reported by the
    // connection's end that it causes.
    const transport::ByteArrayPtr own = out.bytes;
    const bool sentHere = sendOrder_.Complete(ticket, out, [&](const OutgoingRecord& record) {
        try {
            WriteRecord(record);
        } catch (...) {
            // Complete may hand over records of other threads in the same call, so this thread's
            // own is recognised by the identity of its array. A failure already recorded is kept
            // and not overwritten.
            if (record.bytes == own && !failure) {
                failure = std::current_exception();
            }
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
    // A copy of a reliable datagram must have left before its connection settles more
    // acknowledgements (see UdpConnection's wire lock), and a synchronous write returns once its
    // record has left: when another thread sends this record behind one numbered before it, wait.
    const bool reliable = length > 0 && transport::IsReliableKind((*bytes)[0]);
    if ((sync || reliable) && !sentHere) {
        while (!sendOrder_.Sent(ticket)) {
            std::this_thread::yield();
        }
    }
    // The socket side saw only the record's type; the poll for the answer goes by what it carries.
    if (reliable) {
        ExpectAnswer((*bytes)[0]);
    }
}

void DtlsClientConnection::WriteRecord(const OutgoingRecord& record) {
    // Marks this thread as the writer while the write runs, which is how SendApplicationData
    // recognises a nested send. The destructor puts the previous mark back, also when the write
    // throws; restoring it, rather than clearing it, keeps the outer write's mark when an inner
    // one ends.
    struct Mark {
        std::atomic<std::thread::id>& writer;
        std::thread::id previous;
        ~Mark() { writer.store(previous, std::memory_order_relaxed); }
    } mark{orderWriter_, orderWriter_.exchange(std::this_thread::get_id(), std::memory_order_relaxed)};
    const int length = static_cast<int>(record.bytes->size());
    if (record.sync) {
        PolledUdpClientConnection::WriteBytesToConnectionSync(record.bytes, length);
    } else {
        PolledUdpClientConnection::WriteBytesToConnection(record.bytes, length);
    }
}

// Calls to this method and its synchronous twin come out as sealed records. WriteRecord and
// WriteRaw name the base class's version explicitly, since coming back through here would seal a
// finished record a second time.
void DtlsClientConnection::WriteBytesToConnection(const ByteArrayPtr& bytes, int length) {
    SendApplicationData(bytes, length, false);
}

void DtlsClientConnection::WriteBytesToConnectionSync(const ByteArrayPtr& bytes, int length) {
    SendApplicationData(bytes, length, true);
}

// For datagrams whose records are already sealed, as in the handshake flights. It hands over the
// whole underlying array, so the span has to begin at the start of that array. It bypasses
// sendOrder_.
void DtlsClientConnection::WriteRaw(const ByteSpan& datagram) {
    PolledUdpClientConnection::WriteBytesToConnection(datagram.GetUnderlyingArray(), datagram.Length());
}

void DtlsClientConnection::SendBytes(std::span<const std::uint8_t> data, std::uint8_t kind,
                                     std::function<void()> ackCallback) {
    // Once the queue has been flushed a send no longer needs the receive side's lock, which the
    // network thread holds while it works through a batch of records.
    if (!established_.load(std::memory_order_acquire)) {
        std::lock_guard lock(syncRoot_);
        // The state is looked at again because the handshake may have completed between the load
        // and the lock. OnFinished empties the queue while the receive path holds this lock, so
        // another thread that had to wait here sends after the data queued before it. The bytes
        // are copied because the caller's span need not outlive the call.
        if (nextEpoch_.state != State::Established) {
            queuedApplicationData_.push_back(QueuedAppData{
                std::vector<std::uint8_t>(data.begin(), data.end()), kind, std::move(ackCallback)});
            return;
        }
    }
    UdpConnection::SendBytes(data, kind, std::move(ackCallback));
}

void DtlsClientConnection::FlushQueuedApplicationData() {
    // Called with syncRoot_ held. Items leave in the order they were queued, and each is off the
    // queue before it is sent, so if a send throws, the items behind it are still queued and the
    // failed one is not sent twice.
    while (!queuedApplicationData_.empty()) {
        QueuedAppData item = std::move(queuedApplicationData_.front());
        queuedApplicationData_.pop_front();
        UdpConnection::SendBytes(item.Data, item.SendOption, std::move(item.AckCallback));
    }
}

void DtlsClientConnection::BeforeListening() {
    {
        std::lock_guard lock(syncRoot_);
        ResetConnectionState();
        // The random has to be drawn between the reset, which zeroes it, and the hello, which
        // carries it. The lock is released before the base class starts listening.
        CryptoRandom::FillWithRandom(nextEpoch_.clientRandom, *random_);
        SendClientHello(false);
    }
    PolledUdpClientConnection::BeforeListening();
}

void DtlsClientConnection::Dispose(bool disposing) {
    // The base class shuts down first and without syncRoot_ held; the reset then wipes the secrets
    // and empties the queue.
    PolledUdpClientConnection::Dispose(disposing);
    std::lock_guard lock(syncRoot_);
    ResetConnectionState();
}

void DtlsClientConnection::ArmResend() {
    const auto now = clock_->Now();
    // The start is set once per negotiation, while the resend time moves with each flight. With a
    // timeout of 300 ms, flights at 0 and 300 ms leave the start at 0 and put the next resend at
    // 600, so the overall time limit is not pushed back by resending.
    if (!nextEpoch_.negotiationStartTime) {
        nextEpoch_.negotiationStartTime = now;
    }
    nextEpoch_.nextPacketResendTime = now + handshakeResendTimeout_;
}

void DtlsClientConnection::OnTick() {
    {
        std::lock_guard lock(syncRoot_);
        auto& next = nextEpoch_;
        const auto now = clock_->Now();
        // An unset resend time counts as due. Once the state is Established this block does
        // nothing more.
        if (next.state != State::Established &&
            (!next.nextPacketResendTime || now >= *next.nextPacketResendTime)) {
            // Stays at INT_MAX when no negotiation start has been recorded.
            long long elapsed = INT_MAX;
            if (next.negotiationStartTime) {
                elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - *next.negotiationStartTime)
                        .count();
            }
            // Counted before the limit is tested: counting from 0 with a limit of 3, three resends
            // go out and the fourth due time disconnects. A limit of 0 or less switches the count
            // off, and only the elapsed time ends the attempt.
            ++next.resendCount;
            const int limit = ResendLimit.load();
            if ((limit > 0 && next.resendCount > limit) || elapsed > DisconnectTimeoutMs.load()) {
                const int shown = static_cast<int>(std::min<long long>(elapsed, INT_MAX));
                DisconnectInternal(transport::InternalErrors::DtlsNegotiationFailed,
                                   "DTLS negotiation failed after " + N(next.resendCount) + " resends (" +
                                       N(shown) + " ms).");
            } else if (next.state >= State::ExpectingServerHello &&
                       next.state <= State::ExpectingServerHelloDone) {
                // The range test relies on the order of the state enumeration. In these states the
                // server's flight is still incomplete, and repeating the ClientHello is the
                // client's way to ask for it again; state and transcript stay as they are.
                SendClientHello(true);
            } else if (next.state == State::ExpectingChangeCipherSpec ||
                       next.state == State::ExpectingFinished) {
                // The method chooses by state: the whole flight while the server's
                // ChangeCipherSpec is awaited, the Finished record alone after it.
                SendClientKeyExchangeFlight(true);
            }
        }
    }
    PolledUdpClientConnection::OnTick();
}

// Builds the ClientHello directly in its datagram, behind the room for the record header, and
// seals it there. It is called with syncRoot_ held: for the first hello, for the one that answers
// a HelloVerifyRequest, and for repeats of either.
void DtlsClientConnection::SendClientHello(bool isResend) {
    auto& next = nextEpoch_;
    Logger().WriteVerbose(std::string(isResend ? "Resending" : "Sending") +
                          " ClientHello in state: " + StateText(next.state) + ". Epoch: " + N(epoch_) +
                          " Cookie: " + Hex(next.cookie) + " Random: " + Hex(next.clientRandom));
    ClientHello hello;
    hello.ClientProtocolVersion = protocolVersion;
    hello.Random = next.clientRandom;
    hello.Cookie = next.cookie;
    hello.Session = DtlsSessionInfo(sessionVersion);
    static const std::vector<std::uint8_t> suites = {0xC0, 0x2F};
    static const std::vector<std::uint8_t> curves = {0x00, 0x1D};
    hello.CipherSuites = ByteSpan::FromBytes(suites);
    hello.SupportedCurves = ByteSpan::FromBytes(curves);
    const int bodySize = hello.CalculateSize();
    auto& protection = *currentEpoch_.recordProtection;
    const int plaintext = HandshakeHeader::Size + bodySize;
    ByteSpan datagram = ByteSpan::Allocate(RecordWriter::RecordSize(protection, plaintext));
    const ByteSpan message = datagram.Slice(DtlsRecordHeader::Size, plaintext);
    EncodeHeader(message, HandshakeType::ClientHello, static_cast<std::uint32_t>(bodySize), 0);
    hello.Encode(message.Slice(HandshakeHeader::Size));
    // A new hello restarts the transcript, so the one sent before a HelloVerifyRequest drops out
    // of the hash. A resend carries the same message and must not be hashed again, or the Finished
    // values would no longer match the server's. The message is added before SealRecord runs,
    // while the buffer still holds plaintext.
    if (!isResend) {
        next.verificationStream->Reset();
        next.verificationStream->AddData(message);
        next.state = State::ExpectingServerHello;
    }
    RecordWriter::SealRecord(datagram, 0, RecordContentType::Handshake, protocolVersion, epoch_,
                             TakeOutgoingSequence(), protection, plaintext, false);
    // Armed before the write, so if the write throws, a later tick still tries again.
    ArmResend();
    WriteRaw(datagram);
}

// Sends the client's answer to ServerHelloDone as one datagram of three records: ClientKeyExchange
// and ChangeCipherSpec under the current protection, then Finished under the pending one. Once the
// server's ChangeCipherSpec has been taken, only the Finished record is left to repeat.
void DtlsClientConnection::SendClientKeyExchangeFlight(bool isResend) {
    auto& next = nextEpoch_;
    Logger().WriteVerbose(std::string(isResend ? "Resending" : "Sending") +
                          " ClientKeyExchangeFlight in state: " + StateText(next.state));
    if (next.state == State::Established) {
        return;
    }
    auto& current = *currentEpoch_.recordProtection;
    const int finished = HandshakeHeader::Size + FinishedSize;
    if (next.state == State::ExpectingFinished) {
        // The pending protection is now the current one: only the Finished record can be repeated, with
        // the kept verify data and a fresh sequence number.
        ByteSpan datagram = ByteSpan::Allocate(RecordWriter::RecordSize(current, finished));
        const ByteSpan at = datagram.Slice(DtlsRecordHeader::Size);
        EncodeHeader(at, HandshakeType::Finished, FinishedSize, ClientFinishedSequence);
        next.clientVerification.CopyTo(at.Slice(HandshakeHeader::Size));
        RecordWriter::SealRecord(datagram, 0, RecordContentType::Handshake, protocolVersion, epoch_,
                                 TakeOutgoingSequence(), current, finished, false);
        ArmResend();
        if (!DropClientKeyExchangeFlight()) {
            WriteRaw(datagram);
        }
        return;
    }
    if (!next.handshake || !next.recordProtection) {
        DebugCheck("How are we sending a ClientKeyExchange flight without a key agreement?");
        return;
    }
    auto& pending = *next.recordProtection;
    const int keyExchange = next.handshake->CalculateClientMessageSize();
    const int first = HandshakeHeader::Size + keyExchange;
    // Each size is asked of the protection that will seal that record, because the protection
    // decides how much room is added. The sizes then serve as offsets: if the first two records
    // took 60 and 14 bytes, the Finished record would start at 74.
    const int firstRecord = RecordWriter::RecordSize(current, first);
    const int secondRecord = RecordWriter::RecordSize(current, ChangeCipherSpec::Size);
    ByteSpan datagram =
        ByteSpan::Allocate(firstRecord + secondRecord + RecordWriter::RecordSize(pending, finished));

    const ByteSpan keyMessage = datagram.Slice(DtlsRecordHeader::Size, first);
    EncodeHeader(keyMessage, HandshakeType::ClientKeyExchange, static_cast<std::uint32_t>(keyExchange),
                 ClientKeyExchangeSequence);
    next.handshake->EncodeClientKeyExchangeMessage(keyMessage.Slice(HandshakeHeader::Size));
    // The message enters the transcript once, before it is sealed. Adding it again on a resend
    // would change the hash from which both Finished values are derived.
    if (!isResend) {
        next.verificationStream->AddData(keyMessage);
    }
    ChangeCipherSpec::Encode(datagram.Slice(firstRecord + DtlsRecordHeader::Size, 1));

    ByteSpan hash = ByteSpan::Allocate(Sha256Stream::DigestSize);
    // Both verify values come from the same hash, which covers the transcript up to and including
    // ClientKeyExchange. The server's value is therefore known before its answer arrives and is
    // kept for OnFinished. The client's is kept so that Finished can be repeated after the master
    // secret has been wiped.
    next.verificationStream->CopyOrCalculateFinalHash(hash);
    PrfSha256::ExpandSecret(next.serverVerification, next.masterSecret, PrfLabels::ServerFinished(), hash);
    PrfSha256::ExpandSecret(next.clientVerification, next.masterSecret, PrfLabels::ClientFinished(), hash);
    const ByteSpan finishedAt = datagram.Slice(firstRecord + secondRecord + DtlsRecordHeader::Size);
    EncodeHeader(finishedAt, HandshakeType::Finished, FinishedSize, ClientFinishedSequence);
    next.clientVerification.CopyTo(finishedAt.Slice(HandshakeHeader::Size));

    RecordWriter::SealRecord(datagram, 0, RecordContentType::Handshake, protocolVersion, epoch_,
                             TakeOutgoingSequence(), current, first, false);
    RecordWriter::SealRecord(datagram, firstRecord, RecordContentType::ChangeCipherSpec, protocolVersion,
                             epoch_, TakeOutgoingSequence(), current, ChangeCipherSpec::Size, false);
    // This record already belongs to the next epoch and is numbered by that epoch's own counter.
    // Starting from 1, a flight sent three times uses 1, 2 and 3, and ProcessChangeCipherSpec
    // carries 4 over, so no number is used twice under the new keys.
    RecordWriter::SealRecord(datagram, firstRecord + secondRecord, RecordContentType::Handshake,
                             protocolVersion, next.epoch, next.nextOutgoingSequence++, pending, finished,
                             false);
    next.state = State::ExpectingChangeCipherSpec;
    ArmResend();
    // Holds back only the write. State, sequence numbers and timer have moved on as if the flight
    // had been sent, so a later tick repeats it.
    if (!DropClientKeyExchangeFlight()) {
        WriteRaw(datagram);
    }
}

// ---- receiving ---------------------------------------------------------------------------------

void DtlsClientConnection::HandleReceive(MessageReader* reader, int) {
    if (reader == nullptr) {
        return;
    }
    ByteSpan datagram;
    try {
        // The records are processed in a copy, which leaves the arriving reader's buffer free to
        // be refilled with plaintext. If the copy fails, the reader is recycled at once, since no
        // later step would do it.
        datagram = CopyOfUnread(*reader);
    } catch (...) {
        reader->Recycle();
        Logger().WriteError("Dropping a datagram that could not be read");
        return;
    }
    // The arriving reader carries the first application-data record on, unless it is used up.
    MessageReader* spare = reader;
    // Exceptions end here, so one bad datagram is logged and dropped without unwinding into the
    // caller. The lock is held for the whole datagram, and the handlers below rely on that.
    try {
        std::lock_guard lock(syncRoot_);
        ProcessIncomingRecords(datagram, spare);
    } catch (const std::exception& error) {
        Logger().WriteError(std::string("Dropping datagram: ") + error.what());
    } catch (...) {
        Logger().WriteError("Dropping datagram");
    }
    // Still set only if no application record took the reader over. When ReaderHolding used it, it
    // also cleared this pointer, and recycling it here would return a reader that is in use.
    if (spare != nullptr) {
        spare->Recycle();
    }
}

// Walks the records packed into one datagram. A `continue` skips a single record whose end is
// known; a `return` gives up the rest, because a header or length could not be read, a record
// failed authentication or a handshake handler refused to go on.
void DtlsClientConnection::ProcessIncomingRecords(const ByteSpan& span, MessageReader*& spare) {
    if (span.IsEmpty()) {
        Logger().WriteError("Dropping malformed record");
        return;
    }
    ByteSpan rest = span;
    // Delivering a record can end the connection, so disposal is checked before each further
    // record.
    while (!rest.IsEmpty() && !IsDisposed()) {
        DtlsRecordHeader record;
        if (!DtlsRecordHeader::Parse(record, protocolVersion, rest)) {
            Logger().WriteError("Dropping malformed record");
            return;
        }
        const int available = rest.Length() - DtlsRecordHeader::Size;
        if (available < record.Length) {
            Logger().WriteError("Dropping malformed record. Length(" + N(record.Length) +
                                ") Available Bytes(" + N(available) + ")");
            return;
        }
        const ByteSpan body = rest.Slice(DtlsRecordHeader::Size, record.Length);
        rest = rest.Slice(DtlsRecordHeader::Size + record.Length);
        // The epoch test below is not enough for this: in ExpectingFinished the new epoch is
        // already current, but the server's Finished has not been verified yet.
        if (record.ContentType == RecordContentType::ApplicationData &&
            nextEpoch_.state != State::Established) {
            Logger().WriteError("Dropping ApplicationData record. Cannot process yet");
            continue;
        }
        if (record.Epoch != epoch_) {
            Logger().WriteError("Dropping bad-epoch record. RecordEpoch(" + N(record.Epoch) + ") Epoch(" +
                                N(epoch_) + ")");
            continue;
        }
        const auto verdict = ReplayWindow::Check(record.SequenceNumber, currentEpoch_.nextExpectedSequence,
                                                 currentEpoch_.previousSequenceWindowBitmask);
        if (verdict == ReplayWindow::Verdict::TooOld) {
            Logger().WriteError("Dropping too-old record: Sequnce(" +
                                N(static_cast<long long>(record.SequenceNumber)) + ") Expected(" +
                                N(static_cast<long long>(currentEpoch_.nextExpectedSequence)) + ")");
            continue;
        }
        if (verdict == ReplayWindow::Verdict::Duplicate) {
            Logger().WriteWarning("Dropping duplicate record");
            continue;
        }
        // Re-read for each record: a record before this one may have ended the connection.
        const auto protection = currentEpoch_.recordProtection;
        // Comes out negative for a body too short for this protection, and has to be caught before
        // it is used as the length of a span.
        const int plaintextLength = protection->GetDecryptedSize(body.Length());
        if (plaintextLength < 0) {
            Logger().WriteError("Dropping malformed record: Length " + N(body.Length()) +
                                " Decrypted length: " + N(plaintextLength));
            continue;
        }
        const ByteSpan plaintext = transport::ByteSpanLittleEndian::Reuse(body, plaintextLength);
        if (!protection->DecryptCiphertextFromServer(plaintext, body, record)) {
            Logger().WriteError("Dropping non-authentic record");
            return;
        }
        // The window moves only now that the record has proved authentic. Accepting the number
        // earlier would let a forged record with a high number make genuine ones look too old.
        ReplayWindow::Accept(record.SequenceNumber, currentEpoch_.nextExpectedSequence,
                             currentEpoch_.previousSequenceWindowBitmask);
        switch (record.ContentType) {
        case RecordContentType::Alert:
            Logger().WriteError("Dropping unsupported alert record");
            break;
        case RecordContentType::ApplicationData: {
            // The first application record can take over `spare`, which becomes null; later ones
            // in the datagram then get a pooled reader. After the hand-over the reader is no
            // longer recycled here.
            MessageReader* reader = ReaderHolding(plaintext, spare);
            UdpConnection::HandleReceive(reader, plaintextLength);
            break;
        }
        case RecordContentType::Handshake:
            if (!ProcessHandshake(record, plaintext)) {
                return;
            }
            break;
        case RecordContentType::ChangeCipherSpec:
            ProcessChangeCipherSpec(plaintext);
            break;
        default:
            break;
        }
    }
}

// Makes the pending protection the current one for both directions. The record must come in the
// one state that awaits it, so a repeated ChangeCipherSpec is dropped.
void DtlsClientConnection::ProcessChangeCipherSpec(const ByteSpan& body) {
    auto& next = nextEpoch_;
    if (next.state != State::ExpectingChangeCipherSpec) {
        Logger().WriteError("Dropping unexpected ChangeCipherSpec State(" + StateText(next.state) + ")");
        return;
    }
    if (!next.recordProtection) {
        DebugCheck(
            "How did we receive a ChangeCipherSpec message without a pending record protection instance?");
        return;
    }
    if (!ChangeCipherSpec::Parse(body)) {
        Logger().WriteError("Dropping malformed ChangeCipherSpec message");
        return;
    }
    {
        // Senders read these three values together under sendMutex_ without holding syncRoot_, so
        // they have to change under it in one step; otherwise a record could be sealed with the
        // new keys but carry the old epoch. The sequence continues behind the numbers that the
        // Finished records have used.
        std::lock_guard send(sendMutex_);
        epoch_ = next.epoch;
        currentEpoch_.recordProtection = next.recordProtection;
        currentEpoch_.nextOutgoingSequence = next.nextOutgoingSequence;
    }
    // The server numbers its records afresh in the new epoch. With the old window kept, its first
    // records could be taken for old or duplicate ones.
    currentEpoch_.nextExpectedSequence = 1;
    currentEpoch_.previousSequenceWindowBitmask = 0;
    next.state = State::ExpectingFinished;
    next.selectedCipherSuite = CipherSuite::TLS_NULL_WITH_NULL_NULL;
    next.recordProtection.reset();
    next.handshake.reset();
    next.cookie = ByteSpan();
    // Transcript, randoms and master secret have done their work, as both verify values are
    // already derived. Those two must survive this step: OnFinished compares one, and a repeated
    // Finished record carries the other.
    next.verificationStream->Reset();
    next.serverPublicKey.reset();
    CryptoRandom::Clear(next.serverRandom);
    CryptoRandom::Clear(next.clientRandom);
    CryptoRandom::Clear(next.masterSecret);
}

// Adds the bytes from `offset` up to `offset + length`, with a length above 0. A piece that
// overlaps what is held, an exact repeat included, gives false and leaves the list unchanged. With
// {0,100} and {200,50} held, adding (100,100) first joins the range behind it to {100,150} and
// then the one before it, leaving {0,250}.
bool DtlsClientConnection::AddFragment(std::vector<HandshakeFragmentRange>& ranges, int offset, int length) {
    // `ranges` stays sorted, disjoint and merged: touching ranges become one.
    const long long end = static_cast<long long>(offset) + length;
    // Finds the first range that begins after `offset`. One that begins exactly at `offset` is
    // therefore the range before it and is caught by the second overlap test.
    auto after =
        std::upper_bound(ranges.begin(), ranges.end(), offset,
                         [](int at, const HandshakeFragmentRange& range) { return at < range.Offset; });
    if (after != ranges.end() && after->Offset < end) {
        return false;
    }
    if (after != ranges.begin()) {
        const auto& before = *(after - 1);
        if (static_cast<long long>(before.Offset) + before.Length > offset) {
            return false;
        }
    }
    auto at = ranges.insert(after, HandshakeFragmentRange{offset, length});
    if (auto following = at + 1; following != ranges.end() && following->Offset == end) {
        at->Length += following->Length;
        // erase returns the position behind the removed range, so one step back is the grown range
        // again; the old iterator must not be used after the erase.
        at = ranges.erase(following) - 1;
    }
    if (at != ranges.begin()) {
        auto preceding = at - 1;
        if (preceding->Offset + preceding->Length == at->Offset) {
            preceding->Length += at->Length;
            ranges.erase(at);
        }
    }
    return true;
}

// Splits the plaintext of one record into handshake messages and passes each to its handler. A
// result of false makes the caller drop the rest of the datagram. The handlers return true for
// messages they merely ignore, so that messages behind those are still read.
bool DtlsClientConnection::ProcessHandshake(const DtlsRecordHeader&, const ByteSpan& plaintext) {
    ByteSpan rest = plaintext;
    while (!rest.IsEmpty()) {
        HandshakeHeader header;
        if (!HandshakeHeader::Parse(header, rest)) {
            Logger().WriteError("Dropping malformed handshake message");
            return false;
        }
        const bool fragmented = header.FragmentOffset != 0 || header.FragmentLength != header.Length;
        // Certificate is the only message that is reassembled here. A fragment of another type is
        // skipped by its own length, and the walk goes on with what follows.
        if (fragmented && header.MessageType != HandshakeType::Certificate) {
            Logger().WriteError("Dropping fragmented handshake message Type(" +
                                N(static_cast<int>(header.MessageType)) + ") Offset(" +
                                N(header.FragmentOffset) + ") FragmentLength(" + N(header.FragmentLength) +
                                ") Length(" + N(header.Length) + ")");
            // Its bytes cannot be trusted to say where the next message starts.
            const long long skip = HandshakeHeader::Size + static_cast<long long>(header.FragmentLength);
            if (skip > rest.Length()) {
                return false;
            }
            rest = rest.Slice(static_cast<int>(skip));
            continue;
        }
        // Compared as a long long, so a large unsigned length cannot turn negative and pass the
        // test. By the time it is cast to int it is known to fit in the record.
        const long long needed = fragmented ? header.FragmentLength : header.Length;
        const int availableBytes = rest.Length() - HandshakeHeader::Size;
        if (availableBytes < needed) {
            Logger().WriteError(std::string(fragmented ? "Dropping malformed fragmented handshake message"
                                                       : "Dropping malformed handshake message") +
                                ": AvailableBytes(" + N(availableBytes) + ") Size(" + N(needed) + ")");
            return false;
        }
        // Handlers that feed the transcript get `message`, because the hash covers the header too;
        // the parsers work on `body`, which starts behind it.
        const ByteSpan message = rest.Slice(0, HandshakeHeader::Size + static_cast<int>(needed));
        const ByteSpan body = message.Slice(HandshakeHeader::Size);
        rest = rest.Slice(message.Length());
        Logger().WriteVerbose("Handshake record was " + N(static_cast<int>(header.MessageType)) + " (Frag: " +
                              N(header.FragmentOffset) + ") (" + StateText(nextEpoch_.state) + ")");
        bool goOn = true;
        switch (header.MessageType) {
        case HandshakeType::HelloRequest:
        case HandshakeType::CertificateRequest:
            Logger().WriteError("Dropping unsupported handshake message MessageType(" +
                                N(static_cast<int>(header.MessageType)) + ")");
            break;
        case HandshakeType::ClientHello:
        case HandshakeType::CertificateVerify:
        case HandshakeType::ClientKeyExchange:
            Logger().WriteError("Dropping client handshake message MessageType(" +
                                N(static_cast<int>(header.MessageType)) + ")");
            break;
        case HandshakeType::HelloVerifyRequest:
            goOn = OnHelloVerifyRequest(header, body);
            break;
        case HandshakeType::ServerHello:
            goOn = OnServerHello(header, message, body);
            break;
        case HandshakeType::Certificate:
            goOn = OnCertificate(header, body);
            break;
        case HandshakeType::ServerKeyExchange:
            goOn = OnServerKeyExchange(header, message, body);
            break;
        case HandshakeType::ServerHelloDone:
            goOn = OnServerHelloDone(header, message);
            break;
        case HandshakeType::Finished:
            goOn = OnFinished(header, body);
            break;
        default:
            break;
        }
        if (!goOn) {
            return false;
        }
    }
    return true;
}

bool DtlsClientConnection::OnHelloVerifyRequest(const HandshakeHeader& header, const ByteSpan& body) {
    auto& next = nextEpoch_;
    if (next.state != State::ExpectingServerHello) {
        Logger().WriteError("Dropping unexpected HelloVerifyRequest handshake message State(" +
                            StateText(next.state) + ")");
        return true;
    }
    if (header.MessageSequence != 0) {
        Logger().WriteError("Dropping bad-sequence HelloVerifyRequest MessageSequence(" +
                            N(header.MessageSequence) + ")");
        return true;
    }
    HelloVerifyRequest request;
    if (!HelloVerifyRequest::Parse(request, protocolVersion, body)) {
        Logger().WriteError("Dropping malformed HelloVerifyRequest handshake message");
        return true;
    }
    // A cookie equal to the one held has been answered already. Answering again would draw a new
    // random and restart the transcript while the server may be replying to the hello before it.
    // An empty cookie matches the initial empty one and is dropped in the same way.
    if (request.Cookie.Length() == next.cookie.Length() &&
        ConstantTimeCompare::AreEqual(request.Cookie, next.cookie) == 1) {
        Logger().WriteWarning("Dropping duplicate HelloVerifyRequest handshake message");
        return true;
    }
    // Copied into storage of its own, because the cookie is needed for every resend of the hello,
    // long after this datagram is gone.
    next.cookie = ByteSpan::FromBytes(request.Cookie.AsSpan());
    CryptoRandom::FillWithRandom(next.clientRandom, *random_);
    SendClientHello(false);
    return true;
}

bool DtlsClientConnection::OnServerHello(const HandshakeHeader& header, const ByteSpan& message,
                                         const ByteSpan& body) {
    auto& next = nextEpoch_;
    if (next.state != State::ExpectingServerHello) {
        Logger().WriteError("Dropping unexpected ServerHello handshake message State(" +
                            StateText(next.state) + ")");
        return true;
    }
    if (header.MessageSequence != 1) {
        Logger().WriteError("Dropping bad-sequence ServerHello MessageSequence(" + N(header.MessageSequence) +
                            ")");
        return true;
    }
    ServerHello hello;
    if (!ServerHello::Parse(hello, body)) {
        Logger().WriteError("Dropping malformed ServerHello message");
        return true;
    }
    // The later steps create record protection for this suite alone, so another one is ignored
    // here. The state stays the same and the resend timer keeps running.
    if (hello.CipherSuite != CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256) {
        Logger().WriteError("Dropping malformed ServerHello message. Unsupported CipherSuite(" +
                            N(static_cast<int>(hello.CipherSuite)) + ")");
        return true;
    }
    next.handshake = std::make_unique<X25519EcdheRsaSha256>(*random_);
    next.selectedCipherSuite = CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256;
    hello.Random.CopyTo(next.serverRandom);
    next.state = State::ExpectingCertificate;
    // Certificate pieces gathered earlier must not be mixed with those that follow this hello.
    next.certificateFragments.clear();
    next.certificateFragmentCount = 0;
    next.certificatePayload = ByteSpan();
    Logger().WriteVerbose("ClientRandom: " + Hex(next.clientRandom) +
                          " ServerRandom: " + Hex(next.serverRandom));
    // Added only after the message has been accepted, as in the handlers below. A dropped or
    // repeated message that reached the transcript would change the hash, and the Finished values
    // would no longer agree.
    next.verificationStream->AddData(message);
    return true;
}

// Takes a certificate that is whole or cut into fragments. Fragments are gathered in
// certificatePayload, and until they are complete each call returns early with the state
// unchanged; after that both cases go through the same checks.
bool DtlsClientConnection::OnCertificate(const HandshakeHeader& header, const ByteSpan& body) {
    auto& next = nextEpoch_;
    if (next.state != State::ExpectingCertificate) {
        Logger().WriteError("Dropping unexpected Certificate handshake message State(" +
                            StateText(next.state) + ")");
        return true;
    }
    if (header.MessageSequence != 2) {
        Logger().WriteError("Dropping bad-sequence Certificate MessageSequence(" + N(header.MessageSequence) +
                            ")");
        return true;
    }
    ByteSpan certificateBody = body;
    if (header.FragmentOffset != 0 || header.FragmentLength != header.Length) {
        // Added as a long long, so the sum of two large fields cannot wrap around and look smaller
        // than the message length.
        const long long end = static_cast<long long>(header.FragmentOffset) + header.FragmentLength;
        if (end > header.Length) {
            Logger().WriteError("Dropping malformed fragmented handshake message: AvailableBytes(" +
                                N(static_cast<long long>(header.Length) - header.FragmentOffset) + ") Size(" +
                                N(header.FragmentLength) + ")");
            return true;
        }
        // Unauthenticated bytes decide what is kept here: an empty fragment adds nothing, and the
        // announced length and the number of pieces are bounded, so that neither memory nor the work
        // per fragment grows with what a stranger sends.
        if (header.FragmentLength == 0) {
            Logger().WriteError("Dropping empty Certificate fragment Offset(" + N(header.FragmentOffset) +
                                ")");
            return true;
        }
        if (header.Length > static_cast<std::uint32_t>(MaxCertificateLength)) {
            Logger().WriteError("Dropping Certificate fragment: Length(" + N(header.Length) + ") exceeds " +
                                N(MaxCertificateLength));
            return true;
        }
        const auto length = static_cast<int>(header.Length);
        // A different announced length starts the reassembly over with a new buffer. Pieces that
        // announce the same length are added to what is already held.
        if (next.certificatePayload.Length() != length) {
            next.certificatePayload = ByteSpan::Allocate(length);
            next.certificateFragments.clear();
            next.certificateFragmentCount = 0;
        }
        const auto offset = static_cast<int>(header.FragmentOffset);
        const auto fragmentLength = static_cast<int>(header.FragmentLength);
        if (next.certificateFragmentCount >= MaxCertificateFragments) {
            // No listener cuts its certificate this fine: what was gathered starts over, so that a
            // stranger's pieces cannot hold the reassembly for good.
            Logger().WriteError("Dropping Certificate fragments: more than " + N(MaxCertificateFragments) +
                                " fragments");
            next.certificateFragments.clear();
            next.certificateFragmentCount = 0;
            return true;
        }
        // A repeated or overlapping piece stops here, before the copy, so bytes already gathered
        // are not overwritten and the piece is not counted.
        if (!AddFragment(next.certificateFragments, offset, fragmentLength)) {
            return true;
        }
        // Counted separately because adjoining ranges merge: ten pieces arriving in order still
        // leave a single range in the list.
        ++next.certificateFragmentCount;
        body.CopyTo(next.certificatePayload.Slice(offset, fragmentLength));
        const auto& ranges = next.certificateFragments;
        // Complete means one merged range from 0 to the full length. Of 1000 bytes, the pieces
        // {0,600} and {600,400} merge to {0,1000}; with a gap left there are two ranges, or one
        // that starts late or ends early.
        if (ranges.size() != 1 || ranges.front().Offset != 0 || ranges.front().Length != length) {
            return true;
        }
        // Cleared before the checks below, so if the certificate is rejected there, it can be
        // gathered again from its first piece.
        next.certificateFragments.clear();
        next.certificateFragmentCount = 0;
        certificateBody = next.certificatePayload;
    }
    std::shared_ptr<Certificate> certificate;
    if (!CertificateCodec::Parse(certificate, certificateBody)) {
        Logger().WriteError("Dropping malformed Certificate message");
        return true;
    }
    // Acceptance rests on equality with one of the certificates given to
    // SetValidServerCertificates. Without a match the message is dropped, and the handshake waits
    // in this state until another certificate arrives or the time runs out.
    const bool pinned = std::any_of(serverCertificates_.begin(), serverCertificates_.end(),
                                    [&](const auto& known) { return known && known->Equals(*certificate); });
    if (!pinned) {
        Logger().WriteError("Dropping malformed Certificate message: Certificate not authentic");
        return true;
    }
    auto key = certificate->Key();
    if (!key || !key->IsRsa()) {
        Logger().WriteError("Dropping malfomed Certificate message: Certificate is not RSA signed");
        return true;
    }
    // The transcript takes the message as if it had come in one piece: a rebuilt header with
    // fragment offset 0 and the full length, then the body. The hash therefore does not depend on
    // how the certificate was cut into fragments.
    ByteSpan whole = ByteSpan::Allocate(HandshakeHeader::Size);
    HandshakeHeader{HandshakeType::Certificate, header.Length, header.MessageSequence, 0, header.Length}
        .Encode(whole);
    next.verificationStream->AddData(whole);
    next.verificationStream->AddData(certificateBody);
    next.serverPublicKey = std::move(key);
    next.state = State::ExpectingServerKeyExchange;
    return true;
}

bool DtlsClientConnection::OnServerKeyExchange(const HandshakeHeader& header, const ByteSpan& message,
                                               const ByteSpan& body) {
    auto& next = nextEpoch_;
    if (next.state != State::ExpectingServerKeyExchange) {
        Logger().WriteError("Dropping unexpected ServerKeyExchange handshake message State(" +
                            StateText(next.state) + ")");
        return true;
    }
    if (!next.serverPublicKey) {
        DebugCheck("How are we processing a ServerKeyExchange message without a server public key?");
        Logger().WriteError("Dropping unexpected ServerKeyExchange handshake message: No server public key");
        return true;
    }
    if (!next.handshake) {
        DebugCheck("How did we receive a ServerKeyExchange message without a handshake instance?");
        Logger().WriteError(
            "Dropping unexpected ServerKeyExchange handshake message: No key agreement interface");
        return true;
    }
    if (header.MessageSequence != 3) {
        Logger().WriteError("Dropping bad-sequence ServerKeyExchange MessageSequence(" +
                            N(header.MessageSequence) + ")");
        return true;
    }
    ByteSpan shared = ByteSpan::Allocate(next.handshake->SharedKeySize());
    // The public key from the accepted certificate is what ties this message to the server. On
    // failure the rest of the datagram is dropped; state and transcript are untouched, so a later
    // valid message can still be taken.
    if (!next.handshake->VerifyServerMessageAndGenerateSharedKey(shared, body, next.serverPublicKey.get())) {
        Logger().WriteError("Dropping malformed ServerKeyExchangeMessage");
        return false;
    }
    // The client's random fills the first 32 bytes and the server's the last 32. The server has to
    // join them in the same order, or the two sides arrive at different master secrets.
    ByteSpan seed = ByteSpan::Allocate(64);
    next.clientRandom.CopyTo(seed);
    next.serverRandom.CopyTo(seed.Slice(32));
    PrfSha256::ExpandSecret(next.masterSecret, shared, PrfLabels::MasterSecret(), seed);
    // Wiped as soon as the master secret exists, since nothing below needs the raw shared key.
    CryptoRandom::Clear(shared);
    if (next.selectedCipherSuite != CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256) {
        DebugCheck("SeverHello processing already approved this ciphersuite");
        Logger().WriteError(
            "Dropping malformed ServerKeyExchangeMessage: Could not create record protection");
        return false;
    }
    // The randoms are passed server first, the reverse of the seed above, as TLS does when it
    // expands the keys. The result stays pending: it seals the client's Finished record, and other
    // traffic uses it only after the server's ChangeCipherSpec.
    next.recordProtection = RecordProtectionFactory::Create(next.selectedCipherSuite, next.masterSecret,
                                                            next.serverRandom, next.clientRandom);
    next.state = State::ExpectingServerHelloDone;
    next.verificationStream->AddData(message);
    return true;
}

bool DtlsClientConnection::OnServerHelloDone(const HandshakeHeader& header, const ByteSpan& message) {
    auto& next = nextEpoch_;
    if (next.state != State::ExpectingServerHelloDone) {
        Logger().WriteError("Dropping unexpected ServerHelloDone handshake message State(" +
                            StateText(next.state) + ")");
        return true;
    }
    if (header.MessageSequence != 4) {
        Logger().WriteError("Dropping bad-sequence ServerHelloDone MessageSequence(" +
                            N(header.MessageSequence) + ")");
        return true;
    }
    next.state = State::ExpectingChangeCipherSpec;
    // Has to come before the flight is built, because the flight adds ClientKeyExchange behind
    // this message and derives both Finished values from the resulting hash.
    next.verificationStream->AddData(message);
    SendClientKeyExchangeFlight(false);
    return true;
}

bool DtlsClientConnection::OnFinished(const HandshakeHeader& header, const ByteSpan& body) {
    auto& next = nextEpoch_;
    if (next.state != State::ExpectingFinished) {
        Logger().WriteError("Dropping unexpected Finished handshake message State(" + StateText(next.state) +
                            ")");
        return true;
    }
    if (body.Length() != FinishedSize) {
        Logger().WriteError("Dropping malformed Finished handshake message Size(" + N(body.Length()) + ")");
        return true;
    }
    if (header.MessageSequence != ServerFinishedSequence) {
        Logger().WriteError("Dropping bad-sequence Finished MessageSequence(" + N(header.MessageSequence) +
                            ")");
        return true;
    }
    // Compares with the value kept when the client's flight was built. On a mismatch the rest of
    // the datagram is dropped, but the state stays ExpectingFinished and the timer runs on, so a
    // correct Finished can still complete the handshake.
    if (ConstantTimeCompare::AreEqual(body, next.serverVerification) == 0) {
        Logger().WriteError("Dropping non-verified Finished handshake message");
        return false;
    }
    next.epoch = static_cast<std::uint16_t>(next.epoch + 1);
    next.state = State::Established;
    next.negotiationStartTime.reset();
    next.nextPacketResendTime.reset();
    CryptoRandom::Clear(next.serverVerification);
    CryptoRandom::Clear(next.clientVerification);
    CryptoRandom::Clear(next.masterSecret);
    // The queue is emptied before the flag is set. Once established_ is true, other threads send
    // without syncRoot_ and could overtake data that was queued before theirs.
    FlushQueuedApplicationData();
    established_.store(true, std::memory_order_release);
    return true;
}

} // namespace secure_transport
