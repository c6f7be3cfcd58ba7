#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/base/shared_memory.h"
#include "runtime/core/bios_ticks.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/pacing.h"
#include "runtime/core/startup.h"
#include "runtime/display/frame_producer.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "tests/display/frame_checks.h"
#include "tests/input/key_driver.h"
#include "tests/support/deadline.h"
#include "tests/support/screen_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct tick_case {
    const char* what;
    std::int64_t now_ms;
    std::int32_t start_ms;
    std::int32_t midnight_ms;
    std::uint32_t ticks;
};

const tick_case tick_cases[] = {
    {"last millisecond of the day", 86399999, 0, 0, 1572479},
    {"one second", 1000, 0, 0, 18},
    {"54 ms is still tick 0", 54, 0, 0, 0},
    {"55 ms is tick 1", 55, 0, 0, 1},
    {"midnight base", 0, 0, 0, 0},
    {"started at 23:59:59, one second later wraps to 0", 1000, 0, 86399000, 0},
    {"started at 23:59:59, 1055 ms later", 1055, 0, 86399000, 1},
    {"start_ms subtracted", 5000, 4000, 0, 18},
    {"low 32 bits of a clock past 2^32", (std::int64_t{1} << 32) + 1000, 0, 0, 18},
    {"clock below start after a wrap of the low 32 bits", 100, -900, 0, 18},
};

TEST(bios_ticks, follow_the_clock_from_midnight)
{
    for (const auto& c : tick_cases) {
        EXPECT_EQ(bios_ticks_at(c.now_ms, c.start_ms, c.midnight_ms), c.ticks) << c.what;
    }
}

TEST(bios_ticks, stored_low_byte_first_in_three_bytes)
{
    reset_conventional_memory();
    conventional_memory[bios_tick_count + 3] = 0x5A;
    store_bios_ticks(0x17FE7F);
    EXPECT_EQ(conventional_memory[bios_tick_count], 0x7F);
    EXPECT_EQ(conventional_memory[bios_tick_count + 1], 0xFE);
    EXPECT_EQ(conventional_memory[bios_tick_count + 2], 0x17);
    EXPECT_EQ(conventional_memory[bios_tick_count + 3], 0x5A) << "the fourth byte is not the count's";
}

// The X server's lock toggles as the lock-key step reads them.
std::uint32_t server_toggles = 0;

std::uint32_t scripted_lock_toggles()
{
    return server_toggles;
}

std::uint16_t scripted_key_state(std::int32_t virtual_key)
{
    const std::uint32_t bit = virtual_key == vk_caps_lock     ? lock_caps
                              : virtual_key == vk_num_lock    ? lock_num
                              : virtual_key == vk_scroll_lock ? lock_scroll
                                                              : 0U;
    return (server_toggles & bit) != 0 ? key_state_toggled : 0;
}

class lock_keys : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_lock_toggles = platform.lock_toggles;
        saved_key_state = platform.key_state;
        platform.lock_toggles = scripted_lock_toggles;
        platform.key_state = scripted_key_state;
        clear_stores();
    }
    void TearDown() override
    {
        platform.lock_toggles = saved_lock_toggles;
        platform.key_state = saved_key_state;
        reset_keyboard();
    }

    // Empty key stores and flag bytes, every lock off at the server; one case
    // of a table of them.
    static void clear_stores()
    {
        reset_core_layer();
        server_toggles = 0;
    }

    // The lock states as held codes, set straight into the stores as an
    // earlier step would have left them, with no key hits or scan codes.
    static void hold_lock_states(const std::vector<std::int32_t>& codes)
    {
        key_store_guard guard;
        for (const std::int32_t code : codes) {
            add_held_key(code);
        }
        update_keyboard_flags();
    }

    std::uint32_t (*saved_lock_toggles)() = nullptr;
    std::uint16_t (*saved_key_state)(std::int32_t) = nullptr;
};

struct lock_case {
    const char* name;
    std::uint32_t toggle;
    std::int32_t held_code;
    // Bit of the flag byte at 0x417.
    std::uint8_t flag;
    // What key_press or key_release of the code stores: Caps and Num Lock
    // go through them, the Scroll Lock state is a held code changed directly.
    std::vector<key_hit_entry> hits;
    std::vector<std::uint8_t> scans;
};

