/*
 * Encrypts and authenticates messages with AES-128 in Galois/Counter Mode, taking the block cipher
 * from a replaceable factory and computing GHASH itself. Seal and Open both store the nonce, have
 * FillBatch encrypt the tag's counter block along with the first keystream blocks, and use
 * ComputeTag and CounterMode for the rest. Seal encrypts before it computes the tag, Open checks
 * the tag before it decrypts, because the tag covers the ciphertext. The counter, batch,
 * accumulator and tag buffers are members reused by each message, so one Aes128Gcm must not run
 * two calls at once.
 */
#include "secure_transport/aes_gcm.h"

#include "secure_transport/crypto_random.h"
#include "transport/transport_errors.h"

#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace secure_transport {

using transport::ArgumentError;

namespace {

// Counter blocks per cipher call: 128 * 16 = 2048 bytes of keystream, or 2032 when the tag block
// takes the first slot.
constexpr int BatchBlocks = 128;
constexpr int GhashPowers = Aes128Gcm::GhashPowers;

std::uint8_t* Data(const ByteSpan& span) {
    // An empty span may have no array behind it, so it yields null; callers must not read through
    // the result when the length is 0.
    return span.IsEmpty() ? nullptr : span.GetUnderlyingArray()->data() + span.Offset();
}

std::mutex& DelegateMutex() {
    // A function-local static is built on first use, so the factory also works when called from
    // the initialisers of other static objects.
    static std::mutex mutex;
    return mutex;
}

AesFactoryDelegate& Delegate() {
    static AesFactoryDelegate delegate;
    return delegate;
}

// Reads the first byte as the most significant: seven bytes of 0 and then 5 give 5, on a machine
// of either byte order.
std::uint64_t LoadBig(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

void StoreBig(std::uint8_t* p, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

// X = X * H in GF(2^128), bit by bit as SP 800-38D's algorithm 1, with masks in place of the
// branches on the bits of H and on the bit shifted out of V.
void MultiplyPortable(std::uint8_t* x, const std::uint8_t* h) {
    std::uint64_t zHigh = 0, zLow = 0;
    std::uint64_t vHigh = LoadBig(x), vLow = LoadBig(x + 8);
    const std::uint64_t hHigh = LoadBig(h), hLow = LoadBig(h + 8);
    // V starts as X and is multiplied by x each round; in GCM's bit order that is a right shift. Z
    // gathers the V of each round whose bit of H is set, taken from the most significant bit down.
    for (int i = 0; i < 128; ++i) {
        const std::uint64_t bit = i < 64 ? (hHigh >> (63 - i)) & 1U : (hLow >> (127 - i)) & 1U;
        // 0 - 1 wraps to all ones and 0 - 0 stays 0, so the mask keeps or drops V without a
        // branch.
        const std::uint64_t take = 0 - bit;
        zHigh ^= vHigh & take;
        zLow ^= vLow & take;
        // The outgoing bit must be read before the shift loses it, and vLow must shift before
        // vHigh, whose lowest bit it takes over.
        const std::uint64_t carry = 0 - (vLow & 1U);
        vLow = (vLow >> 1) | (vHigh << 63);
        vHigh = (vHigh >> 1) ^ (0xE100000000000000ULL & carry);
    }
    StoreBig(x, zHigh);
    StoreBig(x + 8, zLow);
}

#if defined(__x86_64__)
// Lets these functions use the instructions though the rest of the file is built without them, so
// they may run only after HasClmul has returned true.
#define GCM_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

GCM_CLMUL_TARGET inline __m128i Reflect(__m128i value) {
    // Reverses the order of the 16 bytes, so applying it twice gives the input back.
    const __m128i mask = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(value, mask);
}

// The 256-bit carry-less product of two byte-reflected field elements, as (low, high).
GCM_CLMUL_TARGET inline void ProductClmul(__m128i a, __m128i b, __m128i& low, __m128i& high) {
    __m128i t3 = _mm_clmulepi64_si128(a, b, 0x00);
    __m128i t4 = _mm_clmulepi64_si128(a, b, 0x10);
    __m128i t5 = _mm_clmulepi64_si128(a, b, 0x01);
    __m128i t6 = _mm_clmulepi64_si128(a, b, 0x11);
    // t4 and t5 are the two cross products. Their sum straddles the middle of the 256 bits, so its
    // lower half goes into the top of low and its upper half into the bottom of high.
    t4 = _mm_xor_si128(t4, t5);
    t5 = _mm_slli_si128(t4, 8);
    t4 = _mm_srli_si128(t4, 8);
    low = _mm_xor_si128(t3, t5);
    high = _mm_xor_si128(t6, t4);
}

// The product reduced modulo the field polynomial (the shift-and-reduce method for GCM's bit
// order). Both steps are linear, so a sum of products may be reduced once.
GCM_CLMUL_TARGET inline __m128i ReduceClmul(__m128i t3, __m128i t6) {
    // The product of two bit-reflected values sits one bit too low, so the whole 256 bits first
    // move left by one. The shifts work on 32-bit lanes, hence the top bit of each lane is saved
    // here and carried into the next lane, with t9 taking the carry from the low half to the high
    // half.
    __m128i t7 = _mm_srli_epi32(t3, 31);
    __m128i t8 = _mm_srli_epi32(t6, 31);
    t3 = _mm_slli_epi32(t3, 1);
    t6 = _mm_slli_epi32(t6, 1);
    __m128i t9 = _mm_srli_si128(t7, 12);
    t8 = _mm_slli_si128(t8, 4);
    t7 = _mm_slli_si128(t7, 4);
    t3 = _mm_or_si128(t3, t7);
    t6 = _mm_or_si128(t6, t8);
    t6 = _mm_or_si128(t6, t9);
    // First reduction step: left shifts of the low half are folded back into it, while t8 keeps
    // the part that falls outside for the second step.
    t7 = _mm_slli_epi32(t3, 31);
    t8 = _mm_slli_epi32(t3, 30);
    t9 = _mm_slli_epi32(t3, 25);
    t7 = _mm_xor_si128(t7, t8);
    t7 = _mm_xor_si128(t7, t9);
    t8 = _mm_srli_si128(t7, 4);
    t7 = _mm_slli_si128(t7, 12);
    t3 = _mm_xor_si128(t3, t7);
    // Second step: right shifts of the updated low half, together with t8, are folded in, and the
    // result is added to the high half.
    __m128i t2 = _mm_srli_epi32(t3, 1);
    __m128i t4 = _mm_srli_epi32(t3, 2);
    __m128i t5 = _mm_srli_epi32(t3, 7);
    t2 = _mm_xor_si128(t2, t4);
    t2 = _mm_xor_si128(t2, t5);
    t2 = _mm_xor_si128(t2, t8);
    t3 = _mm_xor_si128(t3, t2);
    return _mm_xor_si128(t6, t3);
}

GCM_CLMUL_TARGET inline __m128i MultiplyClmul(__m128i a, __m128i b) {
    __m128i low, high;
    ProductClmul(a, b, low, high);
    return ReduceClmul(low, high);
}

GCM_CLMUL_TARGET void PreparePowers(const std::uint8_t* h, std::uint8_t (*powers)[16]) {
    const __m128i h1 = Reflect(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)));
    __m128i power = h1;
    // powers[i] holds H^(i + 1) in reflected form, ready for ProductClmul without another shuffle.
    for (int i = 0; i < GhashPowers; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(powers[i]), power);
        power = MultiplyClmul(power, h1);
    }
}

