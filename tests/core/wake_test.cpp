// Every wait of the runtime ends on its event, not on its safety limit: a
// wait that sees what it waits for only at its limit (capped at a second in
// the tests) fails its case through the tests' main, and a wait that does
// not end at all fails it at the test's own deadline.
#include "runtime/base/runtime_flags.h"
#include "runtime/base/shared_memory.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/end_statement.h"
#include "runtime/core/pacing.h"
#include "runtime/core/timer.h"
#include "runtime/display/frame_producer.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_input.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "tests/display/frame_checks.h"
#include "tests/input/key_driver.h"
#include "tests/support/deadline.h"
#include "tests/support/screen_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A limit for the waits that a test asks to sleep on, far beyond the
// test's deadline: only the wake-up (or the tests' cap) ends their sleeps.
constexpr std::int32_t minute_ms = 60000;

bool holds_in_time(const std::function<bool()>& holds)
{
    return holds_within(holds);
}

// A thread sleeps on signal (or is about to): what the test does next
// reaches a waiter that only a wake-up can end.
bool sleeper_on(const wake_signal& signal)
{
    return holds_in_time([&signal] { return signal.waiters.load() > 0; });
}

// What a rescue does in place of the runtime's raise_wake, which may be
// what broke: the count moves and every sleeper wakes.
void force_wake(wake_signal& signal)
{
    signal.count.fetch_add(1);
    wake_word(signal.count);
}

// Ends a program-thread wait whose wake-up never came: the stop request
// without the runtime's own raise.
void rescue_program_thread()
{
    runtime_flags.stop_requested.store(1);
    force_wake(runtime_flags.program_wake);
}

bool program_thread_stopped()
{
    return (runtime_flags.threads_stopped.load() & thread_stopped_program) != 0;
}

// A wait on a thread of its own. A wait that has not ended by the deadline
// is ended by its rescue when the test is over, so a failing test fails at
// its deadline, not at the minute-long limit; its thread is then given the
// deadline once more to return or park. A wait that parks the program
// thread never returns: its thread stays parked, as the runtime leaves it.
class wait_thread {
  public:
    wait_thread(std::function<void()> wait, std::function<void()> rescue)
        : returned_flag(std::make_shared<std::atomic<bool>>(false)), rescue_call(std::move(rescue))
    {
        std::thread([returned = returned_flag, wait = std::move(wait)] {
            wait();
            returned->store(true);
        }).detach();
    }
    wait_thread(const wait_thread&) = delete;
    wait_thread& operator=(const wait_thread&) = delete;
    ~wait_thread()
    {
        if (!returned_flag->load() && !seen_parked) {
            rescue_call();
            holds_in_time([this] { return returned_flag->load() || program_thread_stopped(); });
        }
    }

    bool returns_in_time()
    {
        return holds_in_time([this] { return returned_flag->load(); });
    }
    // The program thread marked itself stopped on its way to be parked.
    bool parks_in_time()
    {
        seen_parked = holds_in_time(program_thread_stopped);
        return seen_parked;
    }

  private:
    std::shared_ptr<std::atomic<bool>> returned_flag;
    std::function<void()> rescue_call;
    bool seen_parked = false;
};

// A raise makes its system call only while a sleeper is counted, so each
// way out of a wait must take its sleeper off the count: one left counted
// costs every later raise a call, one taken off twice loses a wake-up.
TEST(wake_signal, no_sleeper_is_left_counted_after_a_wait)
{
    const auto signal = std::make_shared<wake_signal>();
    {
        wait_thread woken([signal] { wait_for_wake(*signal, wake_seen(*signal), minute_ms); },
                          [signal] { force_wake(*signal); });
        ASSERT_TRUE(sleeper_on(*signal));
        raise_wake(*signal);
        ASSERT_TRUE(woken.returns_in_time()) << "the raise did not wake its sleeper";
        EXPECT_EQ(signal->waiters.load(), 0) << "after a woken wait";
    }
    wait_for_wake(*signal, wake_seen(*signal), 1);
    EXPECT_EQ(signal->waiters.load(), 0) << "after a timed-out wait";
    const std::uint32_t seen = wake_seen(*signal);
    raise_wake(*signal);
    wait_for_wake(*signal, seen, minute_ms);
    EXPECT_EQ(signal->waiters.load(), 0) << "after a wait on a count that had moved";
    // A sleeper after all three is still woken by a raise.
    wait_thread later([signal] { wait_for_wake(*signal, wake_seen(*signal), minute_ms); },
                      [signal] { force_wake(*signal); });
    ASSERT_TRUE(sleeper_on(*signal));
    raise_wake(*signal);
    EXPECT_TRUE(later.returns_in_time()) << "a raise after those waits woke nobody";
}

