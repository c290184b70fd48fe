#pragma once

#include "transport/byte_span.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace secure_transport {

using transport::ByteSpan;

// One AES block transform under a fixed key. Input and output have the same length, a multiple of
// 16; several blocks may be passed at once, and input and output may be the same bytes.
class IAes {
public:
    virtual ~IAes() = default;
    // Returns the number of bytes written.
    virtual int EncryptBlock(const ByteSpan& input, const ByteSpan& output) = 0;
    virtual void Dispose() {}
};

// AES-128 over the platform's ECB mode without padding.
class TransformAes final : public IAes {
public:
    // Only 16-byte keys: the layer uses no other size. ArgumentError "Invalid key length" ("key").
    explicit TransformAes(const ByteSpan& key);
    ~TransformAes() override;
    TransformAes(const TransformAes&) = delete;
    TransformAes& operator=(const TransformAes&) = delete;

    int EncryptBlock(const ByteSpan& input, const ByteSpan& output) override;
    void Dispose() override;

private:
    EVP_CIPHER_CTX* context_ = nullptr;
};

using AesFactoryDelegate = std::function<std::unique_ptr<IAes>(const ByteSpan& key)>;

// Where every block cipher comes from. A host may install a delegate before the first cipher is
// made (a hardware module, a test double); when it is unset or gives nothing, TransformAes is used.
struct AesFactory {
    static std::unique_ptr<IAes> Create(const ByteSpan& key);
    static void SetDelegate(AesFactoryDelegate creator);
};

// AES-128-GCM with a 96-bit nonce and a 128-bit tag over a cipher from AesFactory. The counter
// blocks of a message go to the block cipher many at a time, and GHASH uses the processor's
// carry-less multiply where there is one, otherwise a bitwise multiply without secret-dependent
// branches; both give the same results. Open checks the tag before it writes anything. Not for
// overlapping calls: the work area holds the call in progress.
class Aes128Gcm {
public:
    static constexpr int KeySize = 16;
    static constexpr int NonceSize = 12;
    static constexpr int TagSize = 16;
    static constexpr int BlockSize = 16;
    // Blocks GHASH takes per reduction on the carry-less path.
    static constexpr int GhashPowers = 8;

    // ArgumentError "Invalid key length" ("key") unless the key is 16 bytes.
    explicit Aes128Gcm(const ByteSpan& key);
    ~Aes128Gcm();
    Aes128Gcm(const Aes128Gcm&) = delete;
    Aes128Gcm& operator=(const Aes128Gcm&) = delete;

    // Ciphertext (plaintext length) then the tag into `output`, which must hold plaintext + 16.
    void Seal(const ByteSpan& output, const ByteSpan& nonce, const ByteSpan& plaintext,
              const ByteSpan& associatedData);
    // The plaintext (input - 16 bytes) into `output` and true, or false with `output` untouched.
    bool Open(const ByteSpan& output, const ByteSpan& nonce, const ByteSpan& ciphertext,
              const ByteSpan& associatedData);
    void Dispose();

    // Forces the portable GHASH (for tests that compare the two paths).
    void UsePortableGhash();

private:
    // Encrypts the tag block (when asked) and `blocks` counter blocks from `firstCounter` in one call.
    void FillBatch(std::uint32_t firstCounter, int blocks, bool withTagBlock);
    // XORs the keystream from counter 2 on; the first batch may already be filled by FillBatch.
    void CounterMode(std::uint8_t* output, const std::uint8_t* input, int length, bool firstBatchReady,
                     int firstBatchBlocks);
    static int FirstBatchBlocks(int length);
    void ComputeTag(const std::uint8_t* ciphertext, int ciphertextLength, const std::uint8_t* aad,
                    int aadLength);
    void GhashBlocks(const std::uint8_t* data, std::size_t blocks);
    void GhashPadded(const std::uint8_t* data, int length);

    std::unique_ptr<IAes> aes_;
    // The work area: H, the counter block, the accumulator and the tag/keystream block; then the
    // counter blocks of one batch (encrypted in place into keystream).
    alignas(16) std::uint8_t hashSubkey_[16]{};
    alignas(16) std::uint8_t counter_[16]{};
    alignas(16) std::uint8_t accumulator_[16]{};
    alignas(16) std::uint8_t tagBlock_[16]{};
    alignas(16) std::uint8_t tagMask_[16]{};             // E(K, nonce || 1)
    alignas(16) std::uint8_t powers_[GhashPowers][16]{}; // H .. H^8 in the carry-less form
    std::shared_ptr<std::vector<std::uint8_t>> batch_;
    bool clmul_ = false;
};

} // namespace secure_transport
