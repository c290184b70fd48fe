/*
 * Wraps OpenSSL hashing, HMAC, RSA signatures and X.509 certificates in classes that own the
 * underlying objects. Keys and certificates come in through the FromPem, FromPemFile and FromDer
 * factories, and a certificate hands out its public key as a PublicKey. OpenSSL keys are reference
 * counted, so each wrapper holds its own reference, while a Certificate takes over the one it is
 * given. A Sha256 goes through Update calls and one Final, then needs Restart before the next
 * message.
 */
#include "secure_transport/platform_crypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace secure_transport {

namespace {

// Binary mode keeps the bytes unchanged. An empty file is no error here; it yields an empty
// string, which the PEM parsers then reject.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// The BIO reads straight from the string's memory without copying it, so the text must outlive the
// returned BIO.
BioPtr MemoryBio(const std::string& text) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        throw std::runtime_error("Out of memory");
    }
    return bio;
}

struct PkeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// Names are matched exactly, including case. The returned digest is a static OpenSSL object and
// must not be freed.
const EVP_MD* DigestByName(const std::string& name) {
    if (name == "SHA1") {
        return EVP_sha1();
    }
    if (name == "SHA256") {
        return EVP_sha256();
    }
    throw std::invalid_argument("Unknown digest " + name);
}

} // namespace

// ---- Sha256 -----------------------------------------------------------------------------------

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr) {
        throw std::runtime_error("Out of memory");
    }
    // Starts the first hash, so a new object can take Update right away.
    Restart();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