// The end-to-end tests run the test builds' program with the cap of every
// wait in its environment; it takes a number of milliseconds below the
// safety limit, and nothing else.
#if defined(AGE_SANITIZED)
TEST(wake_checks, the_test_build_takes_the_cap_of_its_waits_from_the_environment)
{
    struct cap_case {
        const char* name;
        const char* value;
        std::int32_t cap;
    };
    const cap_case cases[] = {
        {"unset", nullptr, 0}, {"a second", "1000", 1000},       {"zero", "0", 0},
        {"negative", "-5", 0}, {"the safety limit", "60000", 0}, {"not a number", "1000ms", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_wake_checks();
        if (c.value != nullptr) {
            setenv(wait_cap_variable, c.value, 1);
        } else {
            unsetenv(wait_cap_variable);
        }
        take_wait_cap_from_environment();
        EXPECT_EQ(wake_checks.limit_cap_ms.load(), c.cap);
        EXPECT_EQ(wake_checks.report_missed.load(), c.cap > 0 ? 1 : 0) << "reports";
    }
    unsetenv(wait_cap_variable);
    reset_wake_checks();
    wake_checks.limit_cap_ms.store(test_wait_cap_ms);
}
#endif

// Asked to, the checks say on standard error where a wait slept out its
// limit unwoken: the end-to-end tests read that from the program's log.
TEST(wake_checks, a_missed_wake_up_is_reported_on_standard_error_when_asked)
{
    for (const bool reporting : {false, true}) {
        SCOPED_TRACE(reporting ? "reporting" : "not reporting");
        reset_wake_checks();
        wake_checks.limit_cap_ms.store(10);
        wake_checks.report_missed.store(reporting ? 1 : 0);
        // What the wait waits for holds from its second look on, and
        // nobody raises the signal.
        wake_signal signal;
        std::int32_t looks = 0;
        ::testing::internal::CaptureStderr();
        const std::int32_t line = __LINE__ + 1;
        wait_until(
            signal, [&looks] { return ++looks > 1; }, minute_ms);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(wake_checks.missed.load(), 1);
        const std::string where = std::string(__FILE__) + ":" + std::to_string(line);
        if (reporting) {
            EXPECT_EQ(said.rfind(missed_wake_report, 0), 0U) << said;
            EXPECT_NE(said.find(where), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
    // The missed wake-ups were this case's own.
    reset_wake_checks();
    wake_checks.limit_cap_ms.store(test_wait_cap_ms);
}

class waits : public screen_test {
  protected:
    void SetUp() override { set_up_screen(reset_core_layer); }

    static void read_single_into(float* value)
    {
        print_string(test_string("? "), 0);
        line_editor.input_types[1] = input_type_single;
        line_editor.input_targets[1] = value;
    }
};

TEST_F(waits, a_stored_key_ends_the_wait_of_line_input)
{
    float value = 0.0F;
    read_single_into(&value);
    wait_thread reading([] { line_input(1, 1); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    type_keys("5");
    type_keys("\r");
    ASSERT_TRUE(reading.returns_in_time()) << "line input slept through its keys";
    EXPECT_EQ(value, 5.0F);
    EXPECT_EQ(page_row(destination(), 1), "? 5");
}

TEST_F(waits, the_stop_request_ends_the_wait_of_line_input)
{
    float value = 0.0F;
    read_single_into(&value);
    wait_thread reading([] { line_input(1, 1); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    request_stop();
    EXPECT_TRUE(reading.returns_in_time()) << "line input slept through the stop";
}

TEST_F(waits, a_key_ends_the_wait_for_the_closing_key)
{
    wait_thread closing([] { wait_for_closing_key(); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    type_keys("x");
    EXPECT_TRUE(closing.returns_in_time()) << "the end statement slept through its key";
}

TEST_F(waits, the_stop_request_ends_the_wait_for_the_closing_key)
{
    wait_thread closing([] { wait_for_closing_key(); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    request_stop();
    EXPECT_TRUE(closing.parks_in_time()) << "the end statement slept through the stop";
}

// The key that ends a pause resumes the program at once: the statement
// after the checkpoint writes to the page, and the key itself is not typed.
TEST_F(waits, a_key_that_ends_a_pause_resumes_the_program_at_once)
{
    window_event_hook(window_event_pause_key, key_pause, 1);
    window_event_hook(window_event_pause_key, key_pause, -1);
    ASSERT_EQ(runtime_flags.paused.load() & 1, 1);
    rt_string* resumed = test_string("resumed");
    wait_thread program(
        [resumed] {
            statement_checkpoint(3);
            print_string(resumed, 0);
        },
        [] {
            runtime_flags.paused.store(0);
            force_wake(runtime_flags.program_wake);
        });
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    EXPECT_EQ(page_row(destination(), 1), "") << "the program went on while paused";
    type_keys("a");
    ASSERT_TRUE(program.returns_in_time()) << "the pause outlasted the key that ended it";
    EXPECT_EQ(page_row(destination(), 1), "resumed");
    EXPECT_EQ(bios_key_count(), 0) << "the key that ended the pause was typed";
}

TEST_F(waits, the_stop_request_ends_a_pause)
{
    runtime_flags.paused.store(1);
    wait_thread program([] { statement_checkpoint(3); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    request_stop();
    EXPECT_TRUE(program.parks_in_time()) << "the pause slept through the stop";
}

TEST_F(waits, the_stop_request_ends_the_wait_of_a_stopped_program_thread)
{
    wait_thread stopped([] { wait_for_stop_request(); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    request_stop();
    EXPECT_TRUE(stopped.returns_in_time()) << "the stopped thread slept through the stop";
}

TEST_F(waits, the_stop_request_ends_the_idle_timer_thread)
{
    wait_thread timing([] { timer_thread(); },
                       [] {
                           runtime_flags.stop_requested.store(1);
                           force_wake(timer.timer_wake);
                       });
    ASSERT_TRUE(sleeper_on(timer.timer_wake));
    request_stop();
    ASSERT_TRUE(timing.returns_in_time()) << "the idle timer slept through the stop";
    EXPECT_NE(runtime_flags.threads_stopped.load() & thread_stopped_timer, 0);
}

void rescue_pacing_thread()
{
    runtime_flags.exit_requested.store(1);
    force_wake(runtime_flags.pacing_wake);
}

TEST_F(waits, a_close_or_exit_request_ends_the_pacing_threads_pause)
{
    for (void (*request)() : {+[] { request_close(close_by_window); }, +[] { request_exit(); }}) {
        reset_runtime_flags();
        wait_thread pausing([] { pause_between_steps(minute_ms); }, rescue_pacing_thread);
        ASSERT_TRUE(sleeper_on(runtime_flags.pacing_wake));
        request();
        ASSERT_TRUE(pausing.returns_in_time()) << "the pacing thread slept on";
    }
}

TEST_F(waits, a_frame_hold_is_granted_between_the_pacing_steps)
{
    runtime_flags.threads_started.store(1);
    wait_thread pausing([] { pause_between_steps(minute_ms); }, rescue_pacing_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.pacing_wake));
    // The pacing thread grants the hold without a frame step and wakes the
    // program thread.
    auto hold = std::make_shared<frame_hold>();
    wait_thread holding([hold] { *hold = take_frame_hold(); }, rescue_program_thread);
    ASSERT_TRUE(holding.returns_in_time()) << "the hold was not granted, or its grant slept through";
    EXPECT_TRUE(hold->taken);
    EXPECT_EQ(screen_frames.frame_hold_state.load(), hold_granted);
    release_frame_hold(*hold);
    request_exit();
    EXPECT_TRUE(pausing.returns_in_time());
    runtime_flags.threads_started.store(0);
}

// A key's echo is drawn while the pacing thread sleeps between its steps:
// the write of the visible page wakes it for an early frame.
TEST_F(waits, a_write_of_the_visible_page_wakes_the_pacing_thread_for_an_early_frame)
{
    produce_frame();
    const std::int64_t drawn_serial = newest_frame().serial;
    frame_producer.drawn_page_writes.store(screen_frames.visible_page_writes.load());
    wait_thread pausing([] { pause_between_steps(minute_ms); }, rescue_pacing_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.pacing_wake));
    const std::int32_t visible = images.visible_page.load();
    image_record& page = image_at(visible);
    shared_store_cell(page.pixels + (3 * page.width + 7) * 2, '7', 0x07);
    note_page_written(visible);
    const bool drawn = holds_in_time([drawn_serial] {
        const std::int32_t slot = newest_frame_slot();
        return slot >= 0 && frame_producer.slots[slot].serial > drawn_serial;
    });
    request_exit();
    ASSERT_TRUE(pausing.returns_in_time());
    ASSERT_TRUE(drawn) << "the write did not wake the pacing thread";
    EXPECT_EQ(frame_cell(newest_frame(), 16, 7, 3), rendered_glyph(16, '7', page.palette[7], page.palette[0]));
}

// The run that the program thread asked for ends its wait, also after
// frames that nobody waited for.
TEST_F(waits, the_producer_ends_the_wait_for_one_more_frame)
{
    produce_frame();
    wait_thread waiting([] { wait_for_one_more_frame(); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    produce_frame();
    ASSERT_TRUE(waiting.returns_in_time()) << "the program thread slept through its frame";
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_off);
}

TEST_F(waits, the_producer_ends_the_wait_for_the_next_frame)
{
    wait_thread waiting([] { wait_for_frame(); }, rescue_program_thread);
    ASSERT_TRUE(sleeper_on(runtime_flags.program_wake));
    produce_frame();
    EXPECT_TRUE(waiting.returns_in_time()) << "the program thread slept through its frame";
}

// One pass's view of the frame counter and the blink phase the newest
// frame was drawn with.
struct pass_view {
    std::int32_t frame_counter;
    std::int32_t blink_phase;
    bool operator==(const pass_view&) const = default;
};

class early_frames : public waits {
  protected:
    // Runs passes of the pacing thread; with writes, the visible page gets a
    // new character before each pass, which asks for an early frame.
    static std::vector<pass_view> run_passes(std::int32_t passes, bool with_writes, std::int64_t* runs)
    {
        reset_frame_producer();
        reset_pacing();
        // What building the screen wrote counts as drawn.
        frame_producer.drawn_page_writes.store(screen_frames.visible_page_writes.load());
        image_record& page = image_at(images.visible_page.load());
        // A blinking cell, so the blink phase shows in the frames.
        page.pixels[1] = 0x87;
        std::vector<pass_view> views;
        bool parity = false;
        for (std::int32_t i = 0; i < passes; ++i) {
            if (with_writes) {
                page.pixels[2 * 80] = static_cast<std::uint8_t>('A' + i % 26);
                note_page_written(images.visible_page.load());
            }
            pacing_pass(parity);
            views.push_back({frame_producer.frame_counter.load(), frame_producer.previous_blink_phase});
        }
        *runs = frame_producer.next_frame_serial - 1;
        return views;
    }
};

TEST_F(early_frames, an_early_frame_leaves_the_frame_counter_and_the_blink_phases_alone)
{
    // 48 passes: 24 frame steps, three changes of the blink phase.
    constexpr std::int32_t passes = 48;
    std::int64_t frame_step_runs = 0;
    std::int64_t with_early_runs = 0;
    const std::vector<pass_view> without = run_passes(passes, false, &frame_step_runs);
    const std::vector<pass_view> with = run_passes(passes, true, &with_early_runs);
    EXPECT_EQ(without.back().frame_counter, passes / 2);
    EXPECT_EQ(with, without) << "early frames moved the frame counter or a blink phase";
    // Every pass had an early frame, on top of the frame steps.
    EXPECT_GE(with_early_runs, frame_step_runs + passes);
}

} // namespace
