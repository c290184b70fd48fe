#pragma once

namespace voice {

// Whether a player counts as speaking: on while its voice plays and for a short hang-over after,
// so an indicator does not flicker in the pauses between words. Time is whatever clock the caller
// advances (the frame's unscaled time).
class SpeakingFlag {
public:
    static constexpr double kDefaultHangoverSeconds = 0.25;

    explicit SpeakingFlag(double hangoverSeconds = kDefaultHangoverSeconds) : hangover_(hangoverSeconds) {}

    // `playing`: whether the player's voice played during the last `deltaSeconds`.
    void Update(bool playing, double deltaSeconds);
    bool speaking() const { return speaking_; }

private:
    double hangover_;
    double quiet_ = 0.0; // seconds since the voice last played
    bool speaking_ = false;
};

} // namespace voice
