#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace secure_transport {

// Thin owners of the platform's certificate, key and hash objects. Failures of the platform raise
// std::runtime_error; checks of peer input answer false instead.

// An incremental SHA-256.
class Sha256 {
public:
    static constexpr int DigestSize = 32;
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(std::span<const std::uint8_t> data);
    void Final(std::span<std::uint8_t, 32> digest);
    void Restart();
    static std::vector<std::uint8_t> Hash(std::span<const std::uint8_t> data);

private:
    EVP_MD_CTX* context_ = nullptr;
};

// HMAC over the named digest ("SHA1" or "SHA256") with a fixed key.
class Hmac {
public:
    Hmac(std::string digest, std::span<const std::uint8_t> key);
    ~Hmac();
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;
    // The full MAC of `data` (20 bytes for SHA1, 32 for SHA256).
    std::vector<std::uint8_t> Compute(std::span<const std::uint8_t> data) const;
    void Compute(std::span<const std::uint8_t> data, std::span<std::uint8_t> output) const;
    int Size() const { return size_; }

private:
    std::string digest_;
    std::vector<std::uint8_t> key_;
    int size_ = 0;
};

// A public or private key; shared, immutable once made.
class PublicKey {
public:
    explicit PublicKey(EVP_PKEY* key); // takes a reference of its own
    ~PublicKey();
    PublicKey(const PublicKey&) = delete;
    PublicKey& operator=(const PublicKey&) = delete;
    bool IsRsa() const;
    // The byte length of a signature (the modulus size in bytes).
    int SignatureSize() const;
    EVP_PKEY* Get() const { return key_; }

    // PKCS #1 v1.5 over a SHA-256 digest.
    bool VerifySha256(std::span<const std::uint8_t, 32> digest,
                      std::span<const std::uint8_t> signature) const;
    // PKCS #1 v1.5 over a SHA-256 digest; needs a private key. The signature is SignatureSize bytes.
    std::vector<std::uint8_t> SignSha256(std::span<const std::uint8_t, 32> digest) const;

    static std::shared_ptr<PublicKey> FromPemFile(const std::string& path); // a private key file
    static std::shared_ptr<PublicKey> FromPem(const std::string& pem);
    static std::shared_ptr<PublicKey> FromDer(std::span<const std::uint8_t> der); // private key, any form

private:
    EVP_PKEY* key_;
};
using PrivateKey = PublicKey;

// One X.509 certificate.
class Certificate {
public:
    // Null when the bytes are not exactly one DER certificate (trailing bytes refuse too).
    static std::shared_ptr<Certificate> FromDer(std::span<const std::uint8_t> der);
    // Raises std::runtime_error when the file holds no certificate.
    static std::shared_ptr<Certificate> FromPemFile(const std::string& path);
    static std::shared_ptr<Certificate> FromPem(const std::string& pem);
    ~Certificate();
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    const std::vector<std::uint8_t>& Der() const { return der_; }
    // The subject key; null when the platform cannot read it.
    std::shared_ptr<PublicKey> Key() const;
    bool Equals(const Certificate& other) const;
    // True when `key` is the private half of this certificate's key.
    bool MatchesPrivateKey(const PrivateKey& key) const;

private:
    explicit Certificate(X509* certificate);
    X509* certificate_;
    std::vector<std::uint8_t> der_;
};

} // namespace secure_transport