const std::vector<lock_case>& lock_cases_turned_on()
{
    static const std::vector<lock_case> cases = {
        {"Caps Lock on", lock_caps, key_caps_lock, 0x40, {{key_caps_lock, 0}}, {58}},
        {"Num Lock on", lock_num, key_num_lock, 0x20, {{key_num_lock, 0}}, {69}},
        {"Scroll Lock on", lock_scroll, key_scroll_lock_state, 0x10, {}, {}},
    };
    return cases;
}

const std::vector<lock_case>& lock_cases_turned_off()
{
    static const std::vector<lock_case> cases = {
        {"Caps Lock off", lock_caps, key_caps_lock, 0x40, {{-key_caps_lock, 0}}, {58 + 128}},
        {"Num Lock off", lock_num, key_num_lock, 0x20, {{-key_num_lock, 0}}, {69 + 128}},
        {"Scroll Lock off", lock_scroll, key_scroll_lock_state, 0x10, {}, {}},
    };
    return cases;
}

// One step, then a second one with the server unchanged, which must change
// nothing.
void expect_step_follows(const lock_case& c, bool on)
{
    follow_lock_keys();
    EXPECT_EQ(is_key_held(c.held_code), on ? 1 : 0);
    EXPECT_EQ(held_codes(), on ? std::vector<std::int32_t>{c.held_code} : std::vector<std::int32_t>{});
    EXPECT_EQ(conventional_memory[bios_keyboard_flags_1], on ? c.flag : 0);
    EXPECT_EQ(key_hit_entries(), c.hits) << describe(key_hit_entries());
    EXPECT_EQ(scan_bytes(), c.scans);
    EXPECT_TRUE(bios_entries().empty()) << describe(bios_entries());

    const keyboard_flag_bytes flags = flag_bytes();
    follow_lock_keys();
    EXPECT_EQ(is_key_held(c.held_code), on ? 1 : 0);
    EXPECT_EQ(flag_bytes(), flags);
    EXPECT_EQ(key_hit_entries(), c.hits) << "the second step stored more";
    EXPECT_EQ(scan_bytes(), c.scans);
    EXPECT_TRUE(bios_entries().empty());
}

TEST_F(lock_keys, a_lock_turned_on_by_the_server_becomes_held)
{
    for (const auto& c : lock_cases_turned_on()) {
        SCOPED_TRACE(c.name);
        clear_stores();
        server_toggles = c.toggle;
        expect_step_follows(c, true);
    }
}

TEST_F(lock_keys, a_lock_turned_off_by_the_server_is_let_go)
{
    for (const auto& c : lock_cases_turned_off()) {
        SCOPED_TRACE(c.name);
        clear_stores();
        hold_lock_states({c.held_code});
        ASSERT_EQ(conventional_memory[bios_keyboard_flags_1], c.flag);
        server_toggles = 0;
        expect_step_follows(c, false);
    }
}

TEST_F(lock_keys, all_three_locks_follow_in_one_step)
{
    server_toggles = lock_caps | lock_num | lock_scroll;
    follow_lock_keys();
    EXPECT_EQ(held_codes(), (std::vector<std::int32_t>{key_scroll_lock_state, key_caps_lock, key_num_lock}));
    EXPECT_EQ(conventional_memory[bios_keyboard_flags_1], 0x70);
    EXPECT_EQ(key_hit_entries(), (std::vector<key_hit_entry>{{key_caps_lock, 0}, {key_num_lock, 0}}));
    EXPECT_EQ(scan_bytes(), (std::vector<std::uint8_t>{58, 69}));
    EXPECT_TRUE(bios_entries().empty());
}

