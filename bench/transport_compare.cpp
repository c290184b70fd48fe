// Side-by-side comparison of our reliable datagram transport with the peer library on 127.0.0.1:
// reliable throughput, round trips of a small reliable echo, and both again over a lossy relay; and
// our 64 B throughput against the floor of plain sockets carrying the same traffic. Every figure is
// the median of several runs (5 by default) in which the two sides take turns. Prints one line per
// figure on stdout:
//   <figure name>: ours <value> <unit>, <peer> <value> <unit>, ratio <ours/peer>
// and the details of every run (deliveries, duplicates, drops) on stderr.
//
// Both sides send the same payloads in the same counts and at the same pace. Flow control differs by
// design and is matched where it can be: the peer library runs with its defaults (one reliable,
// ordered channel; its window of up to 64 KiB in flight, scaled by its throttle), and our transport,
// which has no send window, is held by the driver to 64 KiB of unacknowledged payload. See the two
// drivers for the full settings. Every run is bounded by a count and a deadline, so the program
// always ends by itself.
#include "bench/compare_scenarios.h"
#include "bench/enet_pair_driver.h"
#include "bench/floor_pair_driver.h"
#include "bench/transport_pair_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::PairDriver;

// Holds the defaults; ParseOptions overwrites the fields named on the command line. The driver
// factories in main refer to this object when they build a driver, so it has to live as long as
// they do.
struct Options {
    std::uint32_t messages = 50000;      // timed messages of the 64 B throughput run
    std::uint32_t largeMessages = 10000; // timed messages of the 1200 B throughput run
    std::uint32_t echoes = 2000;
    std::uint32_t lossyDivisor = 2; // the lossy runs move this many times fewer messages
    std::int64_t intervalUs = 1000;
    double lossPercent = 5.0;
    // Given to the path settings of every run, so the sides of a figure face a relay with the same
    // seed.
    std::uint32_t seed = 20;
    int timeoutSeconds = 15;
    int runs = 5;
    int oursWindowBytes = bench::TransportPairDriver::kDefaultWindowBytes;
    bench::TransportPairDriver::ListenerKind listener = bench::TransportPairDriver::ListenerKind::Async;
    // Narrow a run down, e.g. to profile one library on one figure.
    bool runOurs = true;
    // The switch for our side also covers the packed variant and the floor, since main creates
    // those three factories together.
    bool runEnet = true;
    bool runThroughput = true;
    bool runEcho = true;
    bool runClean = true;
    bool runLossy = true;
};

// The defaults in this text are written by hand and have to be changed together with those in
// Options. Only the window limit is filled in from its constant.
void PrintUsage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [options]\n"
                 "  --messages N       timed 64 B messages of the throughput run (default 50000)\n"
                 "  --large-messages N timed 1200 B messages of the throughput run (default 10000)\n"
                 "  --echoes N         timed echoes of the round-trip run (default 2000)\n"
                 "  --interval-us N    pace of the echoes (default 1000)\n"
                 "  --loss PCT         loss of the relay in each direction (default 5)\n"
                 "  --lossy-divisor N  the lossy runs move N times fewer messages (default 2)\n"
                 "  --seed N           seed of the relay's drops (default 20)\n"
                 "  --timeout S        longest time of any one run (default 15)\n"
                 "  --runs N           runs per figure, taking turns; the median is printed (default 5)\n"
                 "  --ours-window B    bytes our sender keeps unacknowledged, 1200 to %d (the default)\n"
                 "  --listener K       our server side: async or threaded (default async)\n"
                 "  --library L        ours, enet or both (default both)\n"
                 "  --scenario S       throughput, rtt or all (default all)\n"
                 "  --path P           clean, lossy or both (default both)\n"
                 "Scale every count up for a longer, steadier run.\n",
                 program, bench::TransportPairDriver::kDefaultWindowBytes);
}

