#include "runtime/input/line_input.h"

#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_cursor.h"
#include "runtime/input/line_fields.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"

#include <cstdio>
#include <cstring>

line_input_record line_editor;

namespace {

bool on_console()
{
    return destination_record().is_console != 0;
}

// A new value for s from len bytes; the bytes are copied through a buffer of
// this frame, since an assignment may move every string of the pool.
void assign_bytes(rt_string* s, const std::uint8_t* bytes, std::int32_t len)
{
    std::uint8_t copy[line_input_max_length + 1];
    std::memcpy(copy, bytes, static_cast<std::size_t>(len));
    string_assign(s, string_from_bytes(copy, len));
}

void print_byte(std::uint8_t c)
{
    auto& li = line_editor;
    li.scratch->data[0] = c;
    print_string(li.scratch, 0);
}

bool arguments_valid(std::int32_t n)
{
    const auto& li = line_editor;
    if (n < 1 || n > line_input_max_variables) {
        return false;
    }
    for (std::int32_t i = 1; i <= n; ++i) {
        if (li.input_targets[static_cast<std::size_t>(i)] == nullptr ||
            !input_type_valid(li.input_types[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

// Auto-refresh on, the destination as the source page, the snapshot and
// scratch copies of the page; false when a copy could not be made.
bool take_page_copies()
{
    auto& li = line_editor;
    auto& sf = screen_frames;
    li.saved_auto_refresh = sf.auto_refresh.load();
    sf.auto_refresh.store(refresh_on);
    li.saved_source = get_source();
    set_source(get_destination());
    li.snapshot = copy_image(get_destination(), 0, 0);
    if (li.snapshot == -1) {
        raise_error(critical_input_snapshot);
    }
    if (li.snapshot >= -1) {
        return false;
    }
    li.scratch_page = copy_image(get_destination(), 0, 0);
    if (li.scratch_page == -1) {
        raise_error(critical_input_scratch);
    }
    return li.scratch_page < -1;
}

// The rest of the entry: saved cursor and temp level, the cursor shown, the
// line's strings made, the variables cleared.
void begin_line(std::int32_t n)
{
    auto& li = line_editor;
    image_record& page = destination_record();
    li.entry_column = page.cursor_column;
    li.entry_row = page.cursor_row;
    li.entry_pending_newline = page.pending_newline;
    li.temp_level = temp_level();
    li.variable_count = n;
    const std::uint32_t first = li.input_types[1];
    li.whole_line = (first & input_type_string) != 0 && (first & input_type_whole_line) != 0 ? 1 : 0;
    li.saved_cursor_visible = page.cursor_visible;
    page.cursor_visible = 1;
    note_page_written(images.destination_page);
    li.tab_spaces = 0;
    li.cursor_drawn = 0;
    li.accepted = string_new(0, 0);
    li.candidate = string_new(0, 0);
    li.key = string_new(0, 0);
    li.scratch = string_new(1, 0);
    for (std::int32_t i = 1; i <= n; ++i) {
        li.fields[static_cast<std::size_t>(i)] = string_new(0, 0);
        clear_input_variable(li.input_types[static_cast<std::size_t>(i)],
                             li.input_targets[static_cast<std::size_t>(i)]);
    }
}

// The check: split the candidate line and test its last field.
bool check_line()
{
    auto& li = line_editor;
    last_field f;
    if (!split_last_field(li.candidate->data, li.candidate->len, li.variable_count, li.whole_line != 0, &f)) {
        return false;
    }
    const auto i = static_cast<std::size_t>(f.index);
    rt_string* field = li.fields[i];
    assign_bytes(field, li.candidate->data + f.start, f.length);
    return accept_input_field(li.input_types[i], li.input_targets[i], field);
}

// Composes the page with the shortened line on the scratch page and puts it
// on the destination page in one copy, so no frame shows half a redraw.
void redraw_line()
{
    auto& li = line_editor;
    const std::int32_t shown = get_destination();
    copy_image_contents(li.snapshot, li.scratch_page);
    set_destination(li.scratch_page);
    image_record& scratch = destination_record();
    scratch.cursor_column = li.entry_column;
    scratch.cursor_row = li.entry_row;
    scratch.pending_newline = li.entry_pending_newline;
    for (std::int32_t i = 0; i < li.candidate->len; ++i) {
        print_byte(li.candidate->data[i]);
    }
    set_destination(shown);
    copy_image_contents(li.scratch_page, shown);
    const image_record& composed = image_at(-li.scratch_page);
    image_record& page = destination_record();
    page.cursor_column = composed.cursor_column.load();
    page.cursor_row = composed.cursor_row.load();
    note_page_written(images.destination_page);
    // The deferred line break goes with the cursor: a line that ends in the
    // last column must break before the next character, as after an echo.
    page.pending_newline = composed.pending_newline.load();
}

void shorten_candidate()
{
    auto& li = line_editor;
    assign_bytes(li.candidate, li.candidate->data, li.candidate->len - 1);
    if (!on_console()) {
        redraw_line();
    }
}

// Checks the candidate line, taking characters back until it is accepted;
// the accepted line then follows it.
void settle_line()
{
    auto& li = line_editor;
    while (!check_line() && li.candidate->len > 0) {
        shorten_candidate();
    }
    string_assign(li.accepted, li.candidate);
    if (li.after_check != nullptr) {
        li.after_check();
    }
}

void type_character(std::uint8_t c)
{
    auto& li = line_editor;
    if (li.accepted->len >= line_input_max_length) {
        return;
    }
    std::uint8_t line[line_input_max_length + 1];
    std::memcpy(line, li.accepted->data, static_cast<std::size_t>(li.accepted->len));
    line[li.accepted->len] = c;
    assign_bytes(li.accepted, line, li.accepted->len + 1);
    if (!on_console()) {
        print_byte(c);
    }
    string_assign(li.candidate, li.accepted);
}

// One byte from standard input for a console page; a line feed counts as
// Enter. Nothing (an empty key) at the end of the input.
void read_console_key()
{
    auto& li = line_editor;
    const int c = std::fgetc(stdin);
    if (c == EOF) {
        std::clearerr(stdin);
        sleep_ms(10);
        string_assign(li.key, string_from_bytes(nullptr, 0));
        return;
    }
    const auto byte = static_cast<std::uint8_t>(c == '\n' ? key_enter : c);
    assign_bytes(li.key, &byte, 1);
}

// What the wait for a key waits for: a key that read_key_string returns
// (none while an error is pending), or the stop request.
bool key_or_stop_waiting()
{
    return runtime_flags.stop_requested.load() != 0 || (bios_key_count() > 0 && !error_pending());
}

// Waits for a one-byte key; false when the runtime is stopping.
bool wait_for_key(std::uint8_t* out)
{
    auto& li = line_editor;
    const bool graphics = destination_record().is_text == 0;
    for (;;) {
        if (graphics) {
            show_graphics_cursor();
        }
        if (li.tab_spaces > 0) {
            li.tab_spaces -= 1;
            const std::uint8_t space = ' ';
            assign_bytes(li.key, &space, 1);
        } else if (on_console()) {
            read_console_key();
        } else {
            // Keys already waiting are read without a pause; otherwise the
            // wait ends when a key is stored or the runtime stops.
            auto& wake = runtime_flags.program_wake;
            const std::uint32_t seen = wake_seen(wake);
            string_assign(li.key, read_key_string());
            if (li.key->len == 0 && runtime_flags.stop_requested.load() == 0) {
                // What the last key changed is drawn here, at once, rather
                // than by the pacing thread after a wake-up of its own (and
                // after the spacing of its early frames).
                draw_page_writes_early(true);
                screen_frames.writer_draws_early_frame = 0;
                // The thin graphics cursor blinks while nothing comes: then
                // the sleep ends at its next step, and the loop looks again.
                const std::int32_t blink_ms = graphics ? graphics_cursor_wait_ms(li.key_wait_ms) : li.key_wait_ms;
                if (blink_ms < li.key_wait_ms) {
                    wait_for_wake(wake, seen, blink_ms);
                } else {
                    wait_until(wake, key_or_stop_waiting, li.key_wait_ms);
                }
            }
        }
        temp_cleanup(li.temp_level, 0);
        if (runtime_flags.stop_requested.load() != 0) {
            return false;
        }
        if (li.key->len == 1) {
            // The echo of this key is drawn at the next wait.
            screen_frames.writer_draws_early_frame = 1;
            break;
        }
    }
    hide_graphics_cursor();
    *out = li.key->data[0];
    return true;
}

void act_on_key(std::uint8_t c)
{
    auto& li = line_editor;
    switch (c) {
    case key_bell:
        print_byte(c);
        break;
    case key_backspace:
        if (li.candidate->len > 0) {
            shorten_candidate();
        }
        break;
    case key_tab:
        li.tab_spaces = 8 - li.accepted->len % 8;
        break;
    case key_line_feed:
    case 11:
    case 12:
    case 28:
    case 29:
    case 30:
    case 31:
        break;
    default:
        type_character(c);
        break;
    }
    settle_line();
}

void finish_line(std::int32_t newline)
{
    auto& li = line_editor;
    for (std::int32_t i = 1; i <= li.variable_count; ++i) {
        string_free(li.fields[static_cast<std::size_t>(i)]);
        li.fields[static_cast<std::size_t>(i)] = nullptr;
    }
    if (newline != 0 && !on_console()) {
        print_string(string_from_bytes(nullptr, 0), 1);
    }
    for (rt_string** s : {&li.scratch, &li.candidate, &li.accepted, &li.key}) {
        string_free(*s);
        *s = nullptr;
    }
    destination_record().cursor_visible = li.saved_cursor_visible;
    // What comes after the line is drawn by the pacing thread again.
    screen_frames.writer_draws_early_frame = 0;
    note_page_written(images.destination_page);
    free_image(li.snapshot, 1);
    free_image(li.scratch_page, 1);
    if (li.saved_auto_refresh == refresh_off) {
        // One more frame shows the finished line.
        wait_for_one_more_frame();
    }
    set_source(li.saved_source);
    temp_cleanup(li.temp_level, 0);
}

} // namespace

void reset_line_input()
{
    line_editor = line_input_record{};
}

void line_input(std::int32_t n, std::int32_t newline)
{
    if (error_pending()) {
        return;
    }
    if (!arguments_valid(n)) {
        raise_error(error_illegal_function_call);
        return;
    }
    if (!take_page_copies()) {
        return;
    }
    begin_line(n);
    settle_line();
    for (;;) {
        std::uint8_t c = 0;
        if (!wait_for_key(&c)) {
            return; // stopping: nothing is restored
        }
        if (c == key_enter) {
            finish_line(newline);
            return;
        }
        act_on_key(c);
    }
}
