// Golden screens of the program itself: its routine runs on a thread of its
// own, as the program thread runs it, on the no-display platform; the test
// types keys as the window would, and each time the routine waits for a key
// it compares the whole visible page with its model in tests/screen/model.
// A change of the program's texts, their places or their colours fails here.
#include "program/program_reset.h"
#include "program/program_routine.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/pacing.h"
#include "runtime/core/startup.h"
#include "runtime/input/key_stores.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/images.h"
#include "runtime/strings/rt_string.h"
#include "tests/input/key_driver.h"
#include "tests/support/deadline.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/screen_models.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

class program_screens : public screen_test {
  protected:
    void SetUp() override
    {
        reset_platform();
        set_up_screen(reset_program_layer);
        startup.line_end_string = string_new_lowmem(0, 0);
        std::thread(program_routine).detach();
    }

    // The routine waits for its next key whatever it is doing: the stop
    // request parks its thread for the rest of the test program's life.
    void TearDown() override { request_stop(); }

    // The routine has read every key typed and sleeps until the next one.
    static bool waits_for_a_key()
    {
        return holds_within([] { return bios_key_count() == 0 && runtime_flags.program_wake.waiters.load() > 0; });
    }

    // Types an answer's keys (no more than the keyboard buffer holds) and
    // waits until the routine has read them and waits for the next.
    static ::testing::AssertionResult answer(const std::string& keys)
    {
        type_keys(keys);
        if (!waits_for_a_key()) {
            return ::testing::AssertionFailure() << "the program does not wait for a key after \"" << keys << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    // The page the routine waits on against the model name.
    static ::testing::AssertionResult screen_is(const std::string& name)
    {
        return matches_screen_model(name, page_cell_dump(images.visible_page.load()));
    }
};

TEST_F(program_screens, the_first_prompt_then_the_second_then_the_age_and_the_closing_prompt)
{
    ASSERT_TRUE(answer(""));
    EXPECT_TRUE(screen_is("program_first_prompt"));
    ASSERT_TRUE(answer("1990\r"));
    EXPECT_TRUE(screen_is("program_after_the_first_year"));
    ASSERT_TRUE(answer("2014\r"));
    EXPECT_TRUE(screen_is("program_whole_run"));
}

// x, the space and the comma of the first answer, the plus sign in front
// of the second and its comma are each taken back at once.
TEST_F(program_screens, refused_keys_leave_nothing_on_the_screen)
{
    ASSERT_TRUE(answer("1x9 9,0\r"));
    ASSERT_TRUE(answer("+20,14\r"));
    EXPECT_TRUE(screen_is("program_refused_keys"));
}

TEST_F(program_screens, an_earlier_current_year_gives_a_negative_age)
{
    ASSERT_TRUE(answer("2014\r"));
    ASSERT_TRUE(answer("1990\r"));
    EXPECT_TRUE(screen_is("program_negative_age"));
}

} // namespace
