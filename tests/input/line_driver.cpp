#include "tests/input/line_driver.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/line_input.h"
#include "tests/support/deadline.h"

#include <atomic>
#include <thread>

namespace {

bool puts_a_key(const key_event& e)
{
    return e.kind == key_event_kind::press || e.kind == key_event_kind::char_down ||
           e.kind == key_event_kind::special_down || (e.kind == key_event_kind::ctrl_enter && e.modifiers > 0);
}

void typist(const key_events& events, const std::atomic<bool>& finished)
{
    for (const auto& e : events) {
        // Room in the ring, once the statement has read the keys before.
        if (puts_a_key(e) && !holds_within([&finished] { return bios_key_count() < 15 || finished.load(); })) {
            break;
        }
        play({e});
    }
    // Only a test whose keys never finish the line waits it out.
    if (!holds_within([&finished] { return finished.load(); })) {
        raise_stop_request();
    }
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
    std::thread keys(typist, std::cref(events), std::cref(finished));
    line_input(n, newline);
    finished.store(true);
    keys.join();
}
