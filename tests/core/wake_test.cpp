// Every wait of the runtime ends on its event, not on its safety limit: the
// limits are set far beyond the test's own bound, so a wait that missed its
// wake-up fails the test instead of merely taking longer.
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/pacing.h"
#include "runtime/core/timer.h"
#include "runtime/display/frame_producer.h"
#include "runtime/input/line_input.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "tests/input/key_driver.h"
#include "tests/support/screen_fixture.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Far below every safety limit set here (a minute): a wait that ends within
// it was woken.
constexpr auto woken_within = 10s;
constexpr std::int32_t minute_ms = 60000;

class Waits : public screen_test {
  protected:
    void SetUp() override { set_up_screen(reset_core_layer); }

    static void read_single_into(float* value)
    {
        print_string(test_string("? "), 0);
        line_input_state.input_types[1] = input_type_single;
        line_input_state.input_targets[1] = value;
        line_input_state.key_wait_ms = minute_ms;
    }
};

TEST_F(Waits, AStoredKeyEndsTheWaitOfLineInput)
{
    float value = 0.0F;
    read_single_into(&value);
    auto reading = std::async(std::launch::async, [] { line_input(1, 1); });
    std::this_thread::sleep_for(50ms);
    type_keys("5");
    std::this_thread::sleep_for(50ms);
    type_keys("\r");
    ASSERT_EQ(reading.wait_for(woken_within), std::future_status::ready) << "line input slept through its keys";
    EXPECT_EQ(value, 5.0F);
}

TEST_F(Waits, TheStopRequestEndsTheWaitOfLineInput)
{
    float value = 0.0F;
    read_single_into(&value);
    auto reading = std::async(std::launch::async, [] { line_input(1, 1); });
    std::this_thread::sleep_for(50ms);
    request_stop();
    ASSERT_EQ(reading.wait_for(woken_within), std::future_status::ready) << "line input slept through the stop";
}

TEST_F(Waits, TheStopRequestEndsTheIdleTimerThread)
{
    timer.idle_wait_ms = minute_ms;
    auto timing = std::async(std::launch::async, [] { timer_thread(); });
    std::this_thread::sleep_for(50ms);
    request_stop();
    ASSERT_EQ(timing.wait_for(woken_within), std::future_status::ready) << "the idle timer slept through the stop";
    EXPECT_NE(runtime_flags.threads_stopped.load() & 2, 0);
}

TEST_F(Waits, ACloseOrExitRequestEndsThePacingThreadsPause)
{
    for (void (*request)() : {+[] { request_close(1); }, +[] { request_exit(); }}) {
        reset_runtime_flags();
        auto pausing = std::async(std::launch::async, [] { pause_between_steps(minute_ms); });
        std::this_thread::sleep_for(50ms);
        request();
        ASSERT_EQ(pausing.wait_for(woken_within), std::future_status::ready) << "the pacing thread slept on";
    }
}

TEST_F(Waits, AFrameHoldIsGrantedBetweenThePacingSteps)
{
    runtime_flags.threads_started.store(1);
    auto pausing = std::async(std::launch::async, [] { pause_between_steps(minute_ms); });
    std::this_thread::sleep_for(50ms);
    // The pacing thread grants the hold without a frame step and wakes the
    // program thread.
    const frame_hold hold = take_frame_hold();
    EXPECT_TRUE(hold.taken);
    EXPECT_EQ(screen_frames.frame_hold_state.load(), 2);
    release_frame_hold(hold);
    request_exit();
    ASSERT_EQ(pausing.wait_for(woken_within), std::future_status::ready);
    runtime_flags.threads_started.store(0);
}

// One pass's view of the frame counter and the blink phase the newest
// frame was drawn with.
struct pass_view {
    std::int32_t frame_counter;
    std::int32_t blink_phase;
    bool operator==(const pass_view&) const = default;
};

class EarlyFrames : public Waits {
  protected:
    // Runs passes of the pacing thread; with writes, the visible page gets a
    // new character before each pass, which asks for an early frame.
    static std::vector<pass_view> run_passes(std::int32_t passes, bool with_writes, std::int64_t* runs)
    {
        reset_frame_producer();
        reset_pacing();
        // What building the screen wrote counts as drawn.
        pacing.drawn_page_writes = screen_frames.visible_page_writes.load();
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

TEST_F(EarlyFrames, AnEarlyFrameLeavesTheFrameCounterAndTheBlinkPhasesAlone)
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
