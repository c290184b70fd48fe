/*
 * Sets the flag at once on playback and clears it only after quiet time exceeds hangover_.
 */
#include "voice/speaking.h"

namespace voice {

void SpeakingFlag::Update(bool playing, double deltaSeconds) {
    if (playing) {
        speaking_ = true;
        quiet_ = 0.0;
        return;
    }
    quiet_ += deltaSeconds;
    if (speaking_ && quiet_ > hangover_) {
        speaking_ = false;
    }
}

} // namespace voice