// `count` (1..8) blocks at once: (X + B0)H^n + B1 H^(n-1) + ... + B(n-1) H, the same value as n
// steps of the one-block rule, with independent multiplies and one reduction.
GCM_CLMUL_TARGET inline __m128i GhashAggregated(__m128i x, const std::uint8_t (*powers)[16],
                                                const __m128i* in, int count) {
    __m128i low, high;
    // Only the first block takes in the running value. For count = 3, B0 meets powers[2] = H^3, B1
    // powers[1] = H^2 and B2 powers[0] = H.
    ProductClmul(_mm_xor_si128(x, Reflect(_mm_loadu_si128(in))),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(powers[count - 1])), low, high);
    for (int j = 1; j < count; ++j) {
        __m128i l, h;
        ProductClmul(Reflect(_mm_loadu_si128(in + j)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(powers[count - 1 - j])), l, h);
        low = _mm_xor_si128(low, l);
        high = _mm_xor_si128(high, h);
    }
    return ReduceClmul(low, high);
}

GCM_CLMUL_TARGET void GhashClmul(std::uint8_t* accumulator, const std::uint8_t (*powers)[16],
                                 const std::uint8_t* data, std::size_t blocks) {
    // Between calls the accumulator is kept in plain byte order, the same form the portable path
    // uses, so both paths can share it.
    __m128i x = Reflect(_mm_loadu_si128(reinterpret_cast<const __m128i*>(accumulator)));
    const auto* in = reinterpret_cast<const __m128i*>(data);
    std::size_t i = 0;
    // Full groups go first and the remainder follows in one shorter group: with eight powers, 20
    // blocks run as 8 + 8 + 4. Zero blocks leave the accumulator unchanged.
    for (; i + GhashPowers <= blocks; i += GhashPowers) {
        x = GhashAggregated(x, powers, in + i, GhashPowers);
    }
    if (i < blocks) {
        x = GhashAggregated(x, powers, in + i, static_cast<int>(blocks - i));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(accumulator), Reflect(x));
}

