#!/usr/bin/python3
"""Independent reference for the secure layer's private derivations and one whole handshake.

Written from the protocol description alone, with Python's hmac/hashlib and Debian's
python3-cryptography; it shares no code with the C++ implementation. It prints the golden
values that tests/secure_transport/fixtures/golden_handshake.txt holds:

    /usr/bin/python3 tests/secure_transport/reference/make_golden.py > tests/secure_transport/fixtures/golden_handshake.txt

The handshake uses fixed randoms and X25519 scalars, the fixture RSA-2048 key (PKCS #1 v1.5 is
deterministic), a fixed cookie key and the client endpoint 127.0.0.1:40000. Random draws, in the
order each end makes them: client - first hello random, second hello random, X25519 scalar;
listener - 64-byte cookie key, X25519 scalar, server random.
"""
import hashlib
import hmac
import os
import struct
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures")


def out(name, value):
    print(f"{name} {value.hex()}")


# ---- the PRF: block i = HMAC(key, A(i) || S[31:]), S = label || seed, A(0) = S ----------------
def prf(key, label, seed, size):
    s = label + seed
    assert len(s) >= 31
    a = s
    result = b""
    while len(result) < size:
        a = hmac.new(key, a, hashlib.sha256).digest()
        result += hmac.new(key, a + s[31:], hashlib.sha256).digest()
    return result[:size]


def u16(v):
    return struct.pack(">H", v)


def u24(v):
    return struct.pack(">I", v)[1:]


def u48(v):
    return struct.pack(">Q", v)[2:]


def record(content_type, epoch, seq, body, version=0):
    return bytes([content_type]) + u16(version) + u16(epoch) + u48(seq) + u16(len(body)) + body


def handshake(msg_type, msg_seq, body, total=None, offset=0):
    total = len(body) if total is None else total
    return bytes([msg_type]) + u24(total) + u16(msg_seq) + u24(offset) + u24(len(body)) + body


def gcm_seal(key, iv, content_type, epoch, seq, plaintext, version=0):
    nonce = iv + u16(epoch) + u48(seq)
    aad = bytes([content_type]) + u16(version) + u16(epoch) + u48(seq) + u16(len(plaintext))
    return AESGCM(key).encrypt(nonce, plaintext, aad)


def client_hello(random, cookie):
    session = bytes([1, 1])
    suites = u16(0xC02F)
    curves = u16(29)
    extension = u16(10) + u16(len(curves) + 2) + u16(len(curves)) + curves
    return (u16(0) + random + session + bytes([len(cookie)]) + cookie + u16(len(suites)) + suites +
            bytes([1, 0]) + u16(len(extension)) + extension)


