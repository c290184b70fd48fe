#pragma once

#include "secure_transport/aes_gcm.h"
#include "secure_transport/dtls_records.h"
#include "transport/byte_span.h"
#include "transport/spin_mutex.h"

#include <array>
#include <memory>

namespace secure_transport {

using transport::ByteSpan;

// Turns a record body into its protected form and back, by who wrote the record: the server
// encrypts with EncryptServerPlaintext and reads with DecryptCiphertextFromClient, the client the
// other way round. Only the header's type, version, epoch and sequence number are read. Any thread
// may call: calls in one direction are serialised by the protection itself, and the two directions
// run side by side, so an end's sending never waits for its receiving.
class IRecordProtection {
public:
    virtual ~IRecordProtection() = default;
    virtual int GetEncryptedSize(int plaintextSize) const = 0;
    virtual int GetDecryptedSize(int ciphertextSize) const = 0;
    virtual void EncryptServerPlaintext(const ByteSpan& output, const ByteSpan& input,
                                        const DtlsRecordHeader& header) = 0;
    virtual void EncryptClientPlaintext(const ByteSpan& output, const ByteSpan& input,
                                        const DtlsRecordHeader& header) = 0;
    virtual bool DecryptCiphertextFromServer(const ByteSpan& output, const ByteSpan& input,
                                             const DtlsRecordHeader& header) = 0;
    virtual bool DecryptCiphertextFromClient(const ByteSpan& output, const ByteSpan& input,
                                             const DtlsRecordHeader& header) = 0;
    virtual void Dispose() {}
};

// Epoch 0: bodies travel as they are. One shared, stateless instance.
class NullRecordProtection final : public IRecordProtection {
public:
    static const std::shared_ptr<IRecordProtection>& Instance();
    int GetEncryptedSize(int plaintextSize) const override { return plaintextSize; }
    int GetDecryptedSize(int ciphertextSize) const override { return ciphertextSize; }
    void EncryptServerPlaintext(const ByteSpan& output, const ByteSpan& input,
                                const DtlsRecordHeader&) override;
    void EncryptClientPlaintext(const ByteSpan& output, const ByteSpan& input,
                                const DtlsRecordHeader&) override;
    bool DecryptCiphertextFromServer(const ByteSpan& output, const ByteSpan& input,
                                     const DtlsRecordHeader&) override;
    bool DecryptCiphertextFromClient(const ByteSpan& output, const ByteSpan& input,
                                     const DtlsRecordHeader&) override;
};

// AES-128-GCM with the key block of the layer's PRF ("key expansion" over server random || client
// random: client key, server key, client IV, server IV). The body is ciphertext || tag with no
// explicit nonce; nonce = write IV || epoch || sequence; the additional data is the record header
// with the plaintext length, in header order.
class AesGcmRecordProtection final : public IRecordProtection {
public:
    static constexpr int ImplicitNonceSize = 4;
    static constexpr int ExplicitNonceSize = 8;

    AesGcmRecordProtection(const ByteSpan& masterSecret, const ByteSpan& serverRandom,
                           const ByteSpan& clientRandom);
    ~AesGcmRecordProtection() override;

    int GetEncryptedSize(int plaintextSize) const override { return plaintextSize + Aes128Gcm::TagSize; }
    int GetDecryptedSize(int ciphertextSize) const override { return ciphertextSize - Aes128Gcm::TagSize; }
    void EncryptServerPlaintext(const ByteSpan& output, const ByteSpan& input,
                                const DtlsRecordHeader& header) override;
    void EncryptClientPlaintext(const ByteSpan& output, const ByteSpan& input,
                                const DtlsRecordHeader& header) override;
    bool DecryptCiphertextFromServer(const ByteSpan& output, const ByteSpan& input,
                                     const DtlsRecordHeader& header) override;
    bool DecryptCiphertextFromClient(const ByteSpan& output, const ByteSpan& input,
                                     const DtlsRecordHeader& header) override;
    void Dispose() override;

private:
    // One cipher of a direction with the work area of the call in progress.
    struct Lane {
        transport::SpinThenBlockMutex mutex;
        std::unique_ptr<Aes128Gcm> cipher;
        ByteSpan nonce = ByteSpan::Allocate(Aes128Gcm::NonceSize);
        ByteSpan aad = ByteSpan::Allocate(DtlsRecordHeader::Size);
    };
    // The records one side writes: its write IV and ciphers under its key. A listener's workers open
    // one peer's records side by side, so a call takes whichever lane is free.
    static constexpr int LanesPerDirection = 2;
    struct Direction {
        ByteSpan iv;
        std::array<Lane, LanesPerDirection> lanes;
    };

    static void Encrypt(Direction& direction, const ByteSpan& output, const ByteSpan& input,
                        const DtlsRecordHeader& header);
    static bool Decrypt(Direction& direction, const ByteSpan& output, const ByteSpan& input,
                        const DtlsRecordHeader& header);
    // A lane of `direction`, locked; the caller unlocks it.
    static Lane& TakeLane(Direction& direction);
    static void PrepareNonceAndAad(const Direction& direction, Lane& lane, const DtlsRecordHeader& header,
                                   int plaintextLength);

    Direction server_;
    Direction client_;
    ByteSpan keyBlock_;
};

// Writing records into a datagram buffer: the plaintext is put at `at` + 13 first, then SealRecord
// writes the header and protects the body in place.
struct RecordWriter {
    static int RecordSize(const IRecordProtection& protection, int plaintextLength) {
        return DtlsRecordHeader::Size + protection.GetEncryptedSize(plaintextLength);
    }
    // Returns the offset after the record. `fromServer` picks the direction of the protection.
    static int SealRecord(const ByteSpan& datagram, int at, RecordContentType type, ProtocolVersion version,
                          std::uint16_t epoch, std::uint64_t sequence, IRecordProtection& protection,
                          int plaintextLength, bool fromServer);
};

struct RecordProtectionFactory {
    // An AES-GCM protection for the one suite the layer knows; null for any other.
    static std::shared_ptr<IRecordProtection> Create(CipherSuite suite, const ByteSpan& masterSecret,
                                                     const ByteSpan& serverRandom,
                                                     const ByteSpan& clientRandom);
};

} // namespace secure_transport