TEST_F(lock_keys, a_step_with_the_server_already_matching_changes_nothing)
{
    struct matching_case {
        const char* name;
        std::uint32_t toggles;
        std::vector<std::int32_t> held;
    };
    const matching_case cases[] = {
        {"all off", 0, {}},
        {"all on", lock_caps | lock_num | lock_scroll, {key_scroll_lock_state, key_caps_lock, key_num_lock}},
        {"Caps Lock only", lock_caps, {key_caps_lock}},
        {"Num and Scroll Lock", lock_num | lock_scroll, {key_num_lock, key_scroll_lock_state}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_stores();
        hold_lock_states(c.held);
        server_toggles = c.toggles;
        const keyboard_flag_bytes flags = flag_bytes();
        follow_lock_keys();
        EXPECT_EQ(held_codes(), c.held);
        EXPECT_EQ(flag_bytes(), flags);
        EXPECT_TRUE(key_hit_entries().empty()) << describe(key_hit_entries());
        EXPECT_TRUE(scan_bytes().empty());
        EXPECT_TRUE(bios_entries().empty());
    }
}

// The pacing thread's frames as a person sees them: the cursor cell and a
// blinking cell of the newest frame.
class pacing_frames : public screen_test {
  protected:
    static constexpr std::int32_t cursor_column = 10; // 0-based
    static constexpr std::int32_t cursor_row = 4;
    static constexpr std::int32_t blink_column = 2;
    static constexpr std::int32_t blink_row = 0;
    static constexpr std::uint8_t blink_attribute = 0x87;

    void SetUp() override
    {
        set_up_screen(reset_core_layer);
        image_record& p = page();
        p.pixels[(blink_row * p.width + blink_column) * 2] = 'B';
        p.pixels[(blink_row * p.width + blink_column) * 2 + 1] = blink_attribute;
        p.cursor_column = static_cast<std::int16_t>(cursor_column + 1);
        p.cursor_row = static_cast<std::int16_t>(cursor_row + 1);
        p.cursor_visible = 1;
    }

    static image_record& page() { return image_at(images.visible_page.load()); }
    static std::uint32_t colour(std::uint32_t index) { return page().palette[index]; }

    // A fresh pacing thread with the page drawn so far counted as drawn.
    static void restart_pacing(std::int32_t idle_pass_limit)
    {
        reset_frame_producer();
        reset_pacing();
        pacing.idle_pass_limit = idle_pass_limit;
        frame_producer.drawn_page_writes.store(screen_frames.visible_page_writes.load());
    }

    // The cursor cell and the blinking cell, side by side.
    static std::vector<std::uint32_t> cells_on_screen()
    {
        const frame_slot& frame = newest_frame();
        std::vector<std::uint32_t> cells = frame_cell(frame, 16, cursor_column, cursor_row);
        const std::vector<std::uint32_t> blink = frame_cell(frame, 16, blink_column, blink_row);
        cells.insert(cells.end(), blink.begin(), blink.end());
        return cells;
    }

    // The same cells as the frame step at counter draws them: the cursor and
    // the blinking glyph both follow the blink rule.
    static std::vector<std::uint32_t> cells_drawn_at(std::int32_t counter)
    {
        const bool phase = blink_phase_of(counter) != 0;
        const cursor_rows rows = cursor_shape(page().cursor_start.load(), page().cursor_stop.load(), 16);
        std::vector<std::uint32_t> cells =
            phase ? rendered_glyph_with_cursor(16, ' ', colour(7), colour(0), rows.first_row, rows.row_count, colour(7))
                  : rendered_glyph(16, ' ', colour(7), colour(0));
        const std::vector<std::uint32_t> blink = rendered_glyph(16, 'B', phase ? colour(0) : colour(7), colour(0));
        cells.insert(cells.end(), blink.begin(), blink.end());
        return cells;
    }

    // Runs the pacing thread's turns until steps frame steps have been
    // counted; entry k is what the screen showed while the counter was at k.
    // A turn that sleeps over idle passes counts several steps at once: the
    // ones slept over show the frame drawn before it, the last one the frame
    // the turn ends with (a sleep up to a phase change draws it on waking).
    static std::vector<std::vector<std::uint32_t>> watch_frame_steps(std::int32_t steps, std::int32_t* most_at_once)
    {
        std::vector<std::vector<std::uint32_t>> shown;
        bool parity = false;
        *most_at_once = 0;
        // When no step is counted for the deadline, the missing steps show
        // nothing.
        auto deadline = std::chrono::steady_clock::now() + thread_deadline;
        while (static_cast<std::int32_t>(shown.size()) < steps && std::chrono::steady_clock::now() < deadline) {
            const std::int32_t before = frame_producer.frame_counter.load();
            // Before the first frame there is nothing on the screen.
            const std::vector<std::uint32_t> shown_before =
                newest_frame_slot() >= 0 ? cells_on_screen() : std::vector<std::uint32_t>{};
            pacing_turn(parity);
            const std::int32_t after = frame_producer.frame_counter.load();
            *most_at_once = std::max(*most_at_once, after - before);
            for (std::int32_t k = before; k < after; ++k) {
                shown.push_back(k + 1 < after ? shown_before : cells_on_screen());
                deadline = std::chrono::steady_clock::now() + thread_deadline;
            }
        }
        shown.resize(static_cast<std::size_t>(steps));
        return shown;
    }

    // The first frame step whose cells differ from what it should show,
    // told by the phase they do show; empty when every step is right.
    static std::string first_wrong_step(const std::vector<std::vector<std::uint32_t>>& shown,
                                        std::int32_t first_counter = 0)
    {
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const auto counter = first_counter + static_cast<std::int32_t>(k);
            if (shown[k] == cells_drawn_at(counter)) {
                continue;
            }
            const std::string seen = shown[k] == cells_drawn_at(0)                   ? "phase 0"
                                     : shown[k] == cells_drawn_at(blink_phase_steps) ? "phase 1"
                                                                                     : "neither phase";
            return "frame step " + std::to_string(counter) + " shows " + seen + ", not phase " +
                   std::to_string(blink_phase_of(counter));
        }
        return "";
    }
};

