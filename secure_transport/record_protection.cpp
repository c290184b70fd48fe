/*
 * Encrypts and decrypts DTLS records, either passing them through unchanged or using AES-128-GCM
 * with keys derived from the handshake secrets. RecordProtectionFactory picks the GCM form by
 * cipher suite, and RecordWriter writes a header and has the protection encrypt the body behind it
 * in place. Each direction has its own key and IV, and the server and client methods differ just
 * in which direction they pass on. Within a direction, several lanes with equal keys let threads
 * work in parallel, each lane's mutex guarding its cipher and its nonce and header buffers.
 */
#include "secure_transport/record_protection.h"

#include "secure_transport/crypto_random.h"
#include "secure_transport/handshake_cipher_suite.h"

namespace secure_transport {

namespace {

// Skips the copy when both spans are the very same bytes, as when a record is processed in place.
// Spans that merely overlap still go through CopyTo.
void CopyUnlessSame(const ByteSpan& output, const ByteSpan& input) {
    if (output.GetUnderlyingArray() == input.GetUnderlyingArray() && output.Offset() == input.Offset() &&
        output.Length() == input.Length()) {
        return;
    }
    input.CopyTo(output);
}

} // namespace

const std::shared_ptr<IRecordProtection>& NullRecordProtection::Instance() {
    static const std::shared_ptr<IRecordProtection> instance = std::make_shared<NullRecordProtection>();
    return instance;
}

void NullRecordProtection::EncryptServerPlaintext(const ByteSpan& output, const ByteSpan& input,
                                                  const DtlsRecordHeader&) {
    CopyUnlessSame(output, input);
}
void NullRecordProtection::EncryptClientPlaintext(const ByteSpan& output, const ByteSpan& input,
                                                  const DtlsRecordHeader&) {
    CopyUnlessSame(output, input);
}
// Nothing is authenticated without a cipher, so the answer is true for any input.
bool NullRecordProtection::DecryptCiphertextFromServer(const ByteSpan& output, const ByteSpan& input,
                                                       const DtlsRecordHeader&) {
    CopyUnlessSame(output, input);
    return true;
}
bool NullRecordProtection::DecryptCiphertextFromClient(const ByteSpan& output, const ByteSpan& input,
                                                       const DtlsRecordHeader&) {
    CopyUnlessSame(output, input);
    return true;
}

AesGcmRecordProtection::AesGcmRecordProtection(const ByteSpan& masterSecret, const ByteSpan& serverRandom,
                                               const ByteSpan& clientRandom) {
    // TLS 1.2 key expansion takes the server random first, the reverse of the order used for the
    // master secret. Swapping them would give keys the peer does not have.
    ByteSpan seed = ByteSpan::Allocate(serverRandom.Length() + clientRandom.Length());
    serverRandom.CopyTo(seed);
    clientRandom.CopyTo(seed.Slice(serverRandom.Length()));
    // The 40 bytes are laid out as client key (0-15), server key (16-31), client IV (32-35) and
    // server IV (36-39). GCM needs no separate MAC keys, so none are cut from the block.
    keyBlock_ = ByteSpan::Allocate(40);
    PrfSha256::ExpandSecret(keyBlock_, masterSecret, PrfLabels::KeyExpansion(), seed);
    // All lanes of a direction get the same key, so it does not matter which one handles a record.
    for (int i = 0; i < LanesPerDirection; ++i) {
        client_.lanes[i].cipher = std::make_unique<Aes128Gcm>(keyBlock_.Slice(0, 16));
        server_.lanes[i].cipher = std::make_unique<Aes128Gcm>(keyBlock_.Slice(16, 16));
    }
    // The IVs are views into keyBlock_, not copies. The block must live as long as they are used,
    // and clearing it in Dispose wipes them too.
    client_.iv = keyBlock_.Slice(32, 4);
    server_.iv = keyBlock_.Slice(36, 4);
    // The keys now live in the ciphers; only the IVs stay in the block.
    CryptoRandom::Clear(keyBlock_.Slice(0, 32));
}

AesGcmRecordProtection::~AesGcmRecordProtection() {
    Dispose();
}

// Each lane is locked in turn, so a record in progress on it finishes before its cipher is
// disposed. The null test covers lanes that have no cipher.
void AesGcmRecordProtection::Dispose() {
    for (Direction* direction : {&server_, &client_}) {
        for (Lane& lane : direction->lanes) {
            std::lock_guard lock(lane.mutex);
            if (lane.cipher) {
                lane.cipher->Dispose();
            }
        }
    }
    CryptoRandom::Clear(keyBlock_);
}

// Returns a lane whose mutex is already locked; the caller must release it. Free lanes are tried
// without waiting, and when all are busy the thread queues on the first one.
AesGcmRecordProtection::Lane& AesGcmRecordProtection::TakeLane(Direction& direction) {
    for (Lane& lane : direction.lanes) {
        if (lane.mutex.try_lock()) {
            return lane;
        }
    }
    Lane& lane = direction.lanes[0];
    lane.mutex.lock();
    return lane;
}

void AesGcmRecordProtection::PrepareNonceAndAad(const Direction& direction, Lane& lane,
                                                const DtlsRecordHeader& header, int plaintextLength) {
    // The nonce is 12 bytes: IV at 0-3, epoch at 4-5, sequence number at 6-11. Epoch 1 with
    // sequence 5 gives 00 01 00 00 00 00 00 05 after the IV. A pair of epoch and sequence must not
    // be used twice for encrypting in one direction, because GCM loses its protection when a nonce
    // repeats under the same key.
    direction.iv.CopyTo(lane.nonce);
    transport::ByteSpanBigEndian::WriteUInt16(lane.nonce, header.Epoch, 4);
    transport::ByteSpanBigEndian::WriteUInt48(lane.nonce, header.SequenceNumber, 6);
    // The authenticated header carries the plaintext length, while the header sent on the wire
    // carries the encrypted length. Working on a copy leaves the caller's header as it was.
    DtlsRecordHeader additional = header;
    additional.Length = static_cast<std::uint16_t>(plaintextLength);
    additional.Encode(lane.aad);
}

void AesGcmRecordProtection::Encrypt(Direction& direction, const ByteSpan& output, const ByteSpan& input,
                                     const DtlsRecordHeader& header) {
    Lane& lane = TakeLane(direction);
    // TakeLane has already locked the mutex, so the guard adopts it and unlocks on every exit,
    // exceptions included.
    std::lock_guard lock(lane.mutex, std::adopt_lock);
    PrepareNonceAndAad(direction, lane, header, input.Length());
    lane.cipher->Seal(output, lane.nonce, input, lane.aad);
}

bool AesGcmRecordProtection::Decrypt(Direction& direction, const ByteSpan& output, const ByteSpan& input,
                                     const DtlsRecordHeader& header) {
    Lane& lane = TakeLane(direction);
    std::lock_guard lock(lane.mutex, std::adopt_lock);
    // The input ends with the GCM tag, so the sender's plaintext was shorter by TagSize. Both
    // sides must authenticate the same length or Open fails.
    PrepareNonceAndAad(direction, lane, header, input.Length() - Aes128Gcm::TagSize);
    return lane.cipher->Open(output, lane.nonce, input, lane.aad);
}

void AesGcmRecordProtection::EncryptServerPlaintext(const ByteSpan& output, const ByteSpan& input,
                                                    const DtlsRecordHeader& header) {
    Encrypt(server_, output, input, header);
}
void AesGcmRecordProtection::EncryptClientPlaintext(const ByteSpan& output, const ByteSpan& input,
                                                    const DtlsRecordHeader& header) {
    Encrypt(client_, output, input, header);
}
bool AesGcmRecordProtection::DecryptCiphertextFromServer(const ByteSpan& output, const ByteSpan& input,
                                                         const DtlsRecordHeader& header) {
    return Decrypt(server_, output, input, header);
}
bool AesGcmRecordProtection::DecryptCiphertextFromClient(const ByteSpan& output, const ByteSpan& input,
                                                         const DtlsRecordHeader& header) {
    return Decrypt(client_, output, input, header);
}

// The plaintext must already lie in the datagram at the place where the body goes, right after
// room for the header. The return value is the offset just past the record, where a further record
// can start.
int RecordWriter::SealRecord(const ByteSpan& datagram, int at, RecordContentType type,
                             ProtocolVersion version, std::uint16_t epoch, std::uint64_t sequence,
                             IRecordProtection& protection, int plaintextLength, bool fromServer) {
    const int length = protection.GetEncryptedSize(plaintextLength);
    const DtlsRecordHeader header{type, version, epoch, sequence, static_cast<std::uint16_t>(length)};
    header.Encode(datagram.Slice(at, DtlsRecordHeader::Size));
    // Body and plaintext start at the same byte, so encryption happens in place. The body is
    // longer by whatever GetEncryptedSize adds, and the datagram must have room for that.
    const ByteSpan body = datagram.Slice(at + DtlsRecordHeader::Size, length);
    const ByteSpan plaintext = body.Slice(0, plaintextLength);
    if (fromServer) {
        protection.EncryptServerPlaintext(body, plaintext, header);
    } else {
        protection.EncryptClientPlaintext(body, plaintext, header);
    }
    return at + DtlsRecordHeader::Size + length;
}

std::shared_ptr<IRecordProtection> RecordProtectionFactory::Create(CipherSuite suite,
                                                                   const ByteSpan& masterSecret,
                                                                   const ByteSpan& serverRandom,
                                                                   const ByteSpan& clientRandom) {
    // An unsupported suite gives null and no exception, so callers must test the result before
    // using it.
    if (suite != CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256) {
        return nullptr;
    }
    return std::make_shared<AesGcmRecordProtection>(masterSecret, serverRandom, clientRandom);
}

} // namespace secure_transport
