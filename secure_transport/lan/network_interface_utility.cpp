/*
 * Picks the network interface this machine talks through and works out its address, mask and
 * broadcast address. ListInterfaces folds the getifaddrs list into one record per interface name,
 * ChooseActiveInterface selects from those records, and the address getters each run both steps
 * again, so two calls can disagree if the network changes between them. No state is kept between
 * calls. A failed system call and a machine with no suitable interface look the same to callers of
 * the getters: an empty optional.
 */
#include "secure_transport/lan/network_interface_utility.h"

#include "transport/transport_errors.h"

#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <memory>

namespace secure_transport {

namespace {

// Link types with a name of their own; anything else (tunnels without a link layer, "void"
// devices, ...) counts as unidentified, as does an interface without a link-layer entry.
bool IsKnownLinkType(unsigned short type) {
    // Loopback counts as a known type here; ChooseActiveInterface drops it through the separate
    // loopback flag.
    static constexpr std::array<unsigned short, 16> kKnown = {ARPHRD_ETHER,
                                                              ARPHRD_IEEE802,
                                                              ARPHRD_PPP,
                                                              ARPHRD_TUNNEL,
                                                              ARPHRD_TUNNEL6,
                                                              ARPHRD_SIT,
                                                              ARPHRD_IPGRE,
                                                              ARPHRD_IEEE80211,
                                                              ARPHRD_IEEE80211_PRISM,
                                                              ARPHRD_IEEE80211_RADIOTAP,
                                                              ARPHRD_INFINIBAND,
                                                              ARPHRD_LOOPBACK,
                                                              ARPHRD_ATM,
                                                              ARPHRD_FDDI,
                                                              ARPHRD_SLIP,
                                                              ARPHRD_IEEE1394};
    return std::find(kKnown.begin(), kKnown.end(), type) != kKnown.end();
}

// The caller must have checked that the family is AF_INET, because the cast is not verified. The
// socket structure holds the address in network byte order while address_v4 takes a host-order
// integer, hence ntohl.
asio::ip::address_v4 ToAddress(const sockaddr* address) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return asio::ip::address_v4(ntohl(in->sin_addr.s_addr));
}

// Lets unique_ptr release the whole linked list, including when a vector or string allocation
// throws halfway through.
struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

} // namespace

// getifaddrs gives an interface one entry per address, so the same name can turn up several times:
// a link-layer entry sets typeKnown and each IPv4 entry adds to ipv4. The order of first
// appearance is kept, which decides ties in ChooseActiveInterface.
std::vector<NetworkInterface> NetworkInterfaceUtility::ListInterfaces() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return {};
    }
    std::unique_ptr<ifaddrs, IfAddrsDeleter> list(raw);
    std::vector<NetworkInterface> interfaces;
    // Finds the record for the entry's name or appends a new one. A later push_back may move the
    // vector's elements, so the returned reference is good for the current loop pass and is
    // fetched again for the next entry.
    auto entryFor = [&](const ifaddrs& entry) -> NetworkInterface& {
        auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                  [&](const NetworkInterface& i) { return i.name == entry.ifa_name; });
        if (found != interfaces.end()) {
            return *found;
        }
        NetworkInterface added;
        added.name = entry.ifa_name;
        // Both flags are needed: IFF_UP alone is also set on an enabled port with no cable. Flags
        // are read from the first entry of a name.
        added.up = (entry.ifa_flags & IFF_UP) != 0 && (entry.ifa_flags & IFF_RUNNING) != 0;
        added.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
        interfaces.push_back(added);
        return interfaces.back();
    };
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        NetworkInterface& networkInterface = entryFor(*entry);
        // An entry may have no address at all. The interface has been recorded by then, with no
        // link type or IPv4 address from this entry.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            networkInterface.typeKnown = IsKnownLinkType(link->sll_hatype);
        } else if (entry->ifa_addr->sa_family == AF_INET && entry->ifa_netmask != nullptr) {
            networkInterface.ipv4.push_back({ToAddress(entry->ifa_addr), ToAddress(entry->ifa_netmask)});
        }
    }
    return interfaces;
}

std::optional<NetworkInterface>
NetworkInterfaceUtility::ChooseActiveInterface(const std::vector<NetworkInterface>& interfaces) {
    // Remembers the first interface that passes the filter in case none is up. With a down wired
    // port listed before an up wireless one, the wireless one is returned; with both down, the
    // wired one is.
    const NetworkInterface* firstCandidate = nullptr;
    for (const NetworkInterface& candidate : interfaces) {
        if (candidate.loopback || !candidate.typeKnown || candidate.ipv4.empty()) {
            continue;
        }
        if (firstCandidate == nullptr) {
            firstCandidate = &candidate;
        }
        if (candidate.up) {
            return candidate;
        }
    }
    if (firstCandidate == nullptr) {
        return std::nullopt;
    }
    return *firstCandidate;
}

std::vector<std::uint8_t> NetworkInterfaceUtility::BroadcastAddressOf(std::span<const std::uint8_t> address,
                                                                      std::span<const std::uint8_t> mask) {
    // Checked first because the loop indexes both spans by the length of the address.
    if (address.size() != mask.size()) {
        throw transport::ArgumentError("Lengths of IP address and subnet mask do not match.", "subnetMask");
    }
    std::vector<std::uint8_t> broadcast(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Sets the host bits and keeps the network bits. An address byte 2 with mask byte 252
        // gives 2 | 3 = 3; a mask byte of 255 leaves the address byte as it is, and a mask byte of
        // 0 gives 255. The inner cast is there because ~ widens the byte to int.
        broadcast[i] = static_cast<std::uint8_t>(address[i] | static_cast<std::uint8_t>(~mask[i]));
    }
    return broadcast;
}

asio::ip::address_v4 NetworkInterfaceUtility::BroadcastAddressOf(const NetworkInterface& networkInterface) {
    if (networkInterface.ipv4.empty()) {
        return asio::ip::address_v4::broadcast();
    }
    // The byte arrays are kept in named variables because the spans passed to the other overload
    // refer to their storage. Both hold four bytes, so the length check there passes and the copy
    // below fills the result exactly.
    auto address = networkInterface.ipv4.front().address.to_bytes();
    auto mask = networkInterface.ipv4.front().mask.to_bytes();
    std::vector<std::uint8_t> broadcast = BroadcastAddressOf(address, mask);
    asio::ip::address_v4::bytes_type bytes{};
    std::copy(broadcast.begin(), broadcast.end(), bytes.begin());
    return asio::ip::address_v4(bytes);
}

std::optional<NetworkInterface> NetworkInterfaceUtility::GetActiveInterface() {
    return ChooseActiveInterface(ListInterfaces());
}

std::optional<asio::ip::address_v4> NetworkInterfaceUtility::GetBroadcastAddress() {
    std::optional<NetworkInterface> active = GetActiveInterface();
    if (!active) {
        return std::nullopt;
    }
    return BroadcastAddressOf(*active);
}

std::optional<asio::ip::address_v4>
NetworkInterfaceUtility::GetLocalIPv4Address(asio::ip::address_v4& subnetMask) {
    std::optional<NetworkInterface> active = GetActiveInterface();
    // ChooseActiveInterface already rejects interfaces without IPv4; the second test keeps the
    // front() calls valid should that filter change. The out parameter is written after this
    // point, so a failed call leaves it alone.
    if (!active || active->ipv4.empty()) {
        return std::nullopt;
    }
    subnetMask = active->ipv4.front().mask;
    return active->ipv4.front().address;
}

} // namespace secure_transport
