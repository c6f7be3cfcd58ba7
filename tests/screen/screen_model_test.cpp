// Golden screens: whole 80 x 25 pages after a few scenes, against the models
// in tests/screen/model.
//
// With AGE_SCREEN_MODEL_OUT set to a directory, the scenes write their
// dumps there instead of comparing (tools/screen_model_update.py does this).
// A mismatch leaves the actual dump beside the test's working directory for
// tools/screen_model_diff.py.
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "tests/support/screen_fixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#ifndef AGE_SCREEN_MODEL_DIR
#error AGE_SCREEN_MODEL_DIR names the folder of the models
#endif

namespace {

void print(const std::string& text, std::int32_t newline)
{
    print_string(test_string(text), newline);
}

// An output statement of the program: fit, print, end the line.
void output_statement(const std::string& text)
{
    fit_line(test_string(text));
    print(text, 0);
    print("", 1);
}

void prompt_scene()
{
    output_statement("Ird be hogy melyik evben szulettel?!:");
    print("? ", 0);
    print("1", 0);
    print("9", 0);
    print("9", 0);
    print("0", 0);
    print("", 1);
    output_statement("Ird be hogy melyik evet irjuk iden?!:");
    print("? ", 0);
}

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

struct scene {
    const char* name;
    void (*play)();
};

constexpr scene scenes[] = {
    {"prompt", prompt_scene},
    {"wrap", wrap_scene},
    {"scroll", scroll_scene},
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line where two dumps differ, 1-based; 0 when they are equal.
std::size_t first_differing_line(const std::string& a, const std::string& b, std::string& line_a, std::string& line_b)
{
    std::istringstream in_a(a);
    std::istringstream in_b(b);
    for (std::size_t n = 1;; ++n) {
        const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
        const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
        if (!more_a && !more_b) {
            return 0;
        }
        if (more_a != more_b || line_a != line_b) {
            return n;
        }
    }
}

using screen_model_test = screen_test;

TEST_F(screen_model_test, scenes_match_their_golden_screens)
{
    const char* out = std::getenv("AGE_SCREEN_MODEL_OUT");
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.name);
        build_test_screen();
        s.play();
        const std::string dump = page_cell_dump(2);
        const std::string file = std::string(s.name) + ".txt";
        if (out != nullptr) {
            std::ofstream(std::string(out) + "/" + file, std::ios::binary) << dump;
            continue;
        }
        const std::string model_path = std::string(AGE_SCREEN_MODEL_DIR) + "/" + file;
        const std::string model = read_file(model_path);
        ASSERT_FALSE(model.empty()) << "no model " << model_path;
        std::string model_line;
        std::string actual_line;
        const std::size_t line = first_differing_line(model, dump, model_line, actual_line);
        if (line != 0) {
            const std::string actual_path = std::string(s.name) + ".actual.txt";
            std::ofstream(actual_path, std::ios::binary) << dump;
            ADD_FAILURE() << "line " << line << " differs\n model:  " << model_line << "\n actual: " << actual_line
                          << "\ncells: tools/screen_model_diff.py " << model_path << " " << actual_path;
        }
    }
}

} // namespace
