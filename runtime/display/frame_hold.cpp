/*
 * Pauses frame production: take moves the state from 0 to 1 as a request and yields until another
 * thread answers with 2; release puts back 0.
 */
#include "runtime/core/startup.h"
#include "runtime/display/frame_producer.h"
#include "runtime/platform/platform.h"

frame_hold take_frame_hold()
{
    auto& fp = frame_producer;
    if (fp.auto_refresh.load() == 0 || startup.threads_started.load() == 0) {
        return frame_hold{};
    }
    std::int32_t released = 0;
    fp.frame_hold_state.compare_exchange_strong(released, 1);
    while (fp.frame_hold_state.load() != 2) {
        sleep_ms(0);
    }
    return frame_hold{true};
}

void release_frame_hold(frame_hold hold)
{
    // A hold that was not taken leaves the state alone.
    if (hold.taken) {
        frame_producer.frame_hold_state.store(0);
    }
}