bool HasClmul() {
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") &&
           __builtin_cpu_supports("sse4.1");
}
#else
bool HasClmul() {
    return false;
}
#endif

void XorBytes(std::uint8_t* output, const std::uint8_t* a, const std::uint8_t* b, int length) {
    int i = 0;
#if defined(__x86_64__)
    // The widest steps go first: 45 bytes run as two of 16, one of 8 and five single bytes. Each
    // step loads both inputs before it stores, so output may be the same buffer as a or b, as
    // GhashBlocks needs.
    for (; i + 16 <= length; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), _mm_xor_si128(x, y));
    }
#endif
    for (; i + 8 <= length; i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(output + i, &x, 8);
    }
    for (; i < length; ++i) {
        output[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
    }
}

} // namespace

// ---- TransformAes -----------------------------------------------------------------------------

TransformAes::TransformAes(const ByteSpan& key) {
    if (key.Length() != 16) {
        throw ArgumentError("Invalid key length", "key");
    }
    context_ = EVP_CIPHER_CTX_new();
    if (context_ == nullptr ||
        EVP_EncryptInit_ex(context_, EVP_aes_128_ecb(), nullptr, Data(key), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context_, 0) != 1) {
        // The destructor doesn't run for an object whose constructor throws, so the context is
        // freed here; freeing null does nothing.
        EVP_CIPHER_CTX_free(context_);
        context_ = nullptr;
        throw std::runtime_error("Could not create the AES transform");
    }
}

TransformAes::~TransformAes() {
    Dispose();
}

int TransformAes::EncryptBlock(const ByteSpan& input, const ByteSpan& output) {
    if (output.Length() != input.Length()) {
        throw ArgumentError("ouputSpan length (" + std::to_string(output.Length()) +
                                ") does not match inputSpan length (" + std::to_string(input.Length()) + ")",
                            "outputSpan");
    }
    if (input.Length() % 16 != 0) {
        throw ArgumentError("The input must be whole 16-byte blocks", "inputSpan");
    }
    if (context_ == nullptr) {
        throw transport::InvalidOperationError("The AES transform is disposed");
    }
    // Returns before Data would hand null pointers to the library.
    if (input.IsEmpty()) {
        return 0;
    }
    int written = 0;
    // ECB treats each block on its own and only whole blocks come in, so nothing carries over to
    // the next call and input and output may be the same span.
    if (EVP_EncryptUpdate(context_, Data(output), &written, Data(input), input.Length()) != 1) {
        throw std::runtime_error("AES block encryption failed");
    }
    return written;
}

