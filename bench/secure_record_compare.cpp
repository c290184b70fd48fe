// Record protection of the secure layer next to the platform's AES-128-GCM with the same key: seal
// and open of one record of 64 and 1200 bytes (nonce and additional data built per record on both
// sides). Each figure is the median of 5 runs. One line per figure on stdout:
//   <figure name>: ours <value> MB/s, openssl <value> MB/s, ratio <ours/openssl>
#include "secure_transport/handshake_cipher_suite.h"
#include "secure_transport/record_protection.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using secure_transport::ByteSpan;
using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's samples keep their order. An even count takes the upper
// middle; the five runs used here take index 2. The list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// MB/s of `operation` over `bytes` per call.
double Rate(int iterations, int bytes, const std::function<void(int)>& operation) {
    // Only the plaintext size counts as bytes, not the 16-byte tag, and a megabyte is 1e6 bytes.
    // 400000 calls of 64 bytes are 25.6 MB, so 0.1 s gives 256 MB/s.
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        operation(i);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(iterations) * bytes / seconds / 1e6;
}

// The platform's GCM with the key set once; per record the nonce (IV || epoch || sequence) and the
// 13 bytes of additional data, as the record layer builds them.
class OpenSslRecord {
public:
    // Reads 16 bytes of key and 4 bytes of IV. The key goes in here without a nonce, and Seal and
    // Open later pass a nonce without a key, so the key schedule is built once and stays out of
    // the timed work.
    OpenSslRecord(const std::uint8_t* key, const std::uint8_t* iv)
        : encrypt_(EVP_CIPHER_CTX_new()), decrypt_(EVP_CIPHER_CTX_new()) {
        std::copy(iv, iv + 4, nonce_);
        EVP_EncryptInit_ex(encrypt_, EVP_aes_128_gcm(), nullptr, key, nullptr);
        EVP_DecryptInit_ex(decrypt_, EVP_aes_128_gcm(), nullptr, key, nullptr);
    }
    // The object owns both contexts and frees each once, which holds only while it is not copied.
    ~OpenSslRecord() {
        EVP_CIPHER_CTX_free(encrypt_);
        EVP_CIPHER_CTX_free(decrypt_);
    }
    // Writes the ciphertext and then the tag, so `out` needs length + 16 bytes. The order is fixed
    // by GCM: nonce, additional data, plaintext, final step, tag.
    void Seal(std::uint8_t* out, const std::uint8_t* in, int length, std::uint64_t sequence) {
        Prepare(sequence, length);
        int n = 0;
        EVP_EncryptInit_ex(encrypt_, nullptr, nullptr, nullptr, nonce_);
        // A null output pointer tells the cipher that these bytes are authenticated but not
        // encrypted.
        EVP_EncryptUpdate(encrypt_, nullptr, &n, aad_, 13);
        EVP_EncryptUpdate(encrypt_, out, &n, in, length);
        EVP_EncryptFinal_ex(encrypt_, out + length, &n);
        // The tag exists only after the final step. That step adds no bytes in GCM, so the tag can
        // start right behind the ciphertext.
        EVP_CIPHER_CTX_ctrl(encrypt_, EVP_CTRL_GCM_GET_TAG, 16, out + length);
    }
    // Here `length` includes the tag: a record of 80 bytes holds 64 bytes of ciphertext. The
    // result is true only if the tag matches, and `out` has already been written by the time that
    // is known.
    bool Open(std::uint8_t* out, std::uint8_t* in, int length, std::uint64_t sequence) {
        Prepare(sequence, length - 16);
        int n = 0;
        EVP_DecryptInit_ex(decrypt_, nullptr, nullptr, nullptr, nonce_);
        EVP_DecryptUpdate(decrypt_, nullptr, &n, aad_, 13);
        EVP_DecryptUpdate(decrypt_, out, &n, in, length - 16);
        // The expected tag must be set before the final step, which does the comparison.
        EVP_CIPHER_CTX_ctrl(decrypt_, EVP_CTRL_GCM_SET_TAG, 16, in + length - 16);
        return EVP_DecryptFinal_ex(decrypt_, out + length - 16, &n) == 1;
    }

private:
    // `length` is the plaintext length on both paths, since sealing and opening must authenticate
    // the same additional data. Bytes 0 to 3 of the nonce stay as the constructor set them.
    void Prepare(std::uint64_t sequence, int length) {
        nonce_[4] = 0;
        nonce_[5] = 1;
        for (int i = 0; i < 6; ++i) {
            // Stores the low 48 bits of the sequence number, highest byte first: 258 ends in the
            // bytes 1 and 2.
            nonce_[6 + i] = static_cast<std::uint8_t>(sequence >> (40 - 8 * i));
        }
        aad_[0] = 23;
        aad_[1] = aad_[2] = 0;
        // Reuses the epoch and sequence bytes just written to the nonce, so the nonce has to be
        // filled first.
        std::copy(nonce_ + 4, nonce_ + 12, aad_ + 3);
        // High byte first: 1200 becomes 4 and 176.
        aad_[11] = static_cast<std::uint8_t>(length >> 8);
        aad_[12] = static_cast<std::uint8_t>(length);
    }
    EVP_CIPHER_CTX* encrypt_;
    EVP_CIPHER_CTX* decrypt_;
    std::uint8_t nonce_[12]{};
    std::uint8_t aad_[13]{};
};

} // namespace