// Returns false for a request for help as well as for bad input, and main prints the usage in both
// cases. Values are stored as they are read, so `options` may be partly changed when the result is
// false. If an option is repeated, the last one wins.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            return false;
        }
        // Past the help flags every option takes one value, so this check can come before the name
        // is known.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "missing value for %s\n", name.c_str());
            return false;
        }
        const char* value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value, &end);
        // The whole text must be a finite number of at least 0. `12x` fails because parsing stops
        // at the x, and an empty value fails because nothing was parsed; `1e5` is accepted as
        // 100000.
        const bool numeric = end != value && *end == '\0' && std::isfinite(number) && number >= 0;
        // Sets both switches at once, so naming one side turns the other off: `--library ours`
        // leaves `runEnet` false, and `both` turns on the two. A value that matches nothing is
        // reported here, and the caller only has to return.
        auto choice = [&](const char* a, bool& first, const char* b, bool& second, const char* all) {
            first = std::strcmp(value, a) == 0 || std::strcmp(value, all) == 0;
            second = std::strcmp(value, b) == 0 || std::strcmp(value, all) == 0;
            if (!first && !second) {
                std::fprintf(stderr, "bad value for %s: %s\n", name.c_str(), value);
            }
            return first || second;
        };
        if (name == "--library") {
            if (!choice("ours", options.runOurs, "enet", options.runEnet, "both")) {
                return false;
            }
            continue;
        }
        if (name == "--scenario") {
            if (!choice("throughput", options.runThroughput, "rtt", options.runEcho, "all")) {
                return false;
            }
            continue;
        }
        if (name == "--path") {
            if (!choice("clean", options.runClean, "lossy", options.runLossy, "both")) {
                return false;
            }
            continue;
        }
        if (name == "--listener") {
            if (std::strcmp(value, "async") == 0) {
                options.listener = bench::TransportPairDriver::ListenerKind::Async;
            } else if (std::strcmp(value, "threaded") == 0) {
                options.listener = bench::TransportPairDriver::ListenerKind::Threaded;
            } else {
                std::fprintf(stderr, "unknown listener %s\n", value);
                return false;
            }
            continue;
        }
        // The options with word values have already continued the loop, so only numeric ones get
        // here. The limit of 1e9 keeps the casts below within 32 bits. Fractions are cut off by
        // the integer casts: 2.9 runs become 2.
        if (!numeric || number > 1e9) {
            std::fprintf(stderr, "bad value for %s: %s\n", name.c_str(), value);
            return false;
        }
        // Some names carry a range test in their condition. A value outside it matches no branch
        // and falls to the last one, which is why that message speaks of unknown or out-of-range:
        // `--loss 100` ends there. Counts of 0 pass here and are raised to 1 in main.
        if (name == "--messages") {
            options.messages = static_cast<std::uint32_t>(number);
        } else if (name == "--large-messages") {
            options.largeMessages = static_cast<std::uint32_t>(number);
        } else if (name == "--echoes") {
            options.echoes = static_cast<std::uint32_t>(number);
        } else if (name == "--interval-us") {
            options.intervalUs = static_cast<std::int64_t>(number);
        } else if (name == "--loss" && number < 100) {
            options.lossPercent = number;
        } else if (name == "--lossy-divisor" && number >= 1) {
            options.lossyDivisor = static_cast<std::uint32_t>(number);
        } else if (name == "--seed") {
            options.seed = static_cast<std::uint32_t>(number);
        } else if (name == "--timeout" && number >= 1) {
            options.timeoutSeconds = static_cast<int>(number);
        } else if (name == "--runs" && number >= 1) {
            options.runs = static_cast<int>(number);
        } else if (name == "--ours-window") {
            // Every figure compares sides that keep at most the peer's 64 KiB in flight. Without that
            // bound (or with a larger one) our sender and the floor overrun the receiving socket and
            // the ratios measure its drops; below one 1200 B message the large run cannot move.
            if (number < 1200 || number > bench::TransportPairDriver::kDefaultWindowBytes) {
                std::fprintf(stderr,
                             "--ours-window needs 1200 to %d bytes, not %s: outside that the sides "
                             "do not compare\n",
                             bench::TransportPairDriver::kDefaultWindowBytes, value);
                return false;
            }
            options.oursWindowBytes = static_cast<int>(number);
        } else {
            std::fprintf(stderr, "unknown or out-of-range option %s %s\n", name.c_str(), value);
            return false;
        }
    }
    return true;
}