void TransformAes::Dispose() {
    EVP_CIPHER_CTX_free(context_);
    // The null makes a second Dispose, or the destructor after it, harmless and lets EncryptBlock
    // detect the disposed state.
    context_ = nullptr;
}

// ---- AesFactory -------------------------------------------------------------------------------

std::unique_ptr<IAes> AesFactory::Create(const ByteSpan& key) {
    AesFactoryDelegate creator;
    {
        // The delegate is copied under the lock and called outside it, so a creator may itself
        // call SetDelegate without a deadlock.
        std::lock_guard lock(DelegateMutex());
        creator = Delegate();
    }
    if (creator) {
        // A creator that returns null falls through to the built-in transform.
        if (auto aes = creator(key)) {
            return aes;
        }
    }
    return std::make_unique<TransformAes>(key);
}

void AesFactory::SetDelegate(AesFactoryDelegate creator) {
    // Affects later Create calls only; ciphers already made stay as they are. An empty delegate
    // brings back the built-in transform.
    std::lock_guard lock(DelegateMutex());
    Delegate() = std::move(creator);
}

// ---- Aes128Gcm --------------------------------------------------------------------------------

Aes128Gcm::Aes128Gcm(const ByteSpan& key) {
    if (key.Length() != KeySize) {
        throw ArgumentError("Invalid key length", "key");
    }
    aes_ = AesFactory::Create(key);
    batch_ = std::make_shared<std::vector<std::uint8_t>>(BatchBlocks * BlockSize);
    // The vector starts as zeros, and encrypting that block in place gives the GHASH key H.
    auto subkey = std::make_shared<std::vector<std::uint8_t>>(BlockSize);
    aes_->EncryptBlock(ByteSpan(subkey), ByteSpan(subkey));
    std::memcpy(hashSubkey_, subkey->data(), BlockSize);
    // The heap copy of H is wiped once the member holds it.
    CryptoRandom::Clear(*subkey);
    clmul_ = HasClmul();
#if defined(__x86_64__)
    if (clmul_) {
        PreparePowers(hashSubkey_, powers_);
    }
#endif
}

Aes128Gcm::~Aes128Gcm() {
    Dispose();
}

void Aes128Gcm::Dispose() {
    if (aes_) {
        aes_->Dispose();
        // The empty pointer is what makes later Seal and Open calls throw.
        aes_.reset();
    }
    CryptoRandom::Clear(std::span<std::uint8_t>(hashSubkey_));
    CryptoRandom::Clear(std::span<std::uint8_t>(&powers_[0][0], sizeof(powers_)));
}

void Aes128Gcm::UsePortableGhash() {
    // Can be switched at any point between messages, since hashSubkey_ is filled on both paths;
    // nothing switches it back.
    clmul_ = false;
}

void Aes128Gcm::GhashBlocks(const std::uint8_t* data, std::size_t blocks) {
#if defined(__x86_64__)
    if (clmul_) {
        GhashClmul(accumulator_, powers_, data, blocks);
        return;
    }
#endif
    // One step per block, X = (X XOR B) * H. The order of the blocks matters, as each product
    // feeds the next.
    for (std::size_t i = 0; i < blocks; ++i) {
        XorBytes(accumulator_, accumulator_, data + i * BlockSize, BlockSize);
        MultiplyPortable(accumulator_, hashSubkey_);
    }
}

