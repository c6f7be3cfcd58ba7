#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/pacing.h"
#include "runtime/core/timer.h"
#include "runtime/platform/platform.h"
#include "tests/core/parked_thread.h"
#include "tests/support/scripted_message_boxes.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

class run_time_errors : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The threadsafe style starts the test program afresh for each child instead of only
        // forking, which matters because other tests leave parked threads behind. The child runs
        // SetUp and the test body again up to its EXPECT_EXIT.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        install_scripted_message_boxes();
        reset_core_layer();
    }
};

TEST_F(run_time_errors, non_positive_numbers_record_illegal_function_call)
{
    for (const std::int32_t n : {0, -3}) {
        // Needed on every round: the first recorded error wins, so the 5 left by 0 would hide
        // whether -3 recorded anything.
        reset_runtime_flags();
        raise_error(n);
        EXPECT_EQ(runtime_flags.pending_error.load(), 5U) << n;
        EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 1) << n;
    }
}

TEST_F(run_time_errors, first_error_wins)
{
    raise_error(6);
    // Ignored, since 6 is still pending; the checkpoint then shows one box, for 6.
    raise_error(13);
    EXPECT_EQ(runtime_flags.pending_error.load(), 6U);
    statement_checkpoint(2);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #6");
}

TEST_F(run_time_errors, overflow_in_statement_three_asks_to_continue)
{
    raise_error(6);
    statement_checkpoint(3);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    // The line number is the checkpoint's argument, 3, and an ordinary error gets the closing
    // question that critical ones lack.
    EXPECT_EQ(scripted_boxes.shown[0].text, "Line:3\nOverflow\nContinue?");
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #6");
    EXPECT_EQ(scripted_boxes.shown[0].type, box_system_modal | box_yes_no);
    EXPECT_EQ(errors.error_report_line, 3);
}

TEST_F(run_time_errors, yes_or_no_box_clears_the_error_and_goes_on)
{
    // box_result_none has the same effect as Yes: the error is dropped and no exit is requested.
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

TEST_F(run_time_errors, unlisted_numbers_are_unprintable)
{
    // 15 has no text of its own, yet it is an ordinary error: recorded, reported with the general
    // text and open to continuing.
    raise_error(15);
    statement_checkpoint(4);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].text, "Line:4\nUnprintable error\nContinue?");
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #15");
}

TEST_F(run_time_errors, invalid_handle_is_not_fatal)
{
    raise_error(258);
    EXPECT_EQ(runtime_flags.pending_error.load(), 258U);
    EXPECT_EQ(error_box_text(258, 1), "Line:1\nInvalid handle\nContinue?");
}

