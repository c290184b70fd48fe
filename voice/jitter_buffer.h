#pragma once

#include "voice/codec.h"
#include "voice/format.h"

#include <cstdint>
#include <map>
#include <vector>

namespace voice {

// The frames of one remote speaker, held briefly so that network jitter does not break the sound.
// Playback starts once the target is buffered and then takes one frame every 20 ms in sequence
// order (the 16-bit sequence number wraps); a missing frame is rebuilt from the next frame's
// redundancy when that one is already here, else the decoder conceals it. When the speaker stops
// sending, a few frames are concealed and playback stops until the target is buffered again.
class JitterBuffer {
public:
    static constexpr std::size_t kTargetFrames = 3; // 60 ms
    static constexpr std::size_t kMaxFrames = 25;   // 500 ms
    static constexpr int kMaxConcealedRun = 3;      // missing frames in a row before playback stops
    // While idle, a frame this far behind the last one played starts a new spurt (20 s: no network
    // holds a frame that long, and the sequence number wraps after 22 minutes of talk).
    static constexpr std::int64_t kRestartFrames = 1000;

    enum class Added : std::uint8_t {
        Queued,
        Duplicate, // already here or already played
        Late,      // its turn has passed
        Invalid,   // not a 20 ms Opus frame
    };
    struct Stats {
        int decoded = 0;
        int recovered = 0; // rebuilt from the next frame's redundancy
        int concealed = 0;
        int duplicates = 0;
        int late = 0;
        int overflowed = 0; // dropped, oldest first, because the buffer was full
    };

    Added Add(std::uint16_t sequence, std::vector<std::uint8_t> frame);
    // The next 20 ms of the speaker into `out`; false (out untouched) while nothing plays.
    bool Pull(Frame& out);

    bool playing() const { return playing_; }
    std::size_t buffered() const { return frames_.size(); }
    const Stats& stats() const { return stats_; }

private:
    std::int64_t Unwrap(std::uint16_t sequence) const;

    Decoder decoder_;
    std::map<std::int64_t, std::vector<std::uint8_t>> frames_; // by unwrapped sequence number
    bool anchored_ = false;                                    // a reference for unwrapping exists
    std::int64_t newest_ = 0;                                  // the highest unwrapped sequence number seen
    bool started_ = false;                                     // something was played: `next_` is meaningful
    std::int64_t next_ = 0;                                    // the sequence number whose turn is next
    bool playing_ = false;
    int missingRun_ = 0;
    Stats stats_;
};

} // namespace voice
