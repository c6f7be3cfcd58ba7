// The start-up screen for tests, and drivers that read pages back.
//
// screen_test builds screen mode 0 exactly as start-up does (80 x 25, 8 pages,
// page 0 at image index 2 shown) with no threads running, so no frame hold is
// ever waited for.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

struct rt_string;

// The parts of start-up that build the screen, on fresh tables: font metrics, the
// reserved slots 0 and 1, zeroed conventional memory with its string space,
// palettes and glyph tables, then the default mode-0 screen.
void build_test_screen();

// Text output flags back to their start values.
void reset_text_output_flags();

// The characters of an image's cells, one string of width bytes per row.
std::vector<std::string> page_text(std::int32_t page_index);
// Row 1-based of page_text, with trailing spaces removed.
std::string page_row(std::int32_t page_index, std::int32_t row);
// Character and attribute of the cell at 1-based column and row.
std::uint8_t cell_character(std::int32_t page_index, std::int32_t column, std::int32_t row);
std::uint8_t cell_attribute(std::int32_t page_index, std::int32_t column, std::int32_t row);

// A cell dump of a text page, exact and readable: "text" and one line per
// row between bars (bytes outside 0x20-0x7E shown as '.'), "attributes" and
// one line of hex byte pairs per row, then "codes" and a line "row column
// hex" for every cell whose character was shown as '.'. The golden-screen
// models in tests/screen/model are files of this form.
std::string page_cell_dump(std::int32_t page_index);

// A temporary string over a copy of text that lives until the next
// build_test_screen.
rt_string* test_string(std::string_view text);

// The one-space string that print_zone uses, as start-up makes it.
void make_one_space_string();

class screen_test : public ::testing::Test {
  protected:
    void SetUp() override;
    // Resets the layers a test uses (reset_screen_layer, or the reset of a
    // layer above) and builds the start-up screen on them.
    static void set_up_screen(void (*reset_layers)());
    // Index of the destination page.
    static std::int32_t destination();
};