void Aes128Gcm::GhashPadded(const std::uint8_t* data, int length) {
    const int whole = length / BlockSize;
    if (whole > 0) {
        GhashBlocks(data, static_cast<std::size_t>(whole));
    }
    const int rest = length % BlockSize;
    if (rest > 0) {
        // A short last block is filled up with zeros: 20 bytes hash as one whole block and then 4
        // bytes with 12 zeros. tagBlock_ is free as scratch space because ComputeTag writes the
        // tag there last.
        std::memset(tagBlock_, 0, BlockSize);
        std::memcpy(tagBlock_, data + whole * BlockSize, static_cast<std::size_t>(rest));
        GhashBlocks(tagBlock_, 1);
    }
}

void Aes128Gcm::FillBatch(std::uint32_t firstCounter, int blocks, bool withTagBlock) {
    std::uint8_t* block = batch_->data();
    int count = 0;
    // The nonce is read once into locals: the byte stores below could alias the member.
    std::uint64_t nonceHead = 0;
    std::uint32_t nonceTail = 0;
    std::memcpy(&nonceHead, counter_, 8);
    std::memcpy(&nonceTail, counter_ + 8, 4);
    // Writes nonce || counter, with the 32-bit counter big-endian. The tag block's counter is 1,
    // so firstCounter = 2 with three blocks and the tag gives 1, 2, 3, 4. The tag block counts
    // towards BatchBlocks, so callers may then ask for one block less.
    auto put = [&](std::uint32_t value) {
        std::memcpy(block, &nonceHead, 8);
        std::memcpy(block + 8, &nonceTail, 4);
        block[12] = static_cast<std::uint8_t>(value >> 24);
        block[13] = static_cast<std::uint8_t>(value >> 16);
        block[14] = static_cast<std::uint8_t>(value >> 8);
        block[15] = static_cast<std::uint8_t>(value);
        block += BlockSize;
        ++count;
    };
    if (withTagBlock) {
        put(1);
    }
    for (int b = 0; b < blocks; ++b) {
        put(firstCounter + static_cast<std::uint32_t>(b));
    }
    const ByteSpan blocksSpan(batch_, 0, count * BlockSize);
    aes_->EncryptBlock(blocksSpan, blocksSpan);
    if (withTagBlock) {
        // Saved now because later batches of a long message overwrite the slot.
        std::memcpy(tagMask_, batch_->data(), BlockSize);
    }
}

void Aes128Gcm::CounterMode(std::uint8_t* output, const std::uint8_t* input, int length, bool firstBatchReady,
                            int firstBatchBlocks) {
    // Data starts at counter 2, as 1 belongs to the tag, and a counter value must not serve twice
    // under one nonce. A 5000-byte message uses 2 to 128 from the first batch (2032 bytes), 129 to
    // 256 for the next 2048 and 257 to 314 for the last 920.
    std::uint32_t counterValue = 2;
    int done = 0;
    if (firstBatchReady) {
        const int bytes = std::min(length, firstBatchBlocks * BlockSize);
        // Slot 0 holds the tag mask, so the keystream starts one block in.
        XorBytes(output, input, batch_->data() + BlockSize, bytes);
        done = bytes;
        counterValue += static_cast<std::uint32_t>(firstBatchBlocks);
    }
    while (done < length) {
        const int bytes = std::min(length - done, BatchBlocks * BlockSize);
        // Rounds up: a partial last block still needs a whole keystream block, of which XorBytes
        // uses only the first bytes.
        const int blocks = (bytes + BlockSize - 1) / BlockSize;
        FillBatch(counterValue, blocks, false);
        XorBytes(output + done, input + done, batch_->data(), bytes);
        counterValue += static_cast<std::uint32_t>(blocks);
        done += bytes;
    }
}

int Aes128Gcm::FirstBatchBlocks(int length) {
    // Leaves one slot for the tag block. 20 bytes need 2 blocks; an empty message needs 0, and
    // then only the tag block is encrypted.
    return std::min((length + BlockSize - 1) / BlockSize, BatchBlocks - 1);
}

