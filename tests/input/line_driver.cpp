#include "tests/input/line_driver.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/line_input.h"
#include "runtime/screen/frame_hold.h"
#include "tests/support/deadline.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

bool puts_a_key(const key_event& e)
{
    return e.kind == key_event_kind::press || e.kind == key_event_kind::char_down ||
           e.kind == key_event_kind::special_down || (e.kind == key_event_kind::ctrl_enter && e.modifiers > 0);
}

// Every key typed is read and the statement sleeps on its wake-up, not in
// the finish's wait for one more frame: it waits for a key that nobody will
// type, and the line is never finished.
bool waits_for_more_keys()
{
    return bios_key_count() == 0 && runtime_flags.program_wake.waiters.load() > 0 &&
           screen_frames.auto_refresh.load() != refresh_once_more;
}

// Types the events; true when they finished the line, false when the
// statement had to be stopped (as soon as it waited for more keys).
bool typist(const key_events& events, const std::atomic<bool>& finished)
{
    for (const auto& e : events) {
        // Room in the ring, once the statement has read the keys before.
        if (puts_a_key(e) && !holds_within([&finished] { return bios_key_count() < 15 || finished.load(); })) {
            break;
        }
        play({e});
    }
    holds_within([&finished] { return finished.load() || waits_for_more_keys(); });
    if (finished.load()) {
        return true;
    }
    raise_stop_request();
    return false;
}

} // namespace

void raise_stop_request()
{
    runtime_flags.stop_requested.store(1);
    raise_wake(runtime_flags.program_wake);
}

key_events keys_of(const std::string& text)
{
    key_events events;
    for (const char c : text) {
        const auto events_of_c = typed(static_cast<std::uint8_t>(c));
        events.insert(events.end(), events_of_c.begin(), events_of_c.end());
    }
    return events;
}

void run_line_input(const key_events& events, std::int32_t n, std::int32_t newline)
{
    std::atomic<bool> finished{false};
    bool keys_finished = false;
    std::thread keys([&events, &finished, &keys_finished] { keys_finished = typist(events, finished); });
    line_input(n, newline);
    finished.store(true);
    keys.join();
    EXPECT_TRUE(keys_finished) << "the keys did not finish the line: it waited for more once they were all read";
}
