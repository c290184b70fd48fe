// The cost of adding a connection to a listener's connection map that already holds many, next to
// the same add into a small map. Prints one line on stdout:
//   connection map add at 40000: ours <us> us, small <us> us, ratio <ours/small>
// Each side adds a batch of fresh keys one at a time into a map filled to its size and takes them
// out again; the sides take turns, and each figure is the median of the runs. The per-run figures go
// to standard error.
#include "transport/connection_map.h"
#include "transport/threaded_listener.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    int value = 0;
};
using Map = transport::ConnectionMap<transport::ConnectionId, Entry, transport::ConnectionIdHash>;

// Peers as the listener keys them: distinct addresses of 10.0.0.0/8, one port each.
transport::ConnectionId Peer(std::uint32_t n) {
    const asio::ip::address_v4 address(0x0A000000U + n);
    return transport::ConnectionId{
        asio::ip::udp::endpoint(address, static_cast<unsigned short>(1024 + n % 50000)), 0};
}

// A map of `size` connections, and a batch of further keys to add to it.
class Side {
public:
    Side(std::uint32_t size, std::uint32_t batch) : size_(size) {
        for (std::uint32_t i = 0; i < size; ++i) {
            map_.InsertIf(Peer(i), std::make_shared<Entry>(), [] { return true; });
        }
        for (std::uint32_t i = 0; i < batch; ++i) {
            batch_.push_back(std::make_shared<Entry>());
        }
    }
    // Microseconds per add over the batch; the batch leaves the map again afterwards, untimed.
    double Run() {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            map_.InsertIf(Peer(size_ + static_cast<std::uint32_t>(i)), batch_[i], [] { return true; });
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            map_.Remove(Peer(size_ + static_cast<std::uint32_t>(i)), batch_[i].get());
        }
        return us / static_cast<double>(batch_.size());
    }

private:
    std::uint32_t size_;
    Map map_;
    std::vector<std::shared_ptr<Entry>> batch_;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::uint32_t batch = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--batch") {
            batch = static_cast<std::uint32_t>(std::max(1, std::atoi(argv[i + 1])));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--batch N]\n", argv[0]);
            return 2;
        }
    }
    Side large(40000, batch);
    Side small(1000, batch);
    // One untimed turn each first, so that neither side pays for the first allocations.
    large.Run();
    small.Run();
    std::vector<double> ours;
    std::vector<double> smalls;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(large.Run());
        smalls.push_back(small.Run());
        std::fprintf(stderr, "run %d: at 40000 %.3f us, at 1000 %.3f us\n", run, ours.back(), smalls.back());
    }
    const double oursMedian = Median(ours);
    const double smallMedian = Median(smalls);
    std::printf("connection map add at 40000: ours %.3f us, small %.3f us, ratio %.2f\n", oursMedian,
                smallMedian, smallMedian > 0 ? oursMedian / smallMedian : 0.0);
    return 0;
}
