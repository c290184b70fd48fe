/*
 * A CountingRandom starts its counter at zero, so a target that builds one per run draws the same
 * bytes each time, while MakeCertificate generates a new key per call, so its result is worth
 * keeping for the whole process.
 */
#pragma once

// What the secure layer's fuzz targets share: a random source that repeats itself, so that a found
// input replays, and a throwaway self-signed RSA-2048 certificate with its key.
#include "secure_transport/crypto_random.h"
#include "secure_transport/platform_crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <span>
#include <string>
#include <utility>

namespace secure_transport_fuzz {

class CountingRandom final : public secure_transport::IRandomGenerator {
public:
    explicit CountingRandom(unsigned step) : step_(step) {}
    void GetBytes(std::span<std::uint8_t> output) override {
        for (auto& byte : output) {
            // Only the low byte of the product is kept: with step 29 the output begins 0, 29, 58,
            // and the tenth byte is 261 cut to 5.
            byte = static_cast<std::uint8_t>(next_++ * step_);
        }
    }

private:
    unsigned step_;
    unsigned next_ = 0;
};

inline std::pair<std::shared_ptr<secure_transport::Certificate>,
                 std::shared_ptr<secure_transport::PrivateKey>>
MakeCertificate() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x509 = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, key);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fuzz"), -1,
                               -1, 0);
    X509_set_issuer_name(x509, name);
    // Signing comes last because the signature covers the fields set above; a later change would
    // invalidate it.
    X509_sign(x509, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x509);
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio, &text);
    // The text still belongs to the BIO, so it is copied before BIO_free.
    const std::string pem(text, static_cast<std::size_t>(length));
    BIO_free(bio);
    X509_free(x509);
    EVP_PKEY_free(key);
    return {secure_transport::Certificate::FromPem(pem), secure_transport::PrivateKey::FromPem(pem)};
}

} // namespace secure_transport_fuzz