def main():
    # ---- derivations on their own ----
    prf_key = bytes(range(1, 49))
    prf_seed = bytes(range(100, 164))
    out("prf_key", prf_key)
    out("prf_seed", prf_seed)
    out("prf_master_secert_100", prf(prf_key, b"master secert", prf_seed, 100))
    out("prf_key_expansion_40", prf(prf_key, b"key expansion", prf_seed, 40))

    master = bytes(range(0x30, 0x60))
    server_random_fixed = bytes(range(0x80, 0xA0))
    client_random_fixed = bytes(range(0xA0, 0xC0))
    out("record_master_secret", master)
    out("record_server_random", server_random_fixed)
    out("record_client_random", client_random_fixed)
    block = prf(master, b"key expansion", server_random_fixed + client_random_fixed, 40)
    out("record_key_block", block)
    plaintext = b"\x01\x00\x07secure payload"
    out("record_plaintext", plaintext)
    # A server ApplicationData record, epoch 1, sequence 5; a client Handshake record, epoch 3, sequence 70000.
    out("record_server_appdata_e1_s5", record(23, 1, 5, gcm_seal(block[16:32], block[36:40], 23, 1, 5, plaintext)))
    out("record_client_handshake_e3_s70000",
        record(22, 3, 70000, gcm_seal(block[0:16], block[32:36], 22, 3, 70000, plaintext)))

    # ---- one whole handshake ----
    with open(os.path.join(FIXTURES, "server_key.pem"), "rb") as f:
        rsa_key = serialization.load_pem_private_key(f.read(), password=None)
    with open(os.path.join(FIXTURES, "server_cert.pem"), "rb") as f:
        from cryptography import x509
        der = x509.load_pem_x509_certificate(f.read()).public_bytes(serialization.Encoding.DER)
    certificate_body = u24(len(der) + 3) + u24(len(der)) + der

    client_random_1 = bytes(range(0x10, 0x30))
    client_random_2 = bytes(range(0x40, 0x60))
    client_scalar = bytes([0x77] * 31 + [0x07])
    cookie_key = bytes(range(0xC0, 0x100))
    server_scalar = bytes([0x5A] * 32)
    server_random = bytes(range(0xE0, 0x100))
    for name, value in [("client_random_1", client_random_1), ("client_random_2", client_random_2),
                        ("client_scalar", client_scalar), ("cookie_key", cookie_key),
                        ("server_scalar", server_scalar), ("server_random", server_random)]:
        out(name, value)

    # Cookie: the issue time (4 bytes, milliseconds of the listener's clock; 0 here, the listener's
    # first moment) and the first 16 bytes of HMAC-SHA1 over the socket address (family 2, port,
    # IPv4 address) followed by that time.
    sockaddr = u16(2) + u16(40000) + bytes([127, 0, 0, 1])
    issued = struct.pack(">I", 0)
    cookie = issued + hmac.new(cookie_key, sockaddr + issued, hashlib.sha1).digest()[:16]
    out("cookie", cookie)

    transcript = hashlib.sha256()
    # Client: first hello without a cookie, record sequence 1.
    hello1 = handshake(1, 0, client_hello(client_random_1, b""))
    out("c1_client_hello", record(22, 0, 1, hello1))
    # Listener: HelloVerifyRequest, record sequence 1, version of the hello.
    out("s1_hello_verify_request", record(22, 0, 1, handshake(3, 0, u16(0) + bytes([20]) + cookie)))
    # Client: hello with the cookie, record sequence 2; the transcript starts here.
    hello2 = handshake(1, 0, client_hello(client_random_2, cookie))
    out("c2_client_hello", record(22, 0, 2, hello2))
    transcript.update(hello2)

    # Listener flight, cut to 543 bytes for session version 1.
    limit = 543
    server_hello = handshake(2, 1, u16(0) + server_random + bytes([0]) + u16(0xC02F) + bytes([0]))
    length = len(certificate_body)
    first = min(length, limit - 37 - 38)
    datagrams = [record(22, 0, 2, server_hello + handshake(11, 2, certificate_body[:first], length, 0))]
    sent = first
    seq = 3
    while sent < length:
        part = min(length - sent, limit - 25)
        datagrams.append(record(22, 0, seq, handshake(11, 2, certificate_body[sent:sent + part], length, sent)))
        sent += part
        seq += 1
    transcript.update(server_hello)
    transcript.update(handshake(11, 2, certificate_body))

    server_private = X25519PrivateKey.from_private_bytes(server_scalar)
    server_public = server_private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    params = bytes([3]) + u16(29) + bytes([32]) + server_public
    signature = rsa_key.sign(params, padding.PKCS1v15(), hashes.SHA256())
    ske_body = params + bytes([4, 1]) + u16(len(signature)) + signature
    ske = handshake(12, 3, ske_body)
    shd = handshake(14, 4, b"")
    datagrams.append(record(22, 0, seq, ske + shd))
    seq += 1
    transcript.update(ske)
    transcript.update(shd)
    for i, datagram in enumerate(datagrams):
        out(f"s2_flight_{i}", datagram)
        assert len(datagram) <= limit

    # Client flight: ClientKeyExchange and ChangeCipherSpec in epoch 0, Finished in epoch 1.
    client_private = X25519PrivateKey.from_private_bytes(client_scalar)
    client_public = client_private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    cke = handshake(16, 5, bytes([32]) + client_public)
    transcript.update(cke)
    shared = client_private.exchange(X25519PublicKey.from_public_bytes(server_public))
    assert shared == server_private.exchange(X25519PublicKey.from_public_bytes(client_public))
    master_secret = prf(shared, b"master secert", client_random_2 + server_random, 48)
    key_block = prf(master_secret, b"key expansion", server_random + client_random_2, 40)
    client_key, server_key = key_block[0:16], key_block[16:32]
    client_iv, server_iv = key_block[32:36], key_block[36:40]
    digest = transcript.digest()
    client_verify = prf(master_secret, b"client finished", digest, 12)
    server_verify = prf(master_secret, b"server finished", digest, 12)
    out("shared_secret", shared)
    out("master_secret", master_secret)
    out("key_block", key_block)
    out("transcript_hash", digest)
    out("client_verify", client_verify)
    out("server_verify", server_verify)

    finished = handshake(20, 6, client_verify)
    c3 = (record(22, 0, 3, cke) + record(20, 0, 4, b"\x01") +
          record(22, 1, 1, gcm_seal(client_key, client_iv, 22, 1, 1, finished)))
    out("c3_client_flight", c3)

    # Listener: ChangeCipherSpec in epoch 0 (its next epoch-0 sequence), Finished in epoch 1, sequence 1.
    server_finished = handshake(20, 7, server_verify)
    s3 = record(20, 0, seq, b"\x01") + record(22, 1, 1, gcm_seal(server_key, server_iv, 22, 1, 1, server_finished))
    out("s3_server_finished", s3)

    # The client's first ApplicationData record: the queued transport hello (kind 8, reliable id 1,
    # the empty payload behind its zero byte), epoch 1, sequence 2.
    hello_datagram = bytes([8, 0, 1, 0])
    out("c4_first_application_data", record(23, 1, 2, gcm_seal(client_key, client_iv, 23, 1, 2, hello_datagram)))


if __name__ == "__main__":
    sys.exit(main())
