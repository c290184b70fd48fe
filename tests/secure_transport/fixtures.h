/*
 * Builds paths to the test fixtures in the source tree and loads certificates and private keys
 * from them, so that one name, such as "server", leads to both server_cert.pem and server_key.pem.
 */
#pragma once

#include "secure_transport/platform_crypto.h"

#include <memory>
#include <string>

namespace secure_transport_test {

inline std::string FixturePath(const std::string& name) {
    return std::string(GAME_SOURCE_DIR) + "/tests/secure_transport/fixtures/" + name;
}

inline std::shared_ptr<secure_transport::Certificate> LoadCertificate(const std::string& name) {
    return secure_transport::Certificate::FromPemFile(FixturePath(name + "_cert.pem"));
}

inline std::shared_ptr<secure_transport::PrivateKey> LoadKey(const std::string& name) {
    return secure_transport::PrivateKey::FromPemFile(FixturePath(name + "_key.pem"));
}

} // namespace secure_transport_test
