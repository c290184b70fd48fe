#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// Datagrams the kernel dropped at the receive buffer of the local UDP socket bound to port on
// 127.0.0.1 or on the wildcard address (Linux, from /proc/net/udp); -1 when it cannot be told. A loss here on
// a clean loopback path means that a receiver fell behind its sender.
inline long long SocketReceiveDrops(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    char loopback[32];
    char wildcard[32];
    std::snprintf(loopback, sizeof loopback, "0100007F:%04X", port);
    std::snprintf(wildcard, sizeof wildcard, "00000000:%04X", port);
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, field;
        fields >> slot >> local;
        if (local != loopback && local != wildcard) {
            continue;
        }
        // Columns after the local address: remote, st, tx:rx, tr:when, retrnsmt, uid, timeout, inode,
        // ref, pointer, drops.
        for (int i = 0; i < 11 && fields >> field; ++i) {
        }
        try {
            return std::stoll(field);
        } catch (const std::exception&) {
            return -1;
        }
    }
    return -1;
}

} // namespace bench