// Reuses the context and drops whatever was hashed so far. It must run between Final and the next
// Update, since a finished context accepts no more data.
void Sha256::Restart() {
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

void Sha256::Update(std::span<const std::uint8_t> data) {
    // An empty span may carry a null pointer and adds nothing to the hash, so OpenSSL is not
    // called for it.
    if (!data.empty() && EVP_DigestUpdate(context_, data.data(), data.size()) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

void Sha256::Final(std::span<std::uint8_t, 32> digest) {
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != 32) {
        throw std::runtime_error("SHA-256 final failed");
    }
}

// One-shot form with no object to keep or restart; the result is what Update and Final would give
// for the same bytes.
std::vector<std::uint8_t> Sha256::Hash(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> digest(32);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

// ---- Hmac -------------------------------------------------------------------------------------

Hmac::Hmac(std::string digest, std::span<const std::uint8_t> key)
    : digest_(std::move(digest)), key_(key.begin(), key.end()),
      size_(EVP_MD_get_size(DigestByName(digest_))) {}

Hmac::~Hmac() {
    // OPENSSL_cleanse is used because an ordinary memset on memory about to be freed may be
    // optimised away.
    OPENSSL_cleanse(key_.data(), key_.size());
}

std::vector<std::uint8_t> Hmac::Compute(std::span<const std::uint8_t> data) const {
    std::vector<std::uint8_t> mac(static_cast<std::size_t>(size_));
    Compute(data, mac);
    return mac;
}

// The output may be longer than the MAC: with SHA1 and a 32-byte buffer, the first 20 bytes are
// written and the other 12 stay as they were.
void Hmac::Compute(std::span<const std::uint8_t> data, std::span<std::uint8_t> output) const {
    if (static_cast<int>(output.size()) < size_) {
        throw std::invalid_argument("HMAC output too small");
    }
    unsigned int length = 0;
    // Stands in for the null pointer an empty key or message may have. HMAC gets a valid address,
    // and the zero length keeps the byte from being read.
    static const std::uint8_t none = 0;
    if (HMAC(DigestByName(digest_), key_.empty() ? &none : key_.data(), static_cast<int>(key_.size()),
             data.empty() ? &none : data.data(), data.size(), output.data(), &length) == nullptr) {
        throw std::runtime_error("HMAC failed");
    }
}

// ---- PublicKey --------------------------------------------------------------------------------

PublicKey::PublicKey(EVP_PKEY* key) : key_(key) {
    if (key_ == nullptr) {
        throw std::invalid_argument("No key");
    }
    // The caller keeps its own reference. Factories that parsed the key therefore free theirs
    // afterwards, and Certificate::Key can pass a pointer it merely borrows.
    EVP_PKEY_up_ref(key_);
}

PublicKey::~PublicKey() {
    EVP_PKEY_free(key_);
}

bool PublicKey::IsRsa() const {
    return EVP_PKEY_get_base_id(key_) == EVP_PKEY_RSA;
}

// For a 2048-bit RSA key this is 256.
int PublicKey::SignatureSize() const {
    return EVP_PKEY_get_size(key_);
}

// Takes the finished digest, not the message. Failure to set up the context, as with a key that is
// not RSA, counts as a failed check and raises nothing.
bool PublicKey::VerifySha256(std::span<const std::uint8_t, 32> digest,
                             std::span<const std::uint8_t> signature) const {
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new(key_, nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1) {
        return false;
    }
    // OpenSSL answers 1 for a match, 0 for a mismatch and may answer with a negative number for
    // other errors, so the result must be compared with 1 and not tested as a boolean.
    return EVP_PKEY_verify(context.get(), signature.data(), signature.size(), digest.data(), digest.size()) ==
           1;
}

std::vector<std::uint8_t> PublicKey::SignSha256(std::span<const std::uint8_t, 32> digest) const {
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new(key_, nullptr));
    std::size_t length = 0;
    // The last call in this chain passes a null output, which signs nothing and stores the needed
    // buffer size in length. A key that cannot sign ends up in the exception below.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &length, digest.data(), digest.size()) != 1) {
        throw std::runtime_error("RSA signing is not available for this key");
    }
    std::vector<std::uint8_t> signature(length);
    if (EVP_PKEY_sign(context.get(), signature.data(), &length, digest.data(), digest.size()) != 1) {
        throw std::runtime_error("RSA signing failed");
    }
    // The second call sets length to the bytes really written, which may be fewer than the size
    // announced first.
    signature.resize(length);
    return signature;
}

std::shared_ptr<PublicKey> PublicKey::FromPemFile(const std::string& path) {
    return FromPem(ReadFile(path));
}

std::shared_ptr<PublicKey> PublicKey::FromPem(const std::string& pem) {
    auto bio = MemoryBio(pem);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (key == nullptr) {
        throw std::runtime_error("No private key in the PEM text");
    }
    // The wrapper adds its own reference, so the one from parsing is released right after; without
    // that the key would never be freed.
    auto result = std::make_shared<PublicKey>(key);
    EVP_PKEY_free(key);
    return result;
}

std::shared_ptr<PublicKey> PublicKey::FromDer(std::span<const std::uint8_t> der) {
    // d2i functions advance the pointer they are given, so a copy is passed.
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
    if (key == nullptr) {
        throw std::runtime_error("No private key in the DER bytes");
    }
    auto result = std::make_shared<PublicKey>(key);
    EVP_PKEY_free(key);
    return result;
}

// ---- Certificate ------------------------------------------------------------------------------

Certificate::Certificate(X509* certificate) : certificate_(certificate) {
    // A null pointer makes i2d_X509 allocate the buffer, which is then released with OPENSSL_free.
    unsigned char* out = nullptr;
    const int length = i2d_X509(certificate_, &out);
    if (length <= 0) {
        X509_free(certificate_);
        throw std::runtime_error("Cannot encode the certificate");
    }
    der_.assign(out, out + length);
    OPENSSL_free(out);
}

Certificate::~Certificate() {
    X509_free(certificate_);
}

std::shared_ptr<Certificate> Certificate::FromDer(std::span<const std::uint8_t> der) {
    if (der.empty()) {
        return nullptr;
    }
    const unsigned char* p = der.data();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (certificate == nullptr) {
        return nullptr;
    }
    // After a successful parse p points just past the certificate. If 900 bytes were given and the
    // certificate takes 880, p stops 20 short of the end and the input is refused.
    if (p != der.data() + der.size()) {
        X509_free(certificate);
        return nullptr;
    }
    try {
        // The constructor is private, so make_shared cannot reach it. If it fails to encode, it
        // has already freed the certificate, and the handler must not do so again.
        return std::shared_ptr<Certificate>(new Certificate(certificate));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Reads the first certificate in the text; further ones, as in a chain file, are ignored.
std::shared_ptr<Certificate> Certificate::FromPem(const std::string& pem) {
    auto bio = MemoryBio(pem);
    X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (certificate == nullptr) {
        throw std::runtime_error("No certificate in the PEM text");
    }
    return std::shared_ptr<Certificate>(new Certificate(certificate));
}

std::shared_ptr<Certificate> Certificate::FromPemFile(const std::string& path) {
    return FromPem(ReadFile(path));
}

// X509_get0_pubkey lends its key without adding a reference. The PublicKey takes one, so the
// result stays valid after this Certificate is gone.
std::shared_ptr<PublicKey> Certificate::Key() const {
    EVP_PKEY* key = X509_get0_pubkey(certificate_);
    if (key == nullptr) {
        return nullptr;
    }
    return std::make_shared<PublicKey>(key);
}

// Two certificates are equal when their encodings match byte for byte; sharing a subject or key is
// not enough.
bool Certificate::Equals(const Certificate& other) const {
    return der_ == other.der_;
}

// OpenSSL compares the public values of the two keys; no trial signature is made.
bool Certificate::MatchesPrivateKey(const PrivateKey& key) const {
    return X509_check_private_key(certificate_, key.Get()) == 1;
}

} // namespace secure_transport
