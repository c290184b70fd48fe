// The server side of the handshake, run under the peer's lock on a worker thread.
#include "secure_transport/dtls_connection_listener.h"
#include "secure_transport/log_text.h"

#include <algorithm>

namespace secure_transport {

using transport::ConnectionId;

namespace {

// `length` is the size of the whole message, `offset` and `fragmentLength` describe the part that
// follows this header. An unfragmented message therefore has offset 0 and both lengths equal,
// which is also the form that goes into the transcript hash.
void EncodeHeader(const ByteSpan& at, HandshakeType type, std::uint32_t length, std::uint16_t sequence,
                  std::uint32_t offset, std::uint32_t fragmentLength) {
    HandshakeHeader{type, length, sequence, offset, fragmentLength}.Encode(
        at.Slice(0, HandshakeHeader::Size));
}

// One count runs through both directions: the client's hello is 0, the server's flight is 1 to 4,
// the client answers with 5 and 6, and the server ends with 7. Because the numbers are fixed, a
// repeated flight carries the same handshake headers as the first one, and those headers are part
// of what the client hashes.
constexpr std::uint16_t ClientHelloSequence = 0;
constexpr std::uint16_t ServerHelloSequence = 1;
constexpr std::uint16_t CertificateSequence = 2;
constexpr std::uint16_t ServerKeyExchangeSequence = 3;
constexpr std::uint16_t ServerHelloDoneSequence = 4;
constexpr std::uint16_t ClientKeyExchangeSequence = 5;
constexpr std::uint16_t ClientFinishedSequence = 6;
constexpr std::uint16_t ServerFinishedSequence = 7;
// Length in bytes of the verify data in a Finished message. ProcessFinished checks stored and
// received values against it before it compares or copies them.
constexpr int FinishedSize = 12;

} // namespace

// Keeps nothing about the cookie: it is computed from the endpoint, the protocol version, the
// current HMAC key and the time, and CheckCookie judges it again when the client sends it back.
// The caller picks the record number, because the right one depends on the epoch being answered.
void DtlsConnectionListener::SendHelloVerifyRequest(const asio::ip::udp::endpoint& endPoint,
                                                    std::uint64_t sequence, std::uint16_t epoch,
                                                    IRecordProtection& protection, ProtocolVersion version) {
    const int plaintext = HandshakeHeader::Size + HelloVerifyRequest::Size;
    ByteSpan datagram = ByteSpan::Allocate(RecordWriter::RecordSize(protection, plaintext));
    const ByteSpan message = datagram.Slice(DtlsRecordHeader::Size);
    EncodeHeader(message, HandshakeType::HelloVerifyRequest, HelloVerifyRequest::Size, 0, 0,
                 HelloVerifyRequest::Size);
    // The cast keeps the low 32 bits of a millisecond clock, so the value in the cookie wraps
    // after about 49.7 days of listener uptime.
    HelloVerifyRequest::Encode(message.Slice(HandshakeHeader::Size, HelloVerifyRequest::Size), endPoint,
                               *hmacHelper_->CurrentHmac(), version,
                               static_cast<std::uint32_t>(CookieClock()));
    // The message was written straight behind the space for the record header, so the record is
    // sealed within the same buffer. RecordSize has already made room for what the protection
    // adds.
    RecordWriter::SealRecord(datagram, 0, RecordContentType::Handshake, version, epoch, sequence, protection,
                             plaintext, true);
    QueueSend(datagram, endPoint);
}

// Splits one record body into handshake messages and hands them to their handlers in order. True
// lets the caller go on with the datagram, false stops it. A message that is merely unexpected is
// skipped with true, while a malformed one ends the datagram.
bool DtlsConnectionListener::ProcessHandshake(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                                              const DtlsRecordHeader& record, const ByteSpan& body,
                                              DatagramScope& scope) {
    ByteSpan rest = body;
    while (!rest.IsEmpty()) {
        // A peer that has been disposed takes no further messages, even if the body still holds
        // some.
        if (peer.disposed) {
            return false;
        }
        HandshakeHeader header;
        // The header must parse before the subtraction means anything. The comparison is made in a
        // wide signed type, so a huge declared length cannot turn negative and slip through. With
        // 50 bytes behind the header a declared length of 51 is dropped and 50 passes, which also
        // makes the narrowing to int below lossless.
        if (!HandshakeHeader::Parse(header, rest) ||
            rest.Length() - HandshakeHeader::Size < static_cast<long long>(header.Length)) {
            Logger().WriteError("Dropping malformed Handshake message from " + Quoted(endPoint));
            return false;
        }
        const auto length = static_cast<int>(header.Length);
        const ByteSpan message = rest.Slice(0, HandshakeHeader::Size + length);
        const ByteSpan messageBody = rest.Slice(HandshakeHeader::Size, length);
        // Moved on before the checks that follow, so that skipping a message with `continue`
        // reaches the next one and the loop ends.
        rest = rest.Slice(HandshakeHeader::Size + length);
        // Client messages are not reassembled: each has to arrive whole. A header with Length 100,
        // offset 0 and FragmentLength 60 is dropped here.
        if (header.FragmentOffset != 0 || header.FragmentLength != header.Length) {
            Logger().WriteError("Dropping fragmented Handshake message from " + Quoted(endPoint) +
                                " Offset(" + N(header.FragmentOffset) + ") FragmentLength(" +
                                N(header.FragmentLength) + ") Length(" + N(header.Length) + ")");
            continue;
        }
        Logger().WriteVerbose("Received handshake " + N(static_cast<int>(header.MessageType)) + " (" +
                              N(static_cast<int>(peer.nextEpoch.state)) + ")");
        switch (header.MessageType) {
        // A server sends these and does not accept them. They are logged and skipped, and the
        // messages after them in the same record are still handled.
        case HandshakeType::HelloRequest:
        case HandshakeType::ServerHello:
        case HandshakeType::HelloVerifyRequest:
        case HandshakeType::Certificate:
        case HandshakeType::ServerKeyExchange:
        case HandshakeType::CertificateRequest:
        case HandshakeType::ServerHelloDone:
            Logger().WriteError("Dropping server Handshake message from " + Quoted(endPoint) +
                                " MessageType(" + N(static_cast<int>(header.MessageType)) + ")");
            break;
        case HandshakeType::CertificateVerify:
            Logger().WriteError("Dropping unsupported Handshake message from " + Quoted(endPoint) +
                                " MessageType(" + N(static_cast<int>(header.MessageType)) + ")");
            break;
        case HandshakeType::ClientHello:
            // The message goes along with its header as well as without it: the body is parsed,
            // but the transcript hash covers the header too.
            if (!ProcessClientHello(peer, endPoint, record, header, message, messageBody, scope)) {
                return false;
            }
            break;
        case HandshakeType::ClientKeyExchange:
            if (!ProcessClientKeyExchange(peer, endPoint, header, message, messageBody)) {
                return false;
            }
            break;
        case HandshakeType::Finished:
            if (!ProcessFinished(peer, endPoint, header, messageBody)) {
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// Sorts a hello into one of five outcomes: dropped, answered with a cookie request, handed to
// StartOver, taken as a new negotiation, or answered by repeating the flight. The cookie is
// checked before key exchange work is done or negotiation state is changed, so a hello without a
// valid one costs no more than a small reply.
bool DtlsConnectionListener::ProcessClientHello(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                                                const DtlsRecordHeader& record, const HandshakeHeader& header,
                                                const ByteSpan& messageWithHeader, const ByteSpan& body,
                                                DatagramScope& scope) {
    if (header.MessageSequence != ClientHelloSequence) {
        Logger().WriteError("Dropping bad-sequence ClientHello from " + Quoted(endPoint) +
                            " MessageSequence(" + N(header.MessageSequence) + ")`");
        return true;
    }
    // By now the next epoch's keys have been derived from the finished transcript, so a protected
    // hello cannot open another negotiation. A hello in epoch 0 passes, since it may be a repeat
    // or a client that lost its keys.
    if (peer.nextEpoch.state >= DtlsServerHandshakeState::ExpectingChangeCipherSpec && record.Epoch != 0) {
        Logger().WriteError("Dropping ClientHello from " + Quoted(endPoint) + " Not expecting ClientHello");
        return true;
    }
    ClientHello hello;
    if (!ClientHello::Parse(hello, peer.protocolVersion, body)) {
        Logger().WriteError("Dropping malformed ClientHello Handshake message from " + Quoted(endPoint));
        return false;
    }
    // One suite and one curve are supported, and the hello has to offer both. There is no fallback
    // to choose.
    if (!hello.ContainsCipherSuite(CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256) ||
        !hello.ContainsCurve(NamedCurve::x25519)) {
        Logger().WriteError("Dropping ClientHello from " + Quoted(endPoint) + " No compatible cipher suite");
        return false;
    }
    // One answer per datagram, however many hellos it holds.
    if (scope.answered) {
        Logger().WriteInfo("Dropping ClientHello from " + Quoted(endPoint) + ": its datagram was answered");
        return false;
    }
    // This applies to a hello inside an established epoch as well, so renegotiating also needs a
    // fresh cookie.
    const auto issued = CheckCookie(hello.Cookie, endPoint);
    if (!issued) {
        Logger().WriteError("Sending HelloVerifyRequest to peer " + Quoted(endPoint));
        scope.answered = true;
        // An epoch 0 hello is answered without encryption even if the peer has moved on, because a
        // client that started over no longer has the keys. The fixed number 1 leaves the peer's
        // own counter alone, which is initialised to 2.
        if (record.Epoch == 0) {
            SendHelloVerifyRequest(endPoint, 1, 0, *NullRecordProtection::Instance(), peer.protocolVersion);
        } else {
            // A sequence number is never used twice under one key.
            SendHelloVerifyRequest(endPoint, peer.currentEpoch.nextOutgoingSequence++, record.Epoch,
                                   *peer.currentEpoch.recordProtection, peer.protocolVersion);
        }
        return true;
    }
    // The peer is past epoch 0, yet this hello arrived unencrypted. It is either a stray copy from
    // the handshake that made the session or a client that started over, and the two checks below
    // tell them apart.
    if (record.Epoch == 0 && peer.epoch != 0) {
        // The sizes are compared first because this form of std::equal reads as many bytes from
        // the second range as the first one holds.
        if (hello.Random.AsSpan().size() == peer.sessionClientRandom.size() &&
            std::equal(peer.sessionClientRandom.begin(), peer.sessionClientRandom.end(),
                       hello.Random.AsSpan().begin())) {
            // A late copy or resend of the hello that began this session (the relay repeated it, or
            // another worker held it), not a client that started over.
            Logger().WriteVerbose("Dropping repeated ClientHello from " + Quoted(endPoint));
            return true;
        }
        // Equal counts as old. If the session began with a cookie issued at 5000, another hello
        // with that cookie is dropped, and one issued at 5001 can start over.
        if (*issued <= peer.sessionCookieIssued) {
            // The cookie was issued before this session began: the session's own hello, seen on the
            // way and changed. A client that really starts over takes a new cookie first.
            Logger().WriteError("Dropping ClientHello from " + Quoted(endPoint) +
                                ": its cookie is older than the session");
            return true;
        }
        return StartOver(peer, endPoint, record, messageWithHeader, scope);
    }
    // ExpectingHello means that nothing is under way for the next epoch. In a later state the
    // hello is treated as a repeat: the stored random and key exchange are sent again, and neither
    // state nor transcript changes.
    const bool newNegotiation = peer.nextEpoch.state == DtlsServerHandshakeState::ExpectingHello;
    if (newNegotiation) {
        auto& next = peer.nextEpoch;
        // Also fills in the signed ServerKeyExchange body, which then stays fixed for this
        // negotiation.
        next.handshake = NewServerHandshake(next.serverKeyExchange);
        // The session version picks the datagram limit in SendServerFlight, so it has to be set
        // before the flight is sent.
        peer.session = hello.Session;
        // The negotiated keys belong to the epoch after the one the hello came in: a hello in
        // epoch 0 prepares epoch 1, and a renegotiation in epoch 1 prepares epoch 2.
        next.epoch = static_cast<std::uint16_t>(record.Epoch + 1);
        next.state = DtlsServerHandshakeState::ExpectingClientKeyExchange;
        next.selectedCipherSuite = CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256;
        hello.Random.CopyTo(next.clientRandom);
        // These two values identify the session for the start-over checks above. A renegotiation
        // in a later epoch continues the same session and leaves them as they are.
        if (record.Epoch == 0) {
            const auto random = hello.Random.AsSpan();
            peer.sessionClientRandom.assign(random.begin(), random.end());
            peer.sessionCookieIssued = *issued;
        }
        CryptoRandom::FillWithRandom(next.serverRandom, *random_);
        Logger().WriteVerbose("ClientRandom: " + Hex(next.clientRandom) +
                              " ServerRandom: " + Hex(next.serverRandom));
        // The transcript begins with the hello that carried a valid cookie. The earlier hello and
        // the HelloVerifyRequest stay out of it, as DTLS requires. This must come before
        // SendServerFlight, which appends the server's messages, because the hash depends on the
        // order.
        next.verificationStream->AddData(messageWithHeader);
        // Set for a new negotiation and not for a repeated hello, so a client cannot put off the
        // negotiation timeout by resending.
        peer.startOfNegotiation = clock_->Now();
    }
    scope.answered = true;
    SendServerFlight(peer, endPoint, newNegotiation);
    return true;
}

// Called with the session's lock held and after the hello has passed the cookie checks. It runs
// the hello through ProcessHandshake again, this time against a second peer that is still in epoch
// 0, so the nested call takes the ordinary new-negotiation path and does not come back here.
bool DtlsConnectionListener::StartOver(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                                       const DtlsRecordHeader& record, const ByteSpan& messageWithHeader,
                                       DatagramScope& scope) {
    // A session has at most one restart beside it. A further hello goes to the one that exists,
    // which answers by repeating its flight.
    if (!peer.restart) {
        auto restart =
            std::make_shared<DtlsPeerData>(ConnectionId{endPoint, connectionSerial_.fetch_add(1) + 1},
                                           record.SequenceNumber + 1, peer.protocolVersion, clock_->Now());
        // Over the limit for the address, the new peer is let go without having been stored, and
        // the session carries on untouched.
        if (!AdmitNegotiation(*restart)) {
            return true;
        }
        peer.restart = std::move(restart);
    }
    // Until its Finished verifies the new negotiation changes nothing of the session: its records
    // go to the restart, the session's records and connection stay as they are.
    const PeerPtr restart = peer.restart;
    // Taken while the session's lock is held, so the order is session first, restart second, and
    // the reverse elsewhere could deadlock. The local shared pointer keeps the restart and its
    // mutex alive until this lock is released, even when the reset below drops the session's
    // reference.
    std::lock_guard lock(restart->mutex);
    // The result is ignored on purpose: a failure concerns the new negotiation, and the session's
    // datagram goes on.
    ProcessHandshake(*restart, endPoint, record, messageWithHeader, scope);
    if (restart->disposed) {
        peer.restart.reset();
    }
    return true;
}

// Sends ServerHello, Certificate, ServerKeyExchange and ServerHelloDone under the current epoch's
// protection, with the certificate split to fit the datagram limit. A repeat builds the same
// messages from stored values but uses new record numbers, so the receiver does not take the
// records for replays and no number is used twice under one key.
void DtlsConnectionListener::SendServerFlight(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                                              bool newNegotiation) {
    auto& next = peer.nextEpoch;
    auto& protection = *peer.currentEpoch.recordProtection;
    const int limit = peer.session.Version == 0 ? MaxHandshakeDatagramSizeV0 : MaxHandshakeDatagramSizeV1;
    const ByteSpan certificate = encodedCertificate_;
    const int total = certificate.Length();

    // ServerHello and the first certificate fragment.
    const int first =
        std::min(total, limit - DtlsRecordHeader::Size - HandshakeHeader::Size * 2 - ServerHello::MinSize);
    const int helloMessage = HandshakeHeader::Size + ServerHello::MinSize;
    const int plaintext = helloMessage + HandshakeHeader::Size + first;
    ByteSpan datagram = ByteSpan::Allocate(RecordWriter::RecordSize(protection, plaintext));
    const ByteSpan helloAt = datagram.Slice(DtlsRecordHeader::Size);
    EncodeHeader(helloAt, HandshakeType::ServerHello, ServerHello::MinSize, ServerHelloSequence, 0,
                 ServerHello::MinSize);
    ServerHello serverHello;
    serverHello.ServerProtocolVersion = peer.protocolVersion;
    serverHello.Random = next.serverRandom;
    serverHello.CipherSuite = CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256;
    serverHello.Encode(helloAt.Slice(HandshakeHeader::Size, ServerHello::MinSize));
    const ByteSpan fragmentAt = helloAt.Slice(helloMessage);
    EncodeHeader(fragmentAt, HandshakeType::Certificate, static_cast<std::uint32_t>(total),
                 CertificateSequence, 0, static_cast<std::uint32_t>(first));
    certificate.Slice(0, first).CopyTo(fragmentAt.Slice(HandshakeHeader::Size));
    // The certificate is hashed as if it had been sent in one piece, with offset 0 and the full
    // fragment length, so the hash does not depend on how it was split. A repeated flight must not
    // be added again, or the Finished values would no longer match the client's. The ServerHello
    // has to be read before sealing, which overwrites the plaintext.
    if (newNegotiation) {
        next.verificationStream->AddData(helloAt.Slice(0, helloMessage));
        ByteSpan whole = ByteSpan::Allocate(HandshakeHeader::Size);
        EncodeHeader(whole, HandshakeType::Certificate, static_cast<std::uint32_t>(total),
                     CertificateSequence, 0, static_cast<std::uint32_t>(total));
        next.verificationStream->AddData(whole);
        next.verificationStream->AddData(certificate);
    }
    RecordWriter::SealRecord(datagram, 0, RecordContentType::Handshake, peer.protocolVersion, peer.epoch,
                             peer.currentEpoch.nextOutgoingSequence++, protection, plaintext, true);
    QueuePeerSend(peer, datagram, endPoint);

    // The other fragments, one per datagram.
    int sent = first;
    // Does not run when the first datagram already held the whole certificate.
    while (sent < total) {
        // With DTLS header sizes of 13 and 12 bytes, a limit of 1200 leaves 1175 for the fragment.
        // If the first datagram took 1100 bytes of a 2500 byte certificate, the rest goes out as
        // 1175 and 225.
        const int part = std::min(total - sent, limit - DtlsRecordHeader::Size - HandshakeHeader::Size);
        const int size = HandshakeHeader::Size + part;
        ByteSpan fragment = ByteSpan::Allocate(RecordWriter::RecordSize(protection, size));
        const ByteSpan at = fragment.Slice(DtlsRecordHeader::Size);
        EncodeHeader(at, HandshakeType::Certificate, static_cast<std::uint32_t>(total), CertificateSequence,
                     static_cast<std::uint32_t>(sent), static_cast<std::uint32_t>(part));
        certificate.Slice(sent, part).CopyTo(at.Slice(HandshakeHeader::Size));
        RecordWriter::SealRecord(fragment, 0, RecordContentType::Handshake, peer.protocolVersion, peer.epoch,
                                 peer.currentEpoch.nextOutgoingSequence++, protection, size, true);
        QueuePeerSend(peer, fragment, endPoint);
        sent += part;
    }

    // ServerKeyExchange and ServerHelloDone together.
    const int keyExchange = next.serverKeyExchange.Length();
    // This datagram is not split. SetCertificate is where a key whose key exchange would not fit
    // is turned down.
    const int lastSize = HandshakeHeader::Size * 2 + keyExchange;
    ByteSpan last = ByteSpan::Allocate(RecordWriter::RecordSize(protection, lastSize));
    const ByteSpan at = last.Slice(DtlsRecordHeader::Size);
    EncodeHeader(at, HandshakeType::ServerKeyExchange, static_cast<std::uint32_t>(keyExchange),
                 ServerKeyExchangeSequence, 0, static_cast<std::uint32_t>(keyExchange));
    next.serverKeyExchange.CopyTo(at.Slice(HandshakeHeader::Size));
    // ServerHelloDone has no body, so its header is the whole message.
    EncodeHeader(at.Slice(HandshakeHeader::Size + keyExchange), HandshakeType::ServerHelloDone, 0,
                 ServerHelloDoneSequence, 0, 0);
    if (newNegotiation) {
        // Both messages lie next to each other and unfragmented, so hashing them in one call gives
        // the same result as two. This too has to happen before the record is sealed.
        next.verificationStream->AddData(at.Slice(0, lastSize));
    }
    RecordWriter::SealRecord(last, 0, RecordContentType::Handshake, peer.protocolVersion, peer.epoch,
                             peer.currentEpoch.nextOutgoingSequence++, protection, lastSize, true);
    QueuePeerSend(peer, last, endPoint);
}

// Turns the client's public key into everything the next epoch needs: shared secret, master
// secret, record protection, and the Finished values of both sides. The results wait in
// `nextEpoch`, and the current epoch's protection is not touched here.
bool DtlsConnectionListener::ProcessClientKeyExchange(DtlsPeerData& peer,
                                                      const asio::ip::udp::endpoint& endPoint,
                                                      const HandshakeHeader& header, const ByteSpan& message,
                                                      const ByteSpan& body) {
    auto& next = peer.nextEpoch;
    // A resent ClientKeyExchange ends here once the first has been accepted, so it is not hashed
    // twice and the keys are not derived again.
    if (next.state != DtlsServerHandshakeState::ExpectingClientKeyExchange) {
        Logger().WriteError("Dropping unexpected ClientKeyExchange message form " + Quoted(endPoint) +
                            " State(" + N(static_cast<int>(next.state)) + ")");
        return true;
    }
    if (header.MessageSequence != ClientKeyExchangeSequence) {
        Logger().WriteError("Dropping bad-sequence ClientKeyExchange message from " + Quoted(endPoint) +
                            " MessageSequence(" + N(header.MessageSequence) + ")");
        return true;
    }
    ByteSpan shared = ByteSpan::Allocate(next.handshake->SharedKeySize());
    // On failure the state and the transcript are as before, and the buffer is wiped because it
    // may hold part of a secret.
    if (!next.handshake->VerifyClientMessageAndGenerateSharedKey(shared, body)) {
        Logger().WriteError("Dropping malformed ClientKeyExchange message from " + Quoted(endPoint));
        CryptoRandom::Clear(shared);
        return false;
    }
    // Added after the message has proved usable, and as the last one before the hash is taken.
    next.verificationStream->AddData(message);
    // The client's random fills bytes 0 to 31 and the server's 32 to 63. TLS fixes this order for
    // the master secret, while key expansion puts the server's random first, hence the swapped
    // arguments to Create below.
    ByteSpan seed = ByteSpan::Allocate(64);
    next.clientRandom.CopyTo(seed);
    next.serverRandom.CopyTo(seed.Slice(32));
    ByteSpan masterSecret = ByteSpan::Allocate(48);
    PrfSha256::ExpandSecret(masterSecret, shared, PrfLabels::MasterSecret(), seed);
    CryptoRandom::Clear(shared);
    // ProcessClientHello stores no other suite, so this guards against a new suite being added
    // there and not here. The master secret is wiped on this way out too.
    if (next.selectedCipherSuite != CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256) {
        DebugCheck("How did we agree to a cipher suite " + N(static_cast<int>(next.selectedCipherSuite)) +
                   " we can't create?");
        Logger().WriteError("Dropping ClientKeyExchange message from " + Quoted(endPoint) +
                            " Unsuppored cipher suite");
        CryptoRandom::Clear(masterSecret);
        return false;
    }
    next.recordProtection = RecordProtectionFactory::Create(next.selectedCipherSuite, masterSecret,
                                                            next.serverRandom, next.clientRandom);
    // The hash covers ClientHello up to ClientKeyExchange and serves both Finished values, which
    // differ by their label alone. The client has to compute the server's value over the same
    // messages.
    ByteSpan hash = ByteSpan::Allocate(Sha256Stream::DigestSize);
    next.verificationStream->CopyOrCalculateFinalHash(hash);
    PrfSha256::ExpandSecret(next.clientVerification, masterSecret, PrfLabels::ClientFinished(), hash);
    PrfSha256::ExpandSecret(next.serverVerification, masterSecret, PrfLabels::ServerFinished(), hash);
    CryptoRandom::Clear(masterSecret);
    // Set last, so that a peer in this state has its record protection and both verification
    // values in place.
    next.state = DtlsServerHandshakeState::ExpectingChangeCipherSpec;
    return true;
}

// Runs after the epoch has changed, so the keys and verify data are read from `currentEpoch` and
// `nextEpoch` is back to ExpectingHello. A correct Finished that arrives again is answered again,
// which helps a client that lost the first reply.
bool DtlsConnectionListener::ProcessFinished(DtlsPeerData& peer, const asio::ip::udp::endpoint& endPoint,
                                             const HandshakeHeader& header, const ByteSpan& body) {
    auto& current = peer.currentEpoch;
    if (peer.epoch == 0) {
        Logger().WriteError("Dropping Finished message for 0-epoch from " + Quoted(endPoint));
        return true;
    }
    if (peer.nextEpoch.state != DtlsServerHandshakeState::ExpectingHello) {
        Logger().WriteError("Dropping Finished message while negotiating new epoch from " + Quoted(endPoint));
        return true;
    }
    if (current.expectedClientFinishedVerification.Length() != FinishedSize ||
        current.serverFinishedVerification.Length() != FinishedSize) {
        DebugCheck("How do we have an established non-zero epoch without verify data?");
        Logger().WriteError("Dropping Finished message (no verify data) from " + Quoted(endPoint));
        return false;
    }
    // The reply opens with a ChangeCipherSpec that still belongs to the previous epoch, so it
    // cannot be built without that epoch's protection.
    if (!current.previousRecordProtection) {
        DebugCheck(
            "How do we have an established non-zero epoch with record protection for the previous epoch?");
        Logger().WriteError("Dropping Finished message from " + Quoted(endPoint) +
                            ": No previous epoch record protection");
        return false;
    }
    if (header.MessageSequence != ClientFinishedSequence) {
        Logger().WriteError("Dropping bad-sequence Finished message from " + Quoted(endPoint) +
                            " MessageSequence(" + N(header.MessageSequence) + ")");
        return true;
    }
    if (body.Length() != FinishedSize) {
        Logger().WriteError("Dropping malformed Finished message from " + Quoted(endPoint));
        return false;
    }
    // Zero means the values differ. The comparison takes the same time wherever the first
    // difference lies.
    if (ConstantTimeCompare::AreEqual(body, current.expectedClientFinishedVerification) == 0) {
        Logger().WriteError("Dropping non-verified Finished Handshake from " + Quoted(endPoint));
        // The connection id is read before the peer is disposed.
        MarkConnectionStale(peer.connectionId);
        // The caller still holds a reference; the peer is marked disposed for every other path.
        DisposePeer(peer);
        // The peer's lock is already held here, so code that waits for a peer's lock while holding
        // peersMutex_ could deadlock with this.
        std::unique_lock lock(peersMutex_);
        auto found = existingPeers_.find(endPoint);
        // The entry is removed if it is this very peer. A restart is held by its session and is
        // not the mapped peer, so an entry found for its endpoint can belong to the session and
        // has to stay.
        if (found != existingPeers_.end() && found->second.get() == &peer) {
            existingPeers_.erase(found);
        }
        return false;
    }
    auto& previous = *current.previousRecordProtection;
    auto& protection = *current.recordProtection;
    const int cipherSpec = ChangeCipherSpec::Size;
    const int finished = HandshakeHeader::Size + FinishedSize;
    // Size of the first record and so the offset of the second. It is computed with the old
    // protection, as the two may add different amounts.
    const int first = RecordWriter::RecordSize(previous, cipherSpec);
    ByteSpan datagram = ByteSpan::Allocate(first + RecordWriter::RecordSize(protection, finished));
    ChangeCipherSpec::Encode(datagram.Slice(DtlsRecordHeader::Size, 1));
    // Sealed for the epoch just left: when peer.epoch is 1, this record goes out in epoch 0 and
    // the Finished behind it in epoch 1. The old epoch has its own counter, because
    // nextOutgoingSequence now counts records of the new one.
    RecordWriter::SealRecord(datagram, 0, RecordContentType::ChangeCipherSpec, peer.protocolVersion,
                             static_cast<std::uint16_t>(peer.epoch - 1),
                             current.nextOutgoingSequenceForPreviousEpoch++, previous, cipherSpec, true);
    const ByteSpan at = datagram.Slice(first + DtlsRecordHeader::Size);
    EncodeHeader(at, HandshakeType::Finished, FinishedSize, ServerFinishedSequence, 0, FinishedSize);
    current.serverFinishedVerification.CopyTo(at.Slice(HandshakeHeader::Size));
    RecordWriter::SealRecord(datagram, first, RecordContentType::Handshake, peer.protocolVersion, peer.epoch,
                             current.nextOutgoingSequence++, protection, finished, true);
    // Reached once the client's verify data has matched, which proves that both sides saw the same
    // handshake and hold the same keys.
    peer.canHandleApplicationData = true;
    // The peer counts as established from here and gives back its place among the address's
    // negotiations.
    EndNegotiation(peer);
    QueuePeerSend(peer, datagram, endPoint);
    return true;
}

} // namespace secure_transport
