#include "runtime/core/base/errors.h"
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/timer.h"
#include "runtime/platform/platform.h"
#include "tests/support/scripted_message_boxes.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

class RunTimeErrors : public ::testing::Test {
  protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        install_scripted_message_boxes();
        reset_core_layer();
    }
};

TEST_F(RunTimeErrors, NonPositiveNumbersRecordIllegalFunctionCall)
{
    for (const std::int32_t n : {0, -3}) {
        reset_runtime_flags();
        raise_error(n);
        EXPECT_EQ(runtime_flags.pending_error.load(), 5U) << n;
        EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 1) << n;
    }
}

TEST_F(RunTimeErrors, FirstErrorWins)
{
    raise_error(6);
    raise_error(13);
    EXPECT_EQ(runtime_flags.pending_error.load(), 6U);
    statement_checkpoint(2);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #6");
}

TEST_F(RunTimeErrors, OverflowInStatementThreeAsksToContinue)
{
    raise_error(6);
    statement_checkpoint(3);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].text, "Line:3\nOverflow\nContinue?");
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #6");
    EXPECT_EQ(scripted_boxes.shown[0].type, box_system_modal | box_yes_no);
    EXPECT_EQ(errors.error_report_line, 3);
}

TEST_F(RunTimeErrors, YesOrNoBoxClearsTheErrorAndGoesOn)
{
    for (const std::int32_t answer : {box_result_yes, box_result_none}) {
        reset_runtime_flags();
        scripted_boxes.answers.push_back(answer);
        raise_error(6);
        statement_checkpoint(3);
        EXPECT_EQ(runtime_flags.pending_error.load(), 0U) << answer;
        EXPECT_EQ(runtime_flags.exit_requested.load(), 0) << answer;
        EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 0) << answer;
    }
}

TEST_F(RunTimeErrors, UnlistedNumbersAreUnprintable)
{
    raise_error(15);
    statement_checkpoint(4);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].text, "Line:4\nUnprintable error\nContinue?");
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #15");
}

TEST_F(RunTimeErrors, InvalidHandleIsNotFatal)
{
    raise_error(258);
    EXPECT_EQ(runtime_flags.pending_error.load(), 258U);
    EXPECT_EQ(error_box_text(258, 1), "Line:1\nInvalid handle\nContinue?");
}

TEST_F(RunTimeErrors, MessageTableSamples)
{
    struct row {
        std::uint32_t n;
        const char* text;
    };
    const row rows[] = {{1, "NEXT without FOR"},
                        {5, "Illegal function call"},
                        {7, "Out of memory"},
                        {11, "Unprintable error"},
                        {76, "Path not found"},
                        {77, "Unprintable error"},
                        {300, "Memory region out of range"},
                        {313, "Source and destination memory have been freed"},
                        {314, "Unprintable error"}};
    for (const auto& r : rows) {
        EXPECT_STREQ(error_message(r.n), r.text) << r.n;
    }
}

TEST_F(RunTimeErrors, FatalNumbers)
{
    for (const std::int32_t n : {11, 256, 257, 259, 260, 261, 262, 263, 270, 271, 502, 518}) {
        EXPECT_TRUE(is_fatal_error(n)) << n;
    }
    for (const std::int32_t n : {5, 6, 258, 264, 300, 313, 501, 519}) {
        EXPECT_FALSE(is_fatal_error(n)) << n;
    }
}

struct fatal_case {
    std::int32_t n;
    const char* box; // "[caption] text" as written to standard error
};

TEST_F(RunTimeErrors, FatalNumbersShowTheirBoxAndEndWithStatusZero)
{
    const fatal_case cases[] = {
        {11, "\\[Critical Error\\] Division by zero"},
        {257, "\\[Critical Error #1\\] Out of memory"},
        {512, "\\[Critical Error #12\\] Out of memory"},
        {502, "\\[Critical Error #2\\] Out of memory"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                install_scripted_message_boxes();
                raise_error(c.n);
            },
            ::testing::ExitedWithCode(0), c.box)
            << c.n;
    }
}

TEST_F(RunTimeErrors, CriticalRangeIsReportedAtTheCheckpointAndEnds)
{
    raise_error(300);
    EXPECT_EQ(runtime_flags.pending_error.load(), 300U) << "not fatal at once";
    EXPECT_EQ(error_box_text(300, 5), "Line:5\nMemory region out of range");
    EXPECT_EQ(error_box_caption(300), "Critical Error #300");
    EXPECT_EXIT(
        {
            install_scripted_message_boxes();
            statement_checkpoint(5);
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #300\\] Line:5\nMemory region out of range\n");
}

TEST_F(RunTimeErrors, CriticalBoxHasOnlyAnOkButton)
{
    // A responder that records the box type in the exit status.
    EXPECT_EXIT(
        {
            platform.message_box = [](const char*, const char*, std::uint32_t type) -> std::int32_t {
                std::_Exit(type == box_ok ? 0 : 3);
            };
            raise_error(313);
            statement_checkpoint(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RunTimeErrors, NoStopsTheProgramThread)
{
    scripted_boxes.answers.push_back(box_result_no);
    raise_error(6);
    static std::atomic<bool> returned{false};
    std::thread([] {
        statement_checkpoint(3);
        returned = true;
    }).detach();
    while ((runtime_flags.threads_stopped.load() & 1) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(runtime_flags.exit_requested.load(), 1);
    EXPECT_FALSE(returned.load());
    // The thread stays parked for the rest of this test program's life.
}

} // namespace