TEST_F(run_time_errors, message_table_samples)
{
    struct row {
        std::uint32_t n;
        const char* text;
    };
    // 76 and 313 are each followed by a number without a text. 11 has none here either, although
    // its fatal box says Division by zero, so that box does not use this text.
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

TEST_F(run_time_errors, fatal_numbers)
{
    for (const std::int32_t n : {11, 256, 257, 259, 260, 261, 262, 263, 270, 271, 502, 518}) {
        EXPECT_TRUE(is_fatal_error(n)) << n;
    }
    // The critical run is 502 to 518, so 501 and 519 test the numbers just outside it; 258 is a
    // gap in the lower group.
    for (const std::int32_t n : {5, 6, 258, 264, 300, 313, 501, 519}) {
        EXPECT_FALSE(is_fatal_error(n)) << n;
    }
}

struct fatal_case {
    std::int32_t n;
    const char* box; // "[caption] text" as written to standard error
};

TEST_F(run_time_errors, fatal_numbers_show_their_box_and_end_with_status_zero)
{
    // box is a regular expression, hence the escaped brackets. From 502 on, the caption number is
    // n minus 500: 512 gives #12. 257 is #1 and 11 has no number.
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

// text as a regular expression that matches only itself.
std::string literally(const std::string& text)
{
    std::string pattern;
    for (const char c : text) {
        // Puts a backslash before each character that has a meaning in a pattern: a.b becomes
        // a\.b, which no longer matches axb.
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// The status a child ends with when its error was recorded, not shown.
constexpr int recorded_status = 3;

// A null caption selects the other check in the test: the number must be recorded without ending
// the process, and text is then unused.
struct fatal_box_case {
    std::int32_t n;
    const char* caption; // null: not fatal, recorded for the checkpoint
    const char* text;
};

// Every fatal number, and the neighbours that are not fatal: the box's
// caption, text and type, then status 0.
TEST_F(run_time_errors, every_fatal_number_shows_its_system_modal_ok_box)
{
    const fatal_box_case cases[] = {
        {256, "Critical Error", "Out of stack space"},
        {259, "Critical Error", "Cannot find dynamic library file"},
        {260, "Critical Error", "Sub/Function does not exist in dynamic library"},
        {261, "Critical Error", "Sub/Function does not exist in dynamic library"},
        {262, "Critical Error", "Function unavailable in NIMBA"},
        {263, "Critical Error", "Paths/Filename illegal in NIMBA"},
        {270, "Critical Error", "_GL command called outside of SUB _GL's scope"},
        {271, "Critical Error", "END/SYSTEM called within SUB _GL's scope"},
        {501, nullptr, nullptr},
        {503, "Critical Error #3", "Out of memory"},
        {504, "Critical Error #4", "Out of memory"},
        {505, "Critical Error #5", "Out of memory"},
        {506, "Critical Error #6", "Out of memory"},
        {507, "Critical Error #7", "Out of memory"},
        {508, "Critical Error #8", "Out of memory"},
        {509, "Critical Error #9", "Out of memory"},
        {510, "Critical Error #10", "Out of memory"},
        {511, "Critical Error #11", "Out of memory"},
        {512, "Critical Error #12", "Out of memory"},
        {513, "Critical Error #13", "Out of memory"},
        {514, "Critical Error #14", "Out of memory"},
        {515, "Critical Error #15", "Out of memory"},
        {516, "Critical Error #16", "Out of memory"},
        {517, "Critical Error #17", "Out of memory"},
        {518, "Critical Error #18", "Out of memory"},
        {519, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("error " + std::to_string(c.n));
        // The child ends with 3 when pending_error holds the number and with 4 when it does not; a
        // fatal box would give 0.
        if (c.caption == nullptr) {
            // In a child too: a fatal box would end this test program with
            // status 0, as if every test had passed.
            EXPECT_EXIT(
                {
                    raise_error(c.n);
                    const bool recorded = runtime_flags.pending_error.load() == static_cast<std::uint32_t>(c.n);
                    std::_Exit(recorded ? recorded_status : recorded_status + 1);
                },
                ::testing::ExitedWithCode(recorded_status), "");
            continue;
        }
        // The type is printed in hexadecimal, so 1000 here means 0x1000.
        const std::string box = "\\[" + literally(c.caption) + "\\] " + literally(c.text) + "\ntype 1000\n";
        EXPECT_EXIT(
            {
                // Writes the box type after the box that message_box writes.
                platform.message_box = [](const char*, const char*, std::uint32_t type) -> std::int32_t {
                    std::fprintf(stderr, "type %x\n", type);
                    return box_result_ok;
                };
                raise_error(c.n);
            },
            ::testing::ExitedWithCode(0), box);
    }
}

TEST_F(run_time_errors, critical_range_is_reported_at_the_checkpoint_and_ends)
{
    raise_error(300);
    EXPECT_EQ(runtime_flags.pending_error.load(), 300U) << "not fatal at once";
    EXPECT_EQ(error_box_text(300, 5), "Line:5\nMemory region out of range");
    EXPECT_EQ(error_box_caption(300), "Critical Error #300");
    // The error was raised outside this statement, yet it is pending in the child too, which runs
    // the test body again up to here.
    EXPECT_EXIT(
        {
            install_scripted_message_boxes();
            statement_checkpoint(5);
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #300\\] Line:5\nMemory region out of range\n");
}

TEST_F(run_time_errors, critical_box_has_only_an_ok_button)
{
    // A responder that records the box type in the exit status.
    EXPECT_EXIT(
        {
            platform.message_box = [](const char*, const char*, std::uint32_t type) -> std::int32_t {
                // Exits from within the box, so that the status carries the type: 0 for exactly
                // box_ok, 3 for anything else, such as an added system-modal flag.
                std::_Exit(type == box_ok ? 0 : 3);
            };
            raise_error(313);
            statement_checkpoint(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(run_time_errors, no_stops_the_program_thread)
{
    scripted_boxes.answers.push_back(box_result_no);
    raise_error(6);
    const auto returned = start_program_thread([] { statement_checkpoint(3); });
    ASSERT_TRUE(holds_within([] { return runtime_flags.exit_requested.load() != 0; }))
        << "No did not ask for the end of the program";
    // The exit sequence's stop request then parks it.
    request_stop();
    EXPECT_TRUE(is_parked(*returned));
}

} // namespace