// While the page stays as it is the pacing thread sleeps over idle passes;
// the cursor and the blinking cell must still change at the frame steps
// where their phase does, as when every pass runs.
TEST_F(pacing_frames, the_cursor_and_the_blink_keep_their_phase_while_the_pacing_thread_sleeps_over_idle_passes)
{
    // Six phase changes.
    constexpr std::int32_t steps = 56;
    std::int32_t most_at_once = 0;
    restart_pacing(0);
    const auto every_pass = watch_frame_steps(steps, &most_at_once);
    EXPECT_EQ(most_at_once, 1);
    restart_pacing(6);
    const auto idle_sleeping = watch_frame_steps(steps, &most_at_once);
    EXPECT_GT(most_at_once, 1) << "no idle passes were slept over";
    EXPECT_EQ(first_wrong_step(every_pass), "") << "every pass run";
    EXPECT_EQ(first_wrong_step(idle_sleeping), "") << "idle passes slept over";
}

// Waiting at a prompt, the pacing thread draws four blink frames a second
// for ever: none of its turns may take memory, or the idle program churns
// the heap. The frame slots and the page copy are made by the first frames.
TEST_F(pacing_frames, idle_turns_with_blink_frames_allocate_nothing)
{
    std::int32_t most_at_once = 0;
    restart_pacing(32);
    watch_frame_steps(32, &most_at_once);
    const std::int32_t first_counter = frame_producer.frame_counter.load();
    const std::int64_t serial_before = newest_frame().serial;
    const std::int64_t allocations_before = runtime_allocations.count.load();
    const auto shown = watch_frame_steps(48, &most_at_once);
    EXPECT_EQ(runtime_allocations.count.load() - allocations_before, 0) << "idle turns took memory";
    EXPECT_GE(newest_frame().serial - serial_before, 4) << "fewer blink frames than phase changes";
    EXPECT_GT(most_at_once, 1) << "no idle passes were slept over";
    EXPECT_EQ(first_wrong_step(shown, first_counter), "") << "a frame step shows the wrong phase";
}

