/*
 * Checks how a network interface is chosen and how its broadcast address is worked out. Most tests
 * pass in interface records built by hand, so their results do not depend on the machine. The last
 * two query the system: one looks for the loopback interface, the other builds a namespace with
 * known links and runs its checks inside it.
 */
#include "secure_transport/lan/network_interface_utility.h"
#include "tests/secure_transport/lan_namespace.h"
#include "transport/transport_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace secure_transport {
namespace {

using asio::ip::make_address_v4;

struct BroadcastCase {
    const char* address;
    const char* mask;
    const char* broadcast;
};

TEST(LanNetworkInterface, BroadcastAddressSetsEveryHostBit) {
    const std::vector<BroadcastCase> cases = {
        {"192.168.1.20", "255.255.255.0", "192.168.1.255"}, {"172.16.5.4", "255.255.0.0", "172.16.255.255"},
        {"10.0.0.5", "255.255.255.252", "10.0.0.7"},        {"10.0.0.5", "255.255.255.255", "10.0.0.5"},
        {"10.1.2.3", "0.0.0.0", "255.255.255.255"},
    };
    for (const BroadcastCase& c : cases) {
        NetworkInterface networkInterface;
        networkInterface.ipv4 = {{make_address_v4(c.address), make_address_v4(c.mask)}};
        EXPECT_EQ(NetworkInterfaceUtility::BroadcastAddressOf(networkInterface), make_address_v4(c.broadcast))
            << c.address << "/" << c.mask;
    }
    // An interface without any IPv4 address falls back to the limited broadcast address.
    EXPECT_EQ(NetworkInterfaceUtility::BroadcastAddressOf(NetworkInterface{}),
              make_address_v4("255.255.255.255"));
}

// Four address bytes meet sixteen mask bytes. The try block is used because the message is
// compared too; an exception of another type passes the catch and fails the test as well.
TEST(LanNetworkInterface, AddressAndMaskOfDifferentLengthsAreRefused) {
    const std::vector<std::uint8_t> address = {192, 168, 1, 20};
    const std::vector<std::uint8_t> mask(16, 0xff);
    try {
        NetworkInterfaceUtility::BroadcastAddressOf(address, mask);
        ADD_FAILURE() << "no error";
    } catch (const transport::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Lengths of IP address and subnet mask do not match.");
    }
}

NetworkInterface Interface(const std::string& name, bool up, bool loopback, bool typeKnown,
                           bool withAddress) {
    // The values are matched by position, so they must follow the field order of NetworkInterface;
    // swapped flags would still compile.
    NetworkInterface networkInterface{name, up, loopback, typeKnown, {}};
    if (withAddress) {
        networkInterface.ipv4 = {{make_address_v4("10.200.0.20"), make_address_v4("255.255.255.0")}};
    }
    return networkInterface;
}

TEST(LanNetworkInterface, ActiveInterfaceIsTheFirstUsableOneThatIsUp) {
    const NetworkInterface loopback = Interface("lo", true, true, true, true);
    const NetworkInterface unknownType = Interface("tun0", true, false, false, true);
    const NetworkInterface noAddress = Interface("eth9", true, false, true, false);
    const NetworkInterface down = Interface("eth1", false, false, true, true);
    const NetworkInterface downToo = Interface("eth2", false, false, true, true);
    const NetworkInterface up = Interface("wlan0", true, false, true, true);
    struct Case {
        std::vector<NetworkInterface> interfaces;
        std::optional<std::string> chosen;
    };
    // In the first case eth1 is the first usable interface, but wlan0 wins because it is up. In
    // the second none of the usable ones is up, so the first of them, eth1, is taken. Loopback, an
    // unknown type or a missing address rules an interface out even when it is up, which leaves
    // the third case without a choice.
    const std::vector<Case> cases = {
        {{loopback, unknownType, noAddress, down, up}, "wlan0"},
        {{loopback, down, downToo}, "eth1"},
        {{loopback, unknownType, noAddress}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<NetworkInterface> chosen = NetworkInterfaceUtility::ChooseActiveInterface(c.interfaces);
        // Comparing optional names makes an unexpected empty result a plain mismatch instead of a
        // dereference of nothing.
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->name) : std::nullopt, c.chosen);
    }
}

TEST(LanNetworkInterface, ListsLoopbackAsLoopback) {
    std::vector<NetworkInterface> interfaces = NetworkInterfaceUtility::ListInterfaces();
    auto loopback = std::find_if(interfaces.begin(), interfaces.end(), [](const NetworkInterface& i) {
        // Searching by address rather than by the flag keeps the check of `loopback` below
        // meaningful.
        return !i.ipv4.empty() && i.ipv4.front().address == make_address_v4("127.0.0.1");
    });
    ASSERT_NE(loopback, interfaces.end());
    EXPECT_TRUE(loopback->loopback);
    EXPECT_EQ(loopback->ipv4.front().mask, make_address_v4("255.0.0.0"));
}

TEST(LanNetworkInterface, ChoosesTheLinkThatIsUpInANamespace) {
    if (std::string problem = testing::NamespaceSupportProblem(); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    testing::TestNamespace host("ifhost");
    testing::TestNamespace peer("ifpeer");
    // An Ethernet-type pair that stays down comes first in the interface order.
    ASSERT_EQ(host.Exec({"ip", "link", "add", "idle0", "type", "veth", "peer", "name", "idle1"}), 0);
    // The address makes idle0 usable in every respect but its state, so only being down can make
    // it lose to lan0.
    ASSERT_EQ(host.Exec({"ip", "addr", "add", "10.200.9.1/24", "dev", "idle0"}), 0);
    testing::Link(host, "lan0", "10.200.0.20/24", peer, "lan0", "10.200.0.1/24");

    // The queries run inside Enter because the interfaces a thread sees are those of its own
    // namespace.
    host.Enter([] {
        std::optional<NetworkInterface> active = NetworkInterfaceUtility::GetActiveInterface();
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(active->name, "lan0");
        EXPECT_TRUE(active->typeKnown);
        EXPECT_EQ(NetworkInterfaceUtility::GetBroadcastAddress(), make_address_v4("10.200.0.255"));
        // Filled in by GetLocalIPv4Address; the /24 given to Link has to come back as
        // 255.255.255.0.
        asio::ip::address_v4 mask;
        EXPECT_EQ(NetworkInterfaceUtility::GetLocalIPv4Address(mask), make_address_v4("10.200.0.20"));
        EXPECT_EQ(mask, make_address_v4("255.255.255.0"));
    });
}

} // namespace
} // namespace secure_transport