void Aes128Gcm::ComputeTag(const std::uint8_t* ciphertext, int ciphertextLength, const std::uint8_t* aad,
                           int aadLength) {
    // Each message starts from zero. Associated data and ciphertext are padded separately, and the
    // closing block holds both lengths in bits (20 bytes count as 160), so moving bytes from one
    // to the other changes the hash. tagMask_ must already come from this message's FillBatch.
    std::memset(accumulator_, 0, BlockSize);
    GhashPadded(aad, aadLength);
    GhashPadded(ciphertext, ciphertextLength);
    std::uint8_t lengths[16];
    StoreBig(lengths, static_cast<std::uint64_t>(aadLength) * 8U);
    StoreBig(lengths + 8, static_cast<std::uint64_t>(ciphertextLength) * 8U);
    GhashBlocks(lengths, 1);
    // Tag = E(K, nonce || 1) XOR the accumulator.
    XorBytes(tagBlock_, tagMask_, accumulator_, BlockSize);
}

void Aes128Gcm::Seal(const ByteSpan& output, const ByteSpan& nonce, const ByteSpan& plaintext,
                     const ByteSpan& associatedData) {
    // The sizes and the disposed state are checked before any member or output byte is written.
    // The caller must use a new nonce for each message under the same key, since a repeated one
    // repeats the keystream.
    if (nonce.Length() != NonceSize) {
        throw ArgumentError("Invalid nonce size", "nonce");
    }
    if (output.Length() != plaintext.Length() + TagSize) {
        throw ArgumentError("Invalid output size", "output");
    }
    if (!aes_) {
        throw transport::InvalidOperationError("The cipher is disposed");
    }
    std::memcpy(counter_, Data(nonce), NonceSize);
    std::uint8_t* out = Data(output);
    const int length = plaintext.Length();
    // The tag block is encrypted with the first counter blocks, in one call to the block cipher.
    const int first = FirstBatchBlocks(length);
    FillBatch(2, first, true);
    if (length > 0) {
        CounterMode(out, Data(plaintext), length, true, first);
    }
    // Reads the ciphertext back from the output, so it has to follow CounterMode; the tag then
    // goes right behind the ciphertext.
    ComputeTag(out, length, Data(associatedData), associatedData.Length());
    std::memcpy(out + length, tagBlock_, TagSize);
}

bool Aes128Gcm::Open(const ByteSpan& output, const ByteSpan& nonce, const ByteSpan& ciphertext,
                     const ByteSpan& associatedData) {
    if (nonce.Length() != NonceSize) {
        throw ArgumentError("Invalid nonce size", "nonce");
    }
    if (ciphertext.Length() < TagSize) {
        throw ArgumentError("Invalid ciphertext size", "ciphertext");
    }
    // May be 0: a message of only a tag still authenticates the associated data.
    const int length = ciphertext.Length() - TagSize;
    if (output.Length() < length) {
        throw ArgumentError("Invalid output size", "output");
    }
    if (!aes_) {
        throw transport::InvalidOperationError("The cipher is disposed");
    }
    std::memcpy(counter_, Data(nonce), NonceSize);
    const std::uint8_t* in = Data(ciphertext);
    const int first = FirstBatchBlocks(length);
    FillBatch(2, first, true);
    // Leaves batch_ alone, so the keystream prepared above is still there for CounterMode below.
    ComputeTag(in, length, Data(associatedData), associatedData.Length());
    // On a mismatch the output has not been touched. Wrong sizes throw instead, so false means
    // only that the tag did not match.
    if (ConstantTimeCompare::AreEqual(std::span<const std::uint8_t>(tagBlock_, TagSize),
                                      std::span<const std::uint8_t>(in + length, TagSize)) == 0) {
        return false;
    }
    if (length > 0) {
        CounterMode(Data(output), in, length, true, first);
    }
    return true;
}

} // namespace secure_transport