// A write of the visible page is drawn at once, between the frame steps;
// a pause in which the visible page did not change draws nothing new.
TEST_F(pacing_frames, a_write_of_the_visible_page_gets_an_early_frame_and_an_unchanged_page_none)
{
    auto& fp = frame_producer;
    restart_pacing(6);
    produce_frame();
    const std::int32_t counter = fp.frame_counter.load();
    const std::int64_t drawn_serial = newest_frame().serial;
    const std::int32_t visible = images.visible_page.load();
    const auto write_cell = [](std::int32_t page_index, std::uint8_t code) {
        image_record& p = image_at(page_index);
        shared_store_cell(p.pixels + (12 * p.width + 40) * 2, code, 0x0E);
        note_page_written(page_index);
    };
    const auto no_run_in_a_pause = [&fp](const char* what) {
        const std::int64_t next_serial = fp.next_frame_serial;
        pause_between_steps(pacing_before_retrace_ms);
        EXPECT_EQ(fp.next_frame_serial, next_serial) << what << ": the producer ran";
    };
    no_run_in_a_pause("nothing written");
    write_cell(page_image(1), 'H');
    no_run_in_a_pause("a page that is not shown written");
    // The visible page written with what it already held: the producer
    // runs and finds nothing to draw.
    note_page_written(visible);
    pause_between_steps(pacing_before_retrace_ms);
    EXPECT_EQ(newest_frame().serial, drawn_serial) << "a page that did not change got a frame";

    write_cell(visible, 'Q');
    pause_between_steps(pacing_before_retrace_ms);
    const std::vector<std::uint32_t> cell = frame_cell(newest_frame(), 16, 40, 12);
    EXPECT_EQ(cell, rendered_glyph(16, 'Q', colour(14), colour(0))) << "the write is not on the screen";
    EXPECT_GT(newest_frame().serial, drawn_serial);
    EXPECT_EQ(fp.frame_counter.load(), counter) << "the early frame was a frame step";
    no_run_in_a_pause("nothing written since the early frame");
}

// Single passes of the pacing thread with the X server's locks scripted:
// Caps Lock is on there, so a lock-key step shows as Caps Lock held.
class pacing_passes : public pacing_frames {
  protected:
    void SetUp() override
    {
        pacing_frames::SetUp();
        saved_lock_toggles = platform.lock_toggles;
        platform.lock_toggles = scripted_lock_toggles;
        server_toggles = lock_caps;
        restart_pacing(32);
    }
    void TearDown() override
    {
        platform.lock_toggles = saved_lock_toggles;
        server_toggles = 0;
        screen_test::TearDown();
    }

    // A cell of the visible page written, as a statement would.
    static void write_cell(std::uint8_t code)
    {
        image_record& p = page();
        shared_store_cell(p.pixels + (12 * p.width + 40) * 2, code, 0x0E);
        note_page_written(images.visible_page.load());
    }
    static std::uint32_t ticks_stored()
    {
        const auto byte = [](std::uint32_t at) { return static_cast<std::uint32_t>(conventional_memory[at]); };
        return byte(bios_tick_count) | byte(bios_tick_count + 1) << 8U | byte(bios_tick_count + 2) << 16U;
    }
    static bool cell_on_screen(std::uint8_t code)
    {
        return newest_frame_slot() >= 0 &&
               frame_cell(newest_frame(), 16, 40, 12) == rendered_glyph(16, code, colour(14), colour(0));
    }

    std::uint32_t (*saved_lock_toggles)() = nullptr;
};

