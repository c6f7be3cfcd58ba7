// Rounds of the event loop that another thread waits for: asked from any
// thread, answered by the main thread at the end of a round that began
// after the ask.
#include "runtime/base/runtime_flags.h"
#include "runtime/display/window.h"
#include "runtime/platform/platform.h"

std::uint32_t ask_for_event_round()
{
    auto& w = window;
    if (w.event_loop_running.load() == 0) {
        return 0;
    }
    std::uint32_t ticket = w.rounds_asked.fetch_add(1) + 1;
    if (ticket == 0) {
        // 0 means no wait; a wrapped count asks once more.
        ticket = w.rounds_asked.fetch_add(1) + 1;
    }
    platform.notify_frame_ready();
    return ticket;
}

bool event_round_done(std::uint32_t ticket)
{
    // Counts compared as serial numbers, which wrap.
    return ticket == 0 || static_cast<std::int32_t>(window.rounds_answered.load() - ticket) >= 0;
}

bool begin_event_round(std::uint32_t* asked)
{
    const auto& w = window;
    *asked = w.rounds_asked.load();
    return *asked != w.rounds_answered.load();
}

void end_event_round(std::uint32_t asked)
{
    auto& w = window;
    if (asked == w.rounds_answered.load()) {
        return;
    }
    w.rounds_answered.store(asked);
    raise_wake(runtime_flags.program_wake);
}
