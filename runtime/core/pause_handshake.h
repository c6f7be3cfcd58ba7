// The pause handshake of the timer and the pacing thread: a requester that
// must change what the thread reads sets the thread's word to
// pause_requested and waits for pause_acknowledged, which the thread stores
// at the top of its next pass; the thread then does no work until the word
// changes again.
#pragma once

#include <cstdint>

enum pause_handshake : std::int32_t {
    pause_none = 0,
    pause_requested = 1,
    pause_acknowledged = 2,
};