// snprintf cuts the text at 63 characters, so an extreme value is shortened rather than written
// past the buffer.
std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A measurement that may be missing. A default-made Figure is invalid and is left out of medians
// and printed as `n/a`, so a failed or disabled side never shows up as a rate of 0.
struct Figure {
    bool valid = false;
    double value = 0.0;
};

// The median of the valid runs of one figure (none valid: no figure).
Figure Median(const std::vector<Figure>& runs) {
    // Only valid runs take part, so the median may rest on fewer values than `--runs` asked for.
    std::vector<double> values;
    for (const Figure& run : runs) {
        if (run.valid) {
            values.push_back(run.value);
        }
    }
    if (values.empty()) {
        return Figure{};
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count averages the two middle values: 10, 20, 30 and 40 give 25. This case arises
    // with an even `--runs` or when a run was left out.
    const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return Figure{true, median};
}

// Prints the line even if a side is missing, so the output keeps its shape when `--library`
// switches one off.
void PrintFigure(const std::string& name, const char* unit, int decimals, Figure ours, const char* peer,
                 Figure other) {
    auto text = [&](Figure f) {
        return f.valid ? Number(f.value, decimals) + " " + unit : "n/a " + std::string(unit);
    };
    std::string ratio = "n/a";
    // The ratio needs both sides and a divisor above 0; otherwise it stays `n/a`.
    if (ours.valid && other.valid && other.value > 0) {
        ratio = Number(ours.value / other.value, 3);
    }
    std::printf("%s: ours %s, %s %s, ratio %s\n", name.c_str(), text(ours).c_str(), peer, text(other).c_str(),
                ratio.c_str());
    // Flushed per line so that a figure appears as soon as it is known, even when stdout goes to a
    // pipe.
    std::fflush(stdout);
}

using DriverFactory = std::function<std::unique_ptr<PairDriver>()>;

// Runs one side once and turns the result into a Figure, with the details on stderr. An empty
// factory stands for a side that was switched off and gives an invalid Figure, so callers need no
// special case.
Figure Throughput(const DriverFactory& make, const bench::ThroughputSettings& settings,
                  const bench::PathSettings& path) {
    if (!make) {
        return Figure{};
    }
    // Each run gets a new driver, which is destroyed on return, so no connection or counter
    // carries over into the next run.
    auto driver = make();
    bench::ThroughputResult r = bench::RunThroughput(*driver, settings, path);
    // Deliveries are compared with warm-up and timed messages together, although the rate is about
    // the timed ones.
    const std::uint64_t total = settings.warmupMessages + settings.timedMessages;
    std::fprintf(stderr,
                 "  [%s] %zu B: %s, delivered %llu/%llu, duplicates %llu (stalest %lld behind), reordered "
                 "%llu, malformed %llu, "
                 "relay dropped %llu, timed %.3f s; %s\n",
                 driver->Name().c_str(), settings.payloadSize,
                 !r.connected ? "NOT CONNECTED" : (r.complete ? "complete" : "INCOMPLETE"),
                 static_cast<unsigned long long>(r.delivered), static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(r.duplicates), static_cast<long long>(r.duplicateLag),
                 static_cast<unsigned long long>(r.reordered), static_cast<unsigned long long>(r.malformed),
                 static_cast<unsigned long long>(r.relayDropped), r.seconds, r.diagnostics.c_str());
    // Validity rests on a connection and a positive rate, not on `complete`. A run marked
    // INCOMPLETE on stderr can therefore still enter the median.
    return Figure{r.connected && r.messagesPerSecond > 0, r.messagesPerSecond};
}

// One run yields both the median and the 99th percentile, so the two figures describe the same
// echoes. As in Throughput, an empty factory gives invalid results.
std::pair<Figure, Figure> Echo(const DriverFactory& make, const bench::EchoSettings& settings,
                               const bench::PathSettings& path) {
    if (!make) {
        return {Figure{}, Figure{}};
    }
    auto driver = make();
    bench::EchoResult r = bench::RunEcho(*driver, settings, path);
    std::fprintf(stderr, "  [%s] echo %zu B: %s, samples %zu/%u, duplicates %llu, relay dropped %llu; %s\n",
                 driver->Name().c_str(), settings.payloadSize,
                 !r.connected ? "NOT CONNECTED" : (r.complete ? "complete" : "INCOMPLETE"), r.samples,
                 settings.timedEchoes, static_cast<unsigned long long>(r.duplicates),
                 static_cast<unsigned long long>(r.relayDropped), r.diagnostics.c_str());
    // One sample is enough for a valid result; the sample count on stderr shows how much a run
    // rests on.
    const bool valid = r.connected && r.samples > 0;
    return {Figure{valid, r.medianUs}, Figure{valid, r.p99Us}};
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage(argv[0]);
        // Code 2 marks a command line that was not run, which includes `--help`.
        return 2;
    }
    // Factories left empty mark sides that do not run. They are still passed along as sides, so
    // positions in the result lists do not shift.
    DriverFactory ours;
    DriverFactory oursPacked;
    DriverFactory enet;
    DriverFactory floor;
    if (options.runOurs) {
        // The reference to `options` is read each time a driver is built. That is fine because
        // both live until main returns.
        ours = [&options] {
            return std::make_unique<bench::TransportPairDriver>(options.listener, options.oursWindowBytes);
        };
        oursPacked = [&options] {
            // The extra `true` is the only difference from `ours`, so the packed figure varies
            // nothing else.
            return std::make_unique<bench::TransportPairDriver>(options.listener, options.oursWindowBytes,
                                                                true);
        };
        // The floor gets the same window as our transport, so the two differ in the protocol work
        // and not in the amount of data in flight.
        floor = [&options] { return std::make_unique<bench::FloorPairDriver>(options.oursWindowBytes); };
    }
    if (options.runEnet) {
        enet = [] { return std::make_unique<bench::EnetPairDriver>(); };
    }
    const auto deadline = std::chrono::milliseconds(options.timeoutSeconds * 1000);

    std::fprintf(stderr,
                 "settings: %u/%u timed messages, %u echoes every %lld us, loss %.1f %% (seed %u), ours "
                 "window %d B, listener %s, %d runs per figure\n",
                 options.messages, options.largeMessages, options.echoes,
                 static_cast<long long>(options.intervalUs), options.lossPercent, options.seed,
                 options.oursWindowBytes,
                 options.listener == bench::TransportPairDriver::ListenerKind::Async ? "async" : "threaded",
                 options.runs);

    // The suffix does two jobs: it ends the figure names, and an empty one marks the clean path.
    struct PathRun {
        std::string suffix;
        bench::PathSettings path;
        std::uint32_t divisor;
    };
    // The clean path has loss 0 and divisor 1, so it runs the full counts. For the lossy one,
    // whole percentages are shown without decimals: 5 gives `, 5 % loss` and a rate of 0.05, while
    // 2.5 keeps one decimal.
    const PathRun paths[] = {
        {"", bench::PathSettings{0.0, options.seed}, 1},
        {", " + Number(options.lossPercent, options.lossPercent == std::floor(options.lossPercent) ? 0 : 1) +
             " % loss",
         bench::PathSettings{options.lossPercent / 100.0, options.seed}, options.lossyDivisor},
    };
    for (const PathRun& run : paths) {
        const bool lossy = !run.suffix.empty();
        // `--loss 0` drops the lossy path altogether, since it would only repeat the clean one.
        if ((lossy && (run.path.lossRate <= 0.0 || !options.runLossy)) || (!lossy && !options.runClean)) {
            continue;
        }
        auto throughputSettings = [&](std::size_t size, std::uint32_t count) {
            bench::ThroughputSettings settings;
            settings.payloadSize = size;
            // With the defaults the lossy 64 B run times 50000 / 2 = 25000 messages after a
            // warm-up of 2500. The lower bound of 1 matters for small counts, where the division
            // gives 0.
            settings.timedMessages = std::max<std::uint32_t>(1, count / run.divisor);
            settings.warmupMessages = std::max<std::uint32_t>(1, settings.timedMessages / 10);
            settings.deadline = deadline;
            return settings;
        };
        // Runs each side of a figure in turn, `runs` times, and returns the medians.
        auto throughputFigure = [&](const std::string& name, const bench::ThroughputSettings& settings,
                                    const std::vector<const DriverFactory*>& sides) {
            // Indexed by side and then by run, in the order of `sides`. The medians come back in
            // that same order, and the callers pick them by position.
            std::vector<std::vector<Figure>> values(sides.size());
            for (int i = 0; i < options.runs; ++i) {
                std::fprintf(stderr, "%s, run %d\n", name.c_str(), i + 1);
                // Going through the sides inside each run makes them take turns, so a slow spell
                // of the machine does not fall on one side's whole series.
                for (std::size_t side = 0; side < sides.size(); ++side) {
                    values[side].push_back(Throughput(*sides[side], settings, run.path));
                }
            }
            std::vector<Figure> medians;
            for (const auto& side : values) {
                medians.push_back(Median(side));
            }
            return medians;
        };
        if (options.runThroughput) {
            const auto small = throughputSettings(64, options.messages);
            // The floor carries no protocol and cannot cross the lossy relay; it runs on the clean path.
            const bool withFloor = !lossy;
            // The order fixes the indexes used below: 0 is ours, 1 is enet and 2 is the floor.
            // Index 2 exists only on the clean path, so it may be read only under `withFloor`.
            std::vector<const DriverFactory*> sides{&ours, &enet};
            if (withFloor) {
                sides.push_back(&floor);
            }
            const auto smallFigures = throughputFigure("throughput 64 B" + run.suffix, small, sides);
            PrintFigure("throughput 64 B" + run.suffix, "msg/s", 0, smallFigures[0], "enet", smallFigures[1]);
            const auto large = throughputSettings(1200, options.largeMessages);
            const auto largeFigures =
                throughputFigure("throughput 1200 B" + run.suffix, large, {&ours, &enet});
            PrintFigure("throughput 1200 B" + run.suffix, "msg/s", 0, largeFigures[0], "enet",
                        largeFigures[1]);
            if (withFloor) {
                // Enet is measured again here instead of reusing its earlier figure, so that it
                // takes turns with the packed runs. The name needs no suffix because this branch
                // runs on the clean path alone.
                const auto packed = throughputFigure("throughput 64 B packed", small, {&oursPacked, &enet});
                PrintFigure("throughput 64 B packed", "msg/s", 0, packed[0], "enet", packed[1]);
                // Needs no further runs: the floor was the third side of the first 64 B figure and
                // took turns with ours there.
                PrintFigure("throughput 64 B floor", "msg/s", 0, smallFigures[0], "floor", smallFigures[2]);
            }
        }
        if (!options.runEcho) {
            continue;
        }
        bench::EchoSettings echo;
        // Unlike the message counts, the echoes are not divided on the lossy path. 2000 echoes
        // paced 1000 us apart take about 2 s, plus 200 for the warm-up, well within the default
        // deadline of 15 s.
        echo.timedEchoes = std::max<std::uint32_t>(1, options.echoes);
        echo.warmupEchoes = std::max<std::uint32_t>(1, echo.timedEchoes / 10);
        echo.interval = std::chrono::microseconds(options.intervalUs);
        echo.deadline = deadline;
        // One entry per run and side. The printed p99 is thus the median of the runs' own
        // percentiles, not a percentile over all samples together, so one bad run does not decide
        // it.
        std::vector<Figure> oMedian, oP99, eMedian, eP99;
        for (int i = 0; i < options.runs; ++i) {
            std::fprintf(stderr, "rtt 32 B%s, run %d\n", run.suffix.c_str(), i + 1);
            // A disabled side returns at once with invalid figures, and its lists then give `n/a`.
            auto [om, op] = Echo(ours, echo, run.path);
            auto [em, ep] = Echo(enet, echo, run.path);
            oMedian.push_back(om);
            oP99.push_back(op);
            eMedian.push_back(em);
            eP99.push_back(ep);
        }
        PrintFigure("rtt 32 B median" + run.suffix, "us", 1, Median(oMedian), "enet", Median(eMedian));
        PrintFigure("rtt 32 B p99" + run.suffix, "us", 1, Median(oP99), "enet", Median(eP99));
    }
    // The exit code stays 0 even if figures came out as `n/a`; a script has to read the lines to
    // notice that.
    return 0;
}