// Every second pass is a frame step and counts frame_counter, whose bit 3
// is the blink and cursor phase, whether or not the pacing thread draws
// frames: with auto-refresh off it draws none but counts all the same, so
// that the phases go on when frames come again. Idle passes slept over
// count the same way.
TEST_F(pacing_passes, the_frame_counter_counts_the_frame_steps_with_auto_refresh_on_or_off)
{
    struct counter_case {
        const char* name;
        std::int32_t auto_refresh;
        bool frames_drawn;
    };
    const counter_case cases[] = {
        {"auto-refresh on", refresh_on, true},
        {"auto-refresh off", refresh_off, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_pacing(0);
        screen_frames.auto_refresh.store(c.auto_refresh);
        bool parity = false;
        for (std::int32_t pass = 1; pass <= 6; ++pass) {
            pacing_pass(parity);
            EXPECT_EQ(frame_producer.frame_counter.load(), (pass + 1) / 2) << "after pass " << pass;
        }
        EXPECT_EQ(frame_producer.next_frame_serial > 1, c.frames_drawn) << "producer runs";

        // Idle passes slept over, up to two phase changes. A run of the
        // producer has ended before, as it has in the program once the first
        // frame was made.
        restart_pacing(32);
        screen_frames.auto_refresh.store(c.auto_refresh);
        frame_producer.frame_done.store(1);
        parity = false;
        // Three turns when nothing wakes the thread: to the first phase
        // step, then one for each phase.
        std::int32_t turns = 0;
        while (frame_producer.frame_counter.load() < 16 && turns < 16) {
            pacing_turn(parity);
            ++turns;
        }
        EXPECT_GE(frame_producer.frame_counter.load(), 16) << "idle turns stopped counting";
        EXPECT_LT(turns, 16) << "no idle passes were slept over";
        EXPECT_EQ(frame_producer.next_frame_serial > 1, c.frames_drawn) << "producer runs over idle turns";
    }
}

// The pause handshake: a pass that finds a request (1) acknowledges it (2)
// and then does nothing, no tick count, frame or lock-key step, until the
// requester lets it go (0). An acknowledged pause it did not see requested
// holds nothing.
TEST_F(pacing_passes, a_pause_request_holds_the_pacing_thread_until_it_is_let_go)
{
    struct pause_case {
        const char* name;
        std::int32_t request;
        bool held;
    };
    const pause_case cases[] = {
        {"no request", pause_none, false},
        {"a request", pause_requested, true},
        {"an old acknowledgement", pause_acknowledged, false},
    };
    auto& p = pacing;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_pacing(0);
        reset_keyboard();
        startup.start_ms = 0;
        startup.midnight_ms = 3600000; // an hour after midnight: 65520 ticks and more
        store_bios_ticks(0);
        p.pacing_pause.store(c.request);
        std::atomic<bool> turned{false};
        std::thread pacing_thread([&turned] {
            bool parity = false;
            pacing_turn(parity);
            pacing_turn(parity);
            turned = true;
        });
        if (c.held) {
            // Acknowledged, or the passes went on without.
            holds_within([&p, &turned] { return p.pacing_pause.load() == pause_acknowledged || turned.load(); });
            EXPECT_EQ(p.pacing_pause.load(), pause_acknowledged) << "the request was not acknowledged";
            std::this_thread::sleep_for(100ms);
            EXPECT_FALSE(turned.load()) << "the paused thread went on";
            EXPECT_EQ(frame_producer.frame_counter.load(), 0) << "a frame step while paused";
            EXPECT_EQ(ticks_stored(), 0U) << "a tick count while paused";
            p.pacing_pause.store(pause_none);
        }
        pacing_thread.join();
        EXPECT_EQ(p.pacing_pause.load(), c.held ? pause_none : c.request);
        EXPECT_EQ(frame_producer.frame_counter.load(), 1) << "the two passes made one frame step";
        EXPECT_GE(ticks_stored(), 65520U) << "no tick count";
        EXPECT_EQ(is_key_held(key_caps_lock), 1) << "no lock-key step";
    }
}

// While a shell command runs the display is suspended (1): the next pass
// makes one frame at once and marks it made (-1); passes after it only
// sleep, with no frame and no lock-key step, until the command is done (0).
TEST_F(pacing_passes, a_suspended_display_gets_one_frame_and_then_none)
{
    struct suspended_case {
        const char* name;
        std::int32_t suspended;
        std::int32_t after;
        std::int32_t frame_steps;
        bool write_on_screen;
        bool locks_followed;
    };
    const suspended_case cases[] = {
        {"not suspended", display_running, display_running, 1, true, true},
        {"suspended: one frame at once", display_suspend_requested, display_suspended_after_frame, 1, true, false},
        {"its frame made: nothing more", display_suspended_after_frame, display_suspended_after_frame, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_pacing(32);
        reset_keyboard();
        write_cell(' ');
        produce_frame();
        write_cell('S');
        pacing.display_suspended.store(c.suspended);
        // A normal pass now is a frame step and the next one the lock-key
        // step; a suspended display's passes have no lock-key step though
        // their parity would give them one.
        bool parity = false;
        pacing_pass(parity);
        if (c.suspended == display_running) {
            pacing_pass(parity);
        }
        EXPECT_EQ(pacing.display_suspended.load(), c.after);
        EXPECT_EQ(frame_producer.frame_counter.load(), c.frame_steps);
        EXPECT_EQ(cell_on_screen('S'), c.write_on_screen) << "the write on the screen";
        EXPECT_EQ(is_key_held(key_caps_lock), c.locks_followed ? 1 : 0) << "the lock-key step";
    }
}

} // namespace