int main() {
    const ByteSpan master = ByteSpan::Allocate(48);
    const ByteSpan serverRandom = ByteSpan::Allocate(32);
    const ByteSpan clientRandom = ByteSpan::Allocate(32);
    secure_transport::AesGcmRecordProtection ours(master, serverRandom, clientRandom);
    // The same key and IV for the peer: the key block of this master secret and these randoms.
    ByteSpan seed = ByteSpan::Allocate(64);
    // 40 bytes are two 16-byte keys followed by two 4-byte IVs. The peer takes the second of each,
    // at offsets 16 and 36, to match the server direction that `ours` is asked to seal.
    ByteSpan block = ByteSpan::Allocate(40);
    secure_transport::PrfSha256::ExpandSecret(block, master, secure_transport::PrfLabels::KeyExpansion(),
                                              seed);
    const auto keyBlock = block.ToArray();
    OpenSslRecord peer(keyBlock.data() + 16, keyBlock.data() + 36);

    for (const int size : {64, 1200}) {
        const int iterations = size == 64 ? 400000 : 60000;
        ByteSpan plaintext = ByteSpan::Allocate(size);
        ByteSpan record = ByteSpan::Allocate(size + 16);
        ByteSpan opened = ByteSpan::Allocate(size);
        std::vector<std::uint8_t> peerRecord(static_cast<std::size_t>(size) + 16),
            peerOpened(static_cast<std::size_t>(size) + 16);
        secure_transport::DtlsRecordHeader header{secure_transport::RecordContentType::ApplicationData,
                                                  secure_transport::ProtocolVersion::UDP, 1, 1, 0};
        std::vector<double> sealOurs, sealPeer, openOurs, openPeer;
        for (int run = 0; run < 5; ++run) {
            sealOurs.push_back(Rate(iterations, size, [&](int i) {
                // A new number per call makes both sides rebuild nonce and additional data each
                // time.
                header.SequenceNumber = static_cast<std::uint64_t>(i);
                ours.EncryptServerPlaintext(record, plaintext, header);
            }));
            sealPeer.push_back(Rate(iterations, size, [&](int i) {
                peer.Seal(peerRecord.data(), plaintext.AsSpan().data(), size, static_cast<std::uint64_t>(i));
            }));
            // The timed seals leave records numbered by their last iteration. Both are sealed
            // again under 7, the number that each open below uses.
            header.SequenceNumber = 7;
            ours.EncryptServerPlaintext(record, plaintext, header);
            peer.Seal(peerRecord.data(), plaintext.AsSpan().data(), size, 7);
            bool good = true;
            openOurs.push_back(Rate(iterations, size, [&](int) {
                // `&=` still makes every call and remembers a single failure.
                good &= ours.DecryptCiphertextFromServer(opened, record, header);
            }));
            openPeer.push_back(Rate(iterations, size, [&](int) {
                good &= peer.Open(peerOpened.data(), peerRecord.data(), size + 16, 7);
            }));
            // Equal key, nonce, additional data and plaintext must give the same ciphertext and
            // tag, so a difference means that the two sides did not do the same work and the
            // figures would mean nothing.
            if (!good || record.ToArray() != peerRecord) {
                std::fprintf(stderr, "the two sides disagree\n");
                return 1;
            }
        }
        const double so = Median(sealOurs), sp = Median(sealPeer), oo = Median(openOurs),
                     op = Median(openPeer);
        std::printf("record seal %d B: ours %.1f MB/s, openssl %.1f MB/s, ratio %.2f\n", size, so, sp,
                    so / sp);
        std::printf("record open %d B: ours %.1f MB/s, openssl %.1f MB/s, ratio %.2f\n", size, oo, op,
                    oo / op);
    }
    return 0;
}
