#include "runtime/core/end_statement.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/base/settings.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/startup.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/window.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"

#include <cstdio>

end_statement_record end_statement_wait;

void reset_end_statement()
{
    end_statement_wait = end_statement_record{};
}

namespace {

constexpr char console_prompt[] = "\nPress enter to continue";

// True when a key string was waiting; the string and the comparison are
// temporaries that the cleanup releases.
bool key_was_waiting(std::int32_t level)
{
    rt_string* key = read_key_string();
    const std::int32_t empty = string_equal(key, string_from_cstr(""));
    return temp_cleanup(level, empty) == 0;
}

// Reads and drops every key waiting in the BIOS buffer.
void drop_waiting_keys(std::int32_t level)
{
    while (key_was_waiting(level)) {
        sleep_ms(0);
    }
}

} // namespace

void show_closing_prompt()
{
    set_destination(get_display());
    const std::int32_t r = text_rows_of(destination_record());
    set_view_print(r, r, 3);
    print_string(startup.line_end_string, 1);
    print_string(string_from_cstr(closing_prompt), 0);
}

void wait_for_closing_key()
{
    auto& f = runtime_flags;
    const std::int32_t level = temp_level();
    drop_waiting_keys(level);
    screen_frames.auto_refresh.store(refresh_on);
    // Keys typed before the prompt is on the screen do not end the program,
    // however close behind the last Enter they came (a paste, a script, key
    // rollover): the prompt's frame is made now, and keys are dropped until
    // the window has handed on every event that came before it and drawn
    // it. Without a window there is nothing to wait for.
    draw_page_writes_early(true);
    const std::uint32_t round = ask_for_event_round();
    wait_until(
        f.program_wake,
        [round, level] {
            drop_waiting_keys(level);
            return runtime_flags.stop_requested.load() != 0 || event_round_done(round);
        },
        end_statement_wait.key_wait_ms);
    drop_waiting_keys(level);
    // A key stored in the BIOS buffer, or the stop request, wakes it.
    wait_until(
        f.program_wake, [level] { return runtime_flags.stop_requested.load() != 0 || key_was_waiting(level); },
        end_statement_wait.key_wait_ms);
    if (f.stop_requested.load() != 0) {
        stop_program_thread();
    }
}

void end_statement()
{
    // The pacing thread ignores close requests while this is set; clearing it first lets the close
    // button end the program during the prompt.
    runtime_flags.close_intercepted.store(0);
    if (frame_producer.screen_hidden.load() == 0) {
        show_closing_prompt();
        wait_for_closing_key();
    } else if (console_mode) {
        std::fputs(console_prompt, stdout);
        std::fflush(stdout);
        std::getchar();
    }
    request_exit();
    stop_program_thread();
}
