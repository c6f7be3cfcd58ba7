/*
 * Builds the start-up screen for a test and reads its pages back from the image table. A fixture's
 * set-up replaces the message boxes, resets the layers the test asked for and then builds the
 * screen; the readers look straight into the cell bytes of an image. The bytes behind test strings
 * sit in one shared deque, which each new screen empties, so strings from before a rebuild must
 * not be used after it.
 */
#include "tests/support/screen_fixture.h"

#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "runtime/screen/screen_reset.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/startup_screen.h"

#include <cstdio>
#include <deque>

namespace {

// Bytes the test strings borrow; kept until the next screen is built.
std::deque<std::string> test_string_bytes;

} // namespace

void build_test_screen()
{
    test_string_bytes.clear();
    build_startup_like_screen();
}

void reset_text_output_flags()
{
    reset_text_output();
}

std::vector<std::string> page_text(std::int32_t page_index)
{
    // Each cell is two bytes, character then attribute, with rows stored one after another. On a
    // page 80 wide, x 3 of y 1 has its character at (80 + 3) * 2 = 166.
    const image_record& r = image_at(page_index);
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < r.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < r.width; ++x) {
            row += static_cast<char>(r.pixels[(y * r.width + x) * 2]);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string page_row(std::int32_t page_index, std::int32_t row)
{
    // A row outside the page makes at() throw instead of reading past the rows.
    std::string text = page_text(page_index).at(static_cast<std::size_t>(row - 1));
    // For a row of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::uint8_t cell_character(std::int32_t page_index, std::int32_t column, std::int32_t row)
{
    const image_record& r = image_at(page_index);
    // Column 3 of row 2 on a page 80 wide is byte (80 + 3 - 1) * 2 = 164; its attribute is the
    // byte after. The position is not checked against the page.
    return r.pixels[((row - 1) * r.width + column - 1) * 2];
}

std::uint8_t cell_attribute(std::int32_t page_index, std::int32_t column, std::int32_t row)
{
    const image_record& r = image_at(page_index);
    return r.pixels[((row - 1) * r.width + column - 1) * 2 + 1];
}

std::string page_cell_dump(std::int32_t page_index)
{
    const image_record& r = image_at(page_index);
    const auto cell_at = [&r](std::int32_t x, std::int32_t y) { return r.pixels + (y * r.width + x) * 2; };
    std::string dump = "text\n";
    // Gathered in the same pass as the text but kept apart, because the codes come after the
    // attributes in the dump.
    std::string codes = "codes\n";
    char hex[40];
    for (std::int32_t y = 0; y < r.height; ++y) {
        dump += '|';
        for (std::int32_t x = 0; x < r.width; ++x) {
            const std::uint8_t c = cell_at(x, y)[0];
            const bool printable = c >= 0x20 && c < 0x7F;
            dump += printable ? static_cast<char>(c) : '.';
            if (!printable) {
                std::snprintf(hex, sizeof hex, "%d %d %02X\n", y + 1, x + 1, c);
                codes += hex;
            }
        }
        dump += "|\n";
    }
    dump += "attributes\n";
    for (std::int32_t y = 0; y < r.height; ++y) {
        for (std::int32_t x = 0; x < r.width; ++x) {
            std::snprintf(hex, sizeof hex, "%02X", cell_at(x, y)[1]);
            dump += hex;
        }
        dump += '\n';
    }
    return dump + codes;
}

rt_string* test_string(std::string_view text)
{
    // Adding at the end of a deque leaves the earlier elements where they are, so bytes lent to
    // earlier strings stay valid. A vector would move them when it grows.
    const std::string& bytes = test_string_bytes.emplace_back(text);
    return string_from_bytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void make_one_space_string()
{
    rt_string* space = string_new_lowmem(1, 0);
    space->data[0] = ' ';
    text_output.one_space_string = space;
}

void screen_test::SetUp()
{
    set_up_screen(reset_screen_layer);
}

void screen_test::set_up_screen(void (*reset_layers)())
{
    install_scripted_message_boxes();
    reset_layers();
    build_test_screen();
}

std::int32_t screen_test::destination()
{
    return images.destination_page;
}
