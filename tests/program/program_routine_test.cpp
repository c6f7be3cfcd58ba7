// The program's statements on the start-up screen, with the answers typed
// into the keyboard buffer before each input statement reads them.
#include "program/memory_lock.h"
#include "program/program_reset.h"
#include "program/program_routine.h"
#include "program/program_texts.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/startup.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_input.h"
#include "runtime/screen/images.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/variable_pool.h"
#include "tests/input/key_driver.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/scripted_message_boxes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// SetUp has already run program_entry(), so each test begins with the scope record and both
// variables in place and can run statements one at a time on its own thread.
class program_statements : public screen_test {
  protected:
    void SetUp() override
    {
        set_up_screen(reset_program_layer);
        startup.line_end_string = string_new_lowmem(0, 0);
        line_editor.key_wait_ms = 0;
        program_entry();
    }

    // Runs statements first to last; before each input statement, types its
    // answer.
    void run_statements(std::int32_t first, std::int32_t last, const std::string& birth, const std::string& now)
    {
        // Statements 3 and 5 read input. Nothing else types while they run, so the answer and its
        // closing return have to be in the buffer beforehand.
        for (std::int32_t n = first; n <= last; ++n) {
            if (n == 3) {
                type_keys(birth + "\r");
            }
            if (n == 5) {
                type_keys(now + "\r");
            }
            run_program_statement(n);
        }
    }

    static std::string row(std::int32_t r) { return page_row(destination(), r); }
};

TEST_F(program_statements, two_years_print_the_age_with_its_sign_space_and_a_trailing_space)
{
    run_statements(1, 7, "1990", "2014");
    EXPECT_EQ(row(1), banner);
    EXPECT_EQ(row(2), first_question);
    EXPECT_EQ(row(3), "? 1990");
    EXPECT_EQ(row(4), second_question);
    EXPECT_EQ(row(5), "? 2014");
    EXPECT_EQ(row(6), your_age_is);
    EXPECT_EQ(row(7), " 24");
    // 2014 - 1990 prints as a sign space and two digits in columns 1 to 3, so the appended space
    // is in column 4. It is checked by cell because the row text above shows no trailing space.
    EXPECT_EQ(cell_character(destination(), 4, 7), ' ') << "the space the statement appends";
    EXPECT_EQ(*program.birth_year, 1990.0F);
    EXPECT_EQ(*program.current_year, 2014.0F);
    // The output statement ended its line, which puts the cursor at the start of the next row.
    EXPECT_EQ(destination_record().cursor_row, 8);
    EXPECT_EQ(destination_record().cursor_column, 1);
    EXPECT_EQ(temp_level(), program.level) << "every statement released its temporaries";
}

TEST_F(program_statements, an_earlier_current_year_gives_a_negative_age)
{
    run_statements(1, 7, "2014", "1990");
    // The minus sign takes the column that the space has in front of a positive number.
    EXPECT_EQ(row(7), "-24");
}

TEST_F(program_statements, entry_takes_the_scope_record_and_two_zeroed_variables)
{
    ASSERT_NE(program.routine_lock, nullptr);
    EXPECT_EQ(program.routine_lock->kind, memory_lock_kind_scope);
    // The first identifier after a reset, so entry took its record before any other was taken.
    EXPECT_EQ(program.routine_lock->id, 1073741824U);
    ASSERT_NE(program.birth_year, nullptr);
    ASSERT_NE(program.current_year, nullptr);
    EXPECT_EQ(*program.birth_year, 0.0F);
    EXPECT_EQ(*program.current_year, 0.0F);
    EXPECT_EQ(program.fpu_configured, 1);
    // A second entry repeats only what it must: the same record and storage.
    memory_lock* lock = program.routine_lock;
    float* birth = program.birth_year;
    program_entry();
    EXPECT_EQ(program.routine_lock, lock);
    EXPECT_EQ(program.birth_year, birth);
}

TEST_F(program_statements, an_error_before_statement_three_is_reported_with_three)
{
    // Neither statement reads input, so the empty answers are never typed.
    run_statements(1, 2, "", "");
    raise_error(13);
    // Typed before the statement runs, since it goes on to read its input in the same call once
    // the error box is answered.
    type_keys("1990\r");
    run_program_statement(3);
    EXPECT_EQ(program.line_value, 3.0);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].text, "Line:3\nType mismatch\nContinue?");
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #13");
    EXPECT_EQ(row(3), "? 1990") << "after Yes the statement runs";
}

TEST_F(program_statements, statement_seven_reports_with_seven_while_the_line_value_stays_six)
{
    run_statements(1, 6, "1990", "2014");
    raise_error(6);
    run_program_statement(7);
    // The box below says 7 while this value is still 6, so the reported line cannot come from
    // line_value here. Statement 3 above, in contrast, sets it to its own number.
    EXPECT_EQ(program.line_value, 6.0);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].text, "Line:7\nOverflow\nContinue?");
    EXPECT_EQ(row(7), "") << "the failed output statement printed nothing";
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U) << "Yes cleared the error";
    // The failed statement also has to release its temporaries, or the level would stay raised.
    EXPECT_EQ(temp_level(), program.level);
}

TEST_F(program_statements, output_with_an_error_pending_prints_nothing_and_keeps_no_string)
{
    run_program_statement(1);
    // Both counts are taken after statement 1, so a difference later can come only from statement
    // 2.
    const std::int32_t level = temp_level();
    const std::int32_t live_strings = string_system.string_pool_list.count;
    // Pending, with no checkpoint asked for before the statement.
    runtime_flags.pending_error.store(6);
    run_program_statement(2);
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(temp_level(), level);
    // The statement skips its output but still has to free the string it built for it.
    EXPECT_EQ(string_system.string_pool_list.count, live_strings) << "the working string was kept";
}

} // namespace
