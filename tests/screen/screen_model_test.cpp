// Golden screens of text output: whole 80 x 25 pages after a wrap and a
// scroll, against their models in tests/screen/model (the program's own
// pages are program_screens_test's).
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/screen_models.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// With newline 0 the cursor stays behind the text, so the next call continues the same line; 1
// ends the line.
void print(const std::string& text, std::int32_t newline)
{
    print_string(test_string(text), newline);
}

// An output statement of the program: fit, print, end the line.
void output_statement(const std::string& text)
{
    // Has to run before the text is printed: it moves to a new line when the text would not fit in
    // the rest of this one.
    fit_line(test_string(text));
    print(text, 0);
    // Ending the line in a call of its own matters for text that fills the row: the break deferred
    // at column 80 and this one make a single break, not two.
    print("", 1);
}

// The 100 digits fill row 1 and 20 columns of row 2. The 80 signs fill row 3 and defer their
// break, which puts "deferred" on row 4. After 75 dashes on row 5 only 5 columns are left, so the
// 8 characters of "fits not" move to row 6.
void wrap_scene()
{
    std::string digits;
    for (std::int32_t i = 0; i < 100; ++i) {
        digits += static_cast<char>('0' + i % 10);
    }
    print(digits, 0);
    print("", 1);
    print(std::string(80, '='), 0);
    print("deferred", 1);
    print(std::string(75, '-'), 0);
    output_statement("fits not");
    print("tab\tstop\tand\x1b glyph", 1);
}

void scroll_scene()
{
    for (std::int32_t line = 1; line <= 30; ++line) {
        if (line == 27) {
            destination_record().foreground = 14;
            destination_record().background = 1;
        }
        output_statement("line " + std::to_string(line));
        destination_record().foreground = 7;
        destination_record().background = 0;
    }
    set_view_print(25, 25, 3);
    print("", 1);
    print("the bottom row, outside the view", 0);
}

// The name is used for the failure trace and also as the file name of the model, as in prompt.txt.
struct scene {
    const char* name;
    void (*play)();
};

constexpr scene scenes[] = {
    {"wrap", wrap_scene},
    {"scroll", scroll_scene},
};

using screen_model_test = screen_test;

TEST_F(screen_model_test, scenes_match_their_golden_screens)
{
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.name);
        build_test_screen();
        s.play();
        EXPECT_TRUE(matches_screen_model(s.name, page_cell_dump(2)));
    }
}

} // namespace
