#pragma once

#include <asio/ip/address_v4.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace secure_transport {

struct InterfaceAddress {
    asio::ip::address_v4 address;
    asio::ip::address_v4 mask;
};

// One network interface as the operating system lists it, reduced to what choosing the active one
// needs.
struct NetworkInterface {
    std::string name;
    bool up = false; // administratively up and carrier present
    bool loopback = false;
    bool typeKnown = false;             // a link type the system names (Ethernet, wireless, PPP, ...)
    std::vector<InterfaceAddress> ipv4; // IPv4 unicast addresses, in the system's order
};

// Finds the machine's active IPv4 interface and the addresses derived from it. Every call reads the
// interface list afresh, in the network namespace of the calling thread.
class NetworkInterfaceUtility {
public:
    // The interfaces in the system's order (by interface index).
    static std::vector<NetworkInterface> ListInterfaces();

    // Skips loopback interfaces, interfaces of an unknown link type and interfaces without IPv4; the
    // first remaining one that is up is the answer, else the first remaining one, else none.
    static std::optional<NetworkInterface>
    ChooseActiveInterface(const std::vector<NetworkInterface>& interfaces);

    // Each byte of `address` OR the complement of the same byte of `mask`; addresses and masks of
    // different lengths raise transport::ArgumentError.
    static std::vector<std::uint8_t> BroadcastAddressOf(std::span<const std::uint8_t> address,
                                                        std::span<const std::uint8_t> mask);

    // The directed broadcast address of the interface's first IPv4 address, or 255.255.255.255 when
    // it has none.
    static asio::ip::address_v4 BroadcastAddressOf(const NetworkInterface& networkInterface);

    static std::optional<NetworkInterface> GetActiveInterface();
    static std::optional<asio::ip::address_v4> GetBroadcastAddress();
    // The first IPv4 address of the active interface, with its mask in `subnetMask`; none (and
    // `subnetMask` untouched) when there is none.
    static std::optional<asio::ip::address_v4> GetLocalIPv4Address(asio::ip::address_v4& subnetMask);
};

} // namespace secure_transport
