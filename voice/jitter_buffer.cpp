#include "voice/jitter_buffer.h"

namespace voice {

std::int64_t JitterBuffer::Unwrap(std::uint16_t sequence) const {
    // The nearest number with these low 16 bits to the newest one seen.
    const auto delta =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(sequence - static_cast<std::uint16_t>(newest_)));
    return newest_ + delta;
}

JitterBuffer::Added JitterBuffer::Add(std::uint16_t sequence, std::vector<std::uint8_t> frame) {
    if (!Decoder::IsFrame(frame)) {
        return Added::Invalid;
    }
    std::int64_t n = anchored_ ? Unwrap(sequence) : sequence;
    if (started_ && !playing_ && frames_.empty() && n < next_ - kRestartFrames) {
        // Idle, and far behind where this speaker stopped: it went on talking to others for long
        // enough to wrap the sequence number. This is the start of a new spurt, not a late frame.
        anchored_ = false;
        started_ = false;
        n = sequence;
    }
    if (started_ && n < next_) {
        // Played already (a duplicate of a played frame looks the same: it is late either way).
        ++stats_.late;
        return Added::Late;
    }
    if (frames_.contains(n)) {
        ++stats_.duplicates;
        return Added::Duplicate;
    }
    if (!anchored_ || n > newest_) {
        newest_ = n;
        anchored_ = true;
    }
    frames_.emplace(n, std::move(frame));
    while (frames_.size() > kMaxFrames) {
        frames_.erase(frames_.begin());
        ++stats_.overflowed;
    }
    return Added::Queued;
}

bool JitterBuffer::Pull(Frame& out) {
    if (!playing_) {
        if (frames_.size() < kTargetFrames) {
            return false;
        }
        playing_ = true;
        missingRun_ = 0;
        // A new talk spurt (or the first) starts at its own first frame.
        if (!started_ || frames_.begin()->first > next_) {
            next_ = frames_.begin()->first;
        }
        started_ = true;
    }
    if (!frames_.empty() && frames_.begin()->first < next_) {
        // Frames the buffer's bound pushed past; the loop in Add keeps this from growing.
        frames_.erase(frames_.begin(), frames_.lower_bound(next_));
    }
    if (auto it = frames_.find(next_); it != frames_.end()) {
        if (!decoder_.Decode(it->second, out)) {
            decoder_.Conceal(out);
        }
        frames_.erase(it);
        ++stats_.decoded;
        missingRun_ = 0;
    } else if (auto after = frames_.find(next_ + 1); after != frames_.end()) {
        if (!decoder_.DecodeFec(after->second, out)) {
            decoder_.Conceal(out);
        }
        ++stats_.recovered;
        missingRun_ = 0;
    } else if (frames_.empty() && missingRun_ >= kMaxConcealedRun) {
        // The speaker paused. The concealed tail was only filler: a frame of it that still arrives
        // belongs to the next spurt, which fills the buffer to the target again first.
        playing_ = false;
        next_ -= missingRun_;
        return false;
    } else {
        decoder_.Conceal(out);
        ++stats_.concealed;
        ++missingRun_;
        if (!frames_.empty() && frames_.begin()->first - next_ > static_cast<std::int64_t>(kMaxFrames)) {
            // A gap longer than the buffer: go straight to what is here.
            next_ = frames_.begin()->first;
            return true;
        }
    }
    ++next_;
    return true;
}

} // namespace voice
