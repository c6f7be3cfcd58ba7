/*
 * Runs the frame producer directly, one pass at a time, and checks the pixels it leaves in its
 * frame slots. A typical test stores characters in the visible page, sets the frame counter that
 * fixes the blink phase, calls produce_frame, and compares cells of the newest slot with cells
 * rendered separately. To tell a redrawn cell from one copied out of the previous frame, tests
 * plant a marker pixel in the slots between two runs and look whether it survives. Page, slots,
 * counters, hold and refresh states are globals, so loops whose rows need a fresh screen call
 * SetUp again for each row.
 */
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/shared_memory.h"
#include "runtime/display/display_reset.h"
#include "runtime/display/frame_producer.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "tests/display/frame_checks.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/scripted_message_boxes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Must differ from whatever colour a redraw could put at the marked pixel, or a redrawn cell would
// pass for a copied one. Its alpha byte is 0x12, while the colours named in these tests have alpha
// 0xFF or 0.
constexpr std::uint32_t marker = 0x12345678U;

// The helpers use two ways of counting: put and expect_cell take 0-based cells, show_cursor takes
// the 1-based position the image record keeps.
class frame_producer_test : public screen_test {
  protected:
    // Also called from inside test loops: it brings back a screen in font 16 and frame serials
    // that start again from 1.
    void SetUp() override { set_up_screen(reset_display_layer); }

    // Looked up at each call because set_screen_mode can make another image the visible page; a
    // reference kept across such a call may name the old one.
    static image_record& page() { return image_at(images.visible_page.load()); }
    // Reads the palette at the moment of the call, so an expected cell has to be built after any
    // palette change it should reflect.
    static std::uint32_t colour(std::uint32_t index) { return page().palette[index]; }

    // Cell (column, row), 0-based, of the visible page.
    static void put(std::int32_t column, std::int32_t row, std::uint8_t code, std::uint8_t attribute)
    {
        // A cell is two bytes, code then attribute: on an 80-column page cell (5, 3) starts at
        // byte (3 * 80 + 5) * 2 = 490. Nothing checks the range, and nothing is announced to the
        // producer; a test that depends on the announcement calls note_page_written itself.
        image_record& p = page();
        shared_store_cell(p.pixels + (row * p.width + column) * 2, code, attribute);
    }

    // The cursor at 1-based (column, row), visible, with the page's shape.
    static void show_cursor(std::int32_t column, std::int32_t row)
    {
        // Stored as given, so show_cursor(3, 2) marks the cell that put addresses as (2, 1).
        image_record& p = page();
        p.cursor_column = static_cast<std::int16_t>(column);
        p.cursor_row = static_cast<std::int16_t>(row);
        p.cursor_visible = 1;
    }

    static void expect_cell(std::int32_t column, std::int32_t row, const std::vector<std::uint32_t>& expected)
    {
        // The page's present font decides where the cell lies in the frame, so the newest frame
        // must have been drawn since the last font change.
        const std::int32_t font = page().font;
        const auto actual = frame_cell(newest_frame(), font, column, row);
        EXPECT_EQ(actual, expected) << "cell " << column << "," << row << "\n"
                                    << cell_difference(actual, expected, font_width(font));
    }

    // A cell without the cursor, drawn as the attribute says in blink phase 0.
    static std::vector<std::uint32_t> plain_cell(std::uint8_t code, std::uint8_t attribute)
    {
        // Bits 0-3 name the foreground and bits 4-6 the background; bit 7 is the blink flag and is
        // masked away. 0x4E is colour 14 on colour 4.
        return rendered_glyph(page().font, code, colour(attribute & 15U), colour((attribute >> 4) & 7U));
    }

    static std::int32_t slots_in(slot_state state)
    {
        std::int32_t count = 0;
        for (const auto& slot : frame_producer.slots) {
            count += slot.state == state ? 1 : 0;
        }
        return count;
    }
};

TEST_F(frame_producer_test, first_run_draws_every_cell_and_publishes_serial_one)
{
    auto& fp = frame_producer;
    // No cell has column or row -1, so before the first run there is no old cursor cell to
    // restore.
    EXPECT_EQ(fp.previous_cursor_column, -1);
    EXPECT_EQ(fp.previous_cursor_row, -1);
    print_string(test_string("HELLO, frame"), 1);
    // A control code in the middle and a solid block in the bottom right corner: both have glyphs
    // to draw, and the second shows that drawing reaches column 79 and row 24.
    put(40, 12, 1, 0x1F);
    put(79, 24, 219, 0x4E);
    page().cursor_column = 7;
    page().cursor_row = 3;

    produce_frame();

    EXPECT_EQ(fp.latest_frame_serial.load(), 1);
    EXPECT_EQ(fp.previous_frame_valid, 1);
    EXPECT_EQ(fp.frame_done.load(), 1);
    const frame_slot& frame = newest_frame();
    EXPECT_EQ(frame.serial, 1);
    EXPECT_EQ(frame.state, slot_ready);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);
    const image_record& p = page();
    // Compares 2000 cells; ASSERT ends the test at the first wrong one instead of reporting each.
    for (std::int32_t row = 0; row < 25; ++row) {
        for (std::int32_t column = 0; column < 80; ++column) {
            const std::uint8_t* cell = p.pixels + (row * 80 + column) * 2;
            ASSERT_EQ(frame_cell(frame, 16, column, row), plain_cell(cell[0], cell[1]))
                << "cell " << column << "," << row;
        }
    }
    // The 1-based position 7, 3 becomes 6, 2. It is remembered even though the loop above found
    // that cell drawn without a cursor.
    EXPECT_EQ(fp.previous_cursor_column, 6);
    EXPECT_EQ(fp.previous_cursor_row, 2);
}

// A serial is used up by each run, whether or not it yields a new picture. After an unchanged run
// the latest serial therefore names no slot, and the newest slot keeps the older serial.
TEST_F(frame_producer_test, unchanged_run_releases_its_slot_but_advances_the_latest_serial)
{
    auto& fp = frame_producer;
    produce_frame();
    produce_frame();
    EXPECT_EQ(fp.latest_frame_serial.load(), 2);
    EXPECT_EQ(slots_in(slot_ready), 1);
    // One ready and two free make up the three slots: the slot the second run took has been given
    // back.
    EXPECT_EQ(slots_in(slot_free), 2);
    EXPECT_EQ(newest_frame().serial, 1);
    produce_frame();
    EXPECT_EQ(fp.latest_frame_serial.load(), 3);
    EXPECT_EQ(fp.next_frame_serial, 4);
}

// The blink rule as the producer and the pacing thread's sleep over idle
// passes both read it: the phase a frame step draws, and whether it is a
// new one. The counter wraps after about two years of frame steps; the
// phases go on alternating across the wrap.
TEST(blink_rule, phase_and_phase_change_of_every_kind_of_counter)
{
    // The phase is bit 3 of the counter and changes where the low three bits are zero: 8 is binary
    // 1000, so phase 1 and new. Negative counters follow the same bits in two's complement: -8
    // ends in 1000, so it is phase 1 and new as well. The largest value ends in 1111 (phase 1) and
    // the smallest in 0000 (phase 0), which keeps the alternation across the wrap.
    struct row {
        std::int32_t counter;
        std::int32_t phase;
        bool changes;
    };
    // clang-format off
    const row rows[] = {
        {0, 0, true},
        {1, 0, false},
        {7, 0, false},
        {8, 1, true},
        {9, 1, false},
        {15, 1, false},
        {16, 0, true},
        {24, 1, true},
        {std::numeric_limits<std::int32_t>::max(), 1, false},
        {std::numeric_limits<std::int32_t>::min(), 0, true},
        {-8, 1, true},
        {-1, 1, false},
    };
    // clang-format on
    for (const auto& r : rows) {
        SCOPED_TRACE("frame_counter " + std::to_string(r.counter));
        EXPECT_EQ(blink_phase_of(r.counter), r.phase);
        EXPECT_EQ(blink_phase_changes_at(r.counter), r.changes);
    }
}

TEST_F(frame_producer_test, blink_attribute_follows_bit_3_of_the_frame_counter)
{
    // The two attributes differ only in bit 7: both are colour 7 on 0, but only 0x87 blinks.
    put(5, 3, 'A', 0x87);
    put(10, 3, 'B', 0x07);
    const auto shown = rendered_glyph(16, 'A', colour(7), colour(0));
    // Hiding means drawing the glyph in its own background colour, so the expected cell is plain
    // background.
    const auto hidden = rendered_glyph(16, 'A', colour(0), colour(0));
    struct row {
        std::int32_t counter;
        bool glyph_shown;
    };
    // clang-format off
    const row rows[] = {
        {0, true},
        {7, true},
        {8, false},
        {15, false},
        {16, true},
        {24, false},
    };
    // clang-format on
    for (const auto& r : rows) {
        // Planted anew before each run, since an earlier run may have taken a slot and overwritten
        // the marker.
        mark_cell_in_all_slots(16, 10, 3, marker);
        frame_producer.frame_counter.store(r.counter);
        produce_frame();
        SCOPED_TRACE("frame_counter " + std::to_string(r.counter));
        expect_cell(5, 3, r.glyph_shown ? shown : hidden);
        // The run at counter 0 is the first, with no previous frame to copy from; it draws the
        // whole page and wipes the marker.
        if (r.counter != 0) {
            // Away from the cursor and not blinking: never redrawn for a phase.
            EXPECT_TRUE(cell_has_marker(newest_frame(), 16, 10, 3, marker));
        }
    }
}

// The result is a first row and a count, not a first and a last row. Where the count is 0 the
// first row in the table means nothing.
struct cursor_case {
    std::uint8_t start;
    std::uint8_t stop;
    std::int32_t height;
    cursor_rows rows;
};

// Worked cases: start 6, stop 2 in a 14-row cell gives {2, 12}, that is rows 2 to 13. Start 20,
// stop 15 gives row 15 alone in a 16-row cell, but nothing in an 8-row cell, which has no row 15.
TEST(cursor_shape, start_and_stop_select_pixel_rows)
{
    const cursor_case cases[] = {
        // no cursor
        {5, 0, 8, {0, 0}},
        {5, 0, 16, {0, 0}},
        // top row only
        {0, 0, 8, {0, 1}},
        {0, 0, 16, {0, 1}},
        // stop above start: from stop to the last row
        {6, 2, 8, {2, 6}},
        {6, 2, 14, {2, 12}},
        {6, 2, 16, {2, 14}},
        {20, 15, 8, {0, 0}},
        {20, 15, 16, {15, 1}},
        // one row at a low start
        {2, 2, 8, {2, 1}},
        {3, 3, 16, {3, 1}},
        // one row at the bottom: row 14 in a 16-row cell, never 15
        {4, 4, 8, {7, 1}},
        {4, 4, 14, {13, 1}},
        {4, 4, 16, {14, 1}},
        {9, 9, 16, {14, 1}},
        // two and three bottom rows
        {3, 4, 8, {6, 2}},
        {3, 4, 14, {12, 2}},
        {3, 4, 16, {13, 2}},
        {3, 5, 8, {5, 3}},
        {6, 8, 16, {12, 3}},
        // half the cell, up from its very last row
        {3, 7, 8, {4, 4}},
        {3, 7, 14, {7, 7}},
        {3, 7, 16, {8, 8}},
        // from a top start
        {0, 3, 16, {0, 4}},
        {1, 2, 8, {1, 2}},
        {1, 7, 8, {1, 7}},
        {0, 20, 16, {0, 16}},
        // start 2
        {2, 3, 16, {2, 2}},
        {2, 4, 8, {5, 3}},
        {2, 4, 16, {12, 3}},
        {2, 9, 14, {2, 12}},
        {2, 5, 8, {2, 6}},
    };
    for (const auto& c : cases) {
        // Start and stop are bytes; the int{} in the messages makes them print as numbers instead
        // of characters.
        const cursor_rows rows = cursor_shape(c.start, c.stop, c.height);
        EXPECT_EQ(rows.row_count, c.rows.row_count)
            << "start " << int{c.start} << " stop " << int{c.stop} << " height " << c.height;
        // Without rows to draw, the first row is not part of the contract and is left unchecked.
        if (c.rows.row_count != 0) {
            EXPECT_EQ(rows.first_row, c.rows.first_row)
                << "start " << int{c.start} << " stop " << int{c.stop} << " height " << c.height;
        }
    }
}

TEST_F(frame_producer_test, default_cursor_is_one_bottom_row_in_the_cell_foreground_while_the_phase_is_1)
{
    struct row {
        std::int32_t font;
        std::int32_t cursor_row;
    };
    // The cursor sits on the last row of 8-row and 14-row cells, but on row 14, the last but one,
    // of a 16-row cell.
    for (const row r : {row{8, 7}, row{14, 13}, row{16, 14}}) {
        SCOPED_TRACE("font " + std::to_string(r.font));
        SetUp();
        // SetUp already leaves the page in font 16, so only the other fonts are set.
        if (r.font != 16) {
            set_font(r.font, 0, 0);
        }
        put(2, 1, 'x', 0x1E);
        show_cursor(3, 2);
        // Counter 8 is phase 1, when the cursor shows; 16 below is phase 0, when the same cell
        // must come back without it although the page has not changed.
        frame_producer.frame_counter.store(8);
        produce_frame();
        expect_cell(2, 1, rendered_glyph_with_cursor(r.font, 'x', colour(14), colour(1), r.cursor_row, 1, colour(14)));
        frame_producer.frame_counter.store(16);
        produce_frame();
        expect_cell(2, 1, rendered_glyph(r.font, 'x', colour(14), colour(1)));
    }
}

TEST_F(frame_producer_test, blinking_cell_keeps_its_foreground_cursor)
{
    // 0x97 is the blink flag, background 1 and foreground 7. In phase 1 the glyph takes colour 1
    // and vanishes, so only cursor row 14 is left in colour 7. Taking the cursor's colour from the
    // hidden glyph would make it vanish too.
    put(0, 0, 'Q', 0x97);
    show_cursor(1, 1);
    frame_producer.frame_counter.store(8);
    produce_frame();
    // The glyph is hidden by the blink, the cursor is not.
    expect_cell(0, 0, rendered_glyph_with_cursor(16, 'Q', colour(1), colour(1), 14, 1, colour(7)));
}

TEST_F(frame_producer_test, moving_the_cursor_redraws_the_old_and_the_new_cell)
{
    put(9, 4, 'o', 0x07);
    put(20, 4, 'n', 0x07);
    show_cursor(10, 5);
    frame_producer.frame_counter.store(8);
    produce_frame();
    expect_cell(9, 4, rendered_glyph_with_cursor(16, 'o', colour(7), colour(0), 14, 1, colour(7)));
    // Markers in the old and the new cursor cell would spoil the comparisons below if either were
    // merely copied; the one at (30, 10) must survive, which shows that the rest was not redrawn.
    mark_cell_in_all_slots(16, 9, 4, marker);
    mark_cell_in_all_slots(16, 20, 4, marker);
    mark_cell_in_all_slots(16, 30, 10, marker);

    // No character or attribute changes here and the counter stays at 8, so the run can find the
    // two cells only through the cursor's position now and in the previous frame.
    page().cursor_column = 21;
    produce_frame();

    EXPECT_EQ(frame_producer.latest_frame_serial.load(), 2);
    expect_cell(9, 4, rendered_glyph(16, 'o', colour(7), colour(0)));
    expect_cell(20, 4, rendered_glyph_with_cursor(16, 'n', colour(7), colour(0), 14, 1, colour(7)));
    EXPECT_TRUE(cell_has_marker(newest_frame(), 16, 30, 10, marker));
}

TEST_F(frame_producer_test, one_changed_cell_is_the_only_cell_redrawn)
{
    produce_frame();
    mark_cell_in_all_slots(16, 0, 0, marker);
    // The diagonal neighbour of the changed cell (5, 5): it loses its marker if the redraw reaches
    // a column and a row too far.
    mark_cell_in_all_slots(16, 6, 6, marker);
    put(5, 5, 'Z', 0x0A);
    produce_frame();
    expect_cell(5, 5, plain_cell('Z', 0x0A));
    EXPECT_TRUE(cell_has_marker(newest_frame(), 16, 0, 0, marker));
    EXPECT_TRUE(cell_has_marker(newest_frame(), 16, 6, 6, marker));
}

// A display that skipped a frame uploads, over the frame it has, the rows
// that every later frame drew: the picture it then shows is the newest
// frame, pixel for pixel.
TEST_F(frame_producer_test, the_rows_changed_over_a_skipped_frame_bring_an_old_frame_up_to_the_newest)
{
    print_string(test_string("first frame"), 1);
    produce_frame();
    const std::int64_t uploaded_serial = frame_producer.latest_frame_serial.load();
    const frame_slot& uploaded = newest_frame();
    // Copied out at once because slots are reused: a later run may draw over the one that uploaded
    // refers to.
    std::vector<std::uint32_t> picture(uploaded.pixels, uploaded.pixels + 640 * 400);
    put(30, 6, 'L', 0x1E); // pixel rows 96-111
    produce_frame();
    put(50, 1, 'H', 0x4F); // pixel rows 16-31
    produce_frame();
    const frame_slot& newest = newest_frame();
    std::int32_t first_row = -1;
    std::int32_t row_count = -1;
    // The answer is a single band of pixel rows covering both changes: from 16 up to and including
    // 111, which is 96 rows. The unchanged rows 32 to 95 between them are part of it.
    ASSERT_TRUE(rows_changed_between(uploaded_serial, newest.serial, &first_row, &row_count));
    EXPECT_EQ(first_row, 16);
    EXPECT_EQ(row_count, 96);
    // The band goes straight into pointer arithmetic below, so a band outside the 400 rows has to
    // stop the test before the copy.
    ASSERT_GE(first_row, 0);
    ASSERT_LE(first_row + row_count, 400);
    // Only the band is taken from the newest frame; the other rows stay as first copied, so a band
    // that is too small shows up as a wrong row below.
    std::copy(newest.pixels + first_row * 640, newest.pixels + (first_row + row_count) * 640,
              picture.begin() + first_row * 640);
    // Compared row by row, so that a failure names the first wrong pixel row instead of printing
    // 256000 pixels.
    for (std::int32_t y = 0; y < 400; ++y) {
        const auto row_start = static_cast<std::ptrdiff_t>(y) * 640;
        ASSERT_TRUE(
            std::equal(picture.begin() + row_start, picture.begin() + row_start + 640, newest.pixels + row_start))
            << "pixel row " << y << " is not the newest frame's";
    }
}

TEST_F(frame_producer_test, a_palette_change_redraws_every_cell)
{
    print_string(test_string("colours"), 0);
    produce_frame();
    // One cell in each text row, on a slant from column 0 to column 72, so that a redraw limited
    // to some rows or columns would leave a marker behind.
    for (std::int32_t i = 0; i < 25; ++i) {
        mark_cell_in_all_slots(16, i * 3, i, marker);
    }
    // The page's bytes stay as they were. The palette alone must count as a change, even for blank
    // cells, which show no foreground pixel.
    page().palette[7] = 0xFF123456U;
    produce_frame();
    for (std::int32_t i = 0; i < 25; ++i) {
        EXPECT_FALSE(cell_has_marker(newest_frame(), 16, i * 3, i, marker)) << "cell " << i * 3 << "," << i;
    }
    expect_cell(0, 0, rendered_glyph(16, 'c', 0xFF123456U, colour(0)));
}

TEST_F(frame_producer_test, font_9_doubles_every_glyph_pixel)
{
    set_font(9, 0, 0);
    put(0, 0, 'A', 0x07);
    put(79, 24, 'g', 0x0F);
    produce_frame();
    const frame_slot& frame = newest_frame();
    // Cells are 16 x 8 pixels here: 80 * 16 = 1280 and 25 * 8 = 200.
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 200);
    expect_cell(0, 0, rendered_glyph(9, 'A', colour(7), colour(0)));
    expect_cell(79, 24, rendered_glyph(9, 'g', colour(15), colour(0)));
    const auto cell = frame_cell(frame, 9, 0, 0);
    // Checks the doubling without relying on rendered_glyph. A cell row is 16 pixels, an even
    // number, so no pair straddles two rows.
    for (std::size_t i = 0; i < cell.size(); i += 2) {
        EXPECT_EQ(cell[i], cell[i + 1]) << "pixel " << i;
    }
}

// A cell of glyph rows written as bytes (leftmost pixel in the top bit), each
// bit cell_width / 8 pixels wide: the picture as a person reads it, not taken
// from the font tables.
std::vector<std::uint32_t> cell_of_rows(const std::vector<std::uint8_t>& rows, std::int32_t cell_width,
                                        std::uint32_t fg, std::uint32_t bg)
{
    std::vector<std::uint32_t> cell;
    // A 16-pixel cell gives repeat 2, so pixels 2 and 3 both test bit 0x40. The width must be a
    // multiple of 8 and not 0: below 8, repeat would be 0 and the division undefined.
    const std::int32_t repeat = cell_width / 8;
    for (const std::uint8_t bits : rows) {
        for (std::int32_t x = 0; x < cell_width; ++x) {
            cell.push_back((bits & (0x80U >> (x / repeat))) != 0 ? fg : bg);
        }
    }
    return cell;
}

// rows has one byte for each pixel row of the cell, so its length is frame_height / 25: 8, 14 or
// 16.
struct font_frame_case {
    std::int32_t font;
    std::int32_t frame_width;
    std::int32_t frame_height;
    std::uint8_t code;
    std::vector<std::uint8_t> rows; // of the cell, from the top
};

// The 80 x 25 page in every built-in font: the frame's size, and a telling
// glyph in the last cell. The 14-row fonts are rows 1 to 14 of the 16-row
// glyphs.
TEST_F(frame_producer_test, every_built_in_font_makes_its_frame_size_and_glyph_rows)
{
    const std::vector<std::uint8_t> a_8 = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    const std::vector<std::uint8_t> a_14 = {0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0};
    const std::vector<std::uint8_t> a_16 = {0,    0,    0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                            0xC6, 0xC6, 0xC6, 0xC6, 0,    0,    0,    0};
    // The underscore shows which rows a 14-row font keeps: its bar is row 13 of the 16-row glyph
    // and must appear as row 12 once the top row is dropped.
    const std::vector<std::uint8_t> underscore_14 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0};
    const std::vector<std::uint8_t> underscore_16 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0};
    const font_frame_case cases[] = {
        {8, 640, 200, 'A', a_8},
        {8, 640, 200, 219, std::vector<std::uint8_t>(8, 0xFF)},
        {9, 1280, 200, 'A', a_8},
        {14, 640, 350, '_', underscore_14},
        {14, 640, 350, 219, std::vector<std::uint8_t>(14, 0xFF)},
        {14, 640, 350, 'A', a_14},
        {15, 1280, 350, '_', underscore_14},
        {15, 1280, 350, 219, std::vector<std::uint8_t>(14, 0xFF)},
        {15, 1280, 350, 'A', a_14},
        {16, 640, 400, '_', underscore_16},
        {17, 1280, 400, 'A', a_16},
        {17, 1280, 400, 219, std::vector<std::uint8_t>(16, 0xFF)},
        {17, 1280, 400, '_', underscore_16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("font " + std::to_string(c.font) + " code " + std::to_string(c.code));
        SetUp();
        if (c.font != 16) {
            set_font(c.font, 0, 0);
        }
        // The last cell is right only if cell width, cell height and row length all are; an error
        // in any of them would be largest here.
        put(79, 24, c.code, 0x1E);
        produce_frame();
        const frame_slot& frame = newest_frame();
        EXPECT_EQ(frame.width, c.frame_width);
        EXPECT_EQ(frame.height, c.frame_height);
        // With another frame size the cell would be looked up in the wrong place, so the pixels
        // are skipped and the loop goes on to the next font.
        if (frame.width != c.frame_width || frame.height != c.frame_height) {
            continue;
        }
        expect_cell(79, 24, cell_of_rows(c.rows, c.frame_width / 80, colour(14), colour(1)));
    }
}

TEST_F(frame_producer_test, pending_newline_2_shows_the_cursor_at_the_start_of_the_next_row)
{
    // column and row are the 1-based cursor position, cell_column and cell_row the 0-based cell
    // where it must appear. Only the value 2 moves it: 80, 5 goes to cell 0, 5, the start of the
    // sixth row, while the values 0 and 1 leave it at 79, 4. On row 25 there is no next row, so it
    // stays at 79, 24.
    struct row {
        std::int32_t column;
        std::int32_t row;
        std::uint8_t pending_newline;
        std::int32_t cell_column;
        std::int32_t cell_row;
    };
    // clang-format off
    const row rows[] = {
        {80, 5, 2, 0, 5},
        {80, 25, 2, 79, 24},
        {80, 5, 1, 79, 4},
        {80, 5, 0, 79, 4},
        {80, 24, 2, 0, 24},
    };
    // clang-format on
    for (const auto& r : rows) {
        SCOPED_TRACE("row " + std::to_string(r.row) + " pending " + std::to_string(r.pending_newline));
        SetUp();
        show_cursor(r.column, r.row);
        page().pending_newline = r.pending_newline;
        frame_producer.frame_counter.store(8);
        produce_frame();
        EXPECT_EQ(frame_producer.previous_cursor_column, r.cell_column);
        EXPECT_EQ(frame_producer.previous_cursor_row, r.cell_row);
        // Nothing was written to the page, so the cell under the cursor is a space in the default
        // colours 7 on 0.
        expect_cell(r.cell_column, r.cell_row,
                    rendered_glyph_with_cursor(16, ' ', colour(7), colour(0), 14, 1, colour(7)));
    }
}

TEST_F(frame_producer_test, a_missing_base_frame_is_reported_and_the_frame_drawn_in_full)
{
    produce_frame();
    {
        // Frees the slot that holds the previous frame while the producer still counts on having
        // one. The inner block returns the lock before the run, since a std::mutex cannot be
        // locked twice by one thread.
        std::lock_guard<std::mutex> guard(frame_producer.slot_lock);
        for (auto& slot : frame_producer.slots) {
            slot.state = slot_free;
        }
    }
    put(1, 1, '#', 0x07);
    produce_frame();
    // ASSERT, because the next lines read element 0, which does not exist when no box was shown.
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Alert");
    EXPECT_EQ(scripted_boxes.shown[0].text,
              "Text Screen Update: Failed to locate previous frame's data for comparison");
    // The missing base does not cost the frame: the run still publishes serial 2.
    EXPECT_EQ(frame_producer.latest_frame_serial.load(), 2);
    expect_cell(1, 1, plain_cell('#', 0x07));
    // This cell was not changed, so its being right shows that the run drew the whole page and not
    // just the new character.
    expect_cell(0, 0, plain_cell(' ', 0x07));
}

TEST_F(frame_producer_test, no_free_or_ready_slot_is_reported_and_changes_nothing)
{
    {
        std::lock_guard<std::mutex> guard(frame_producer.slot_lock);
        // One slot on display and two being written: none may be taken, and the run must not fall
        // back on any of them.
        frame_producer.slots[0].state = slot_shown;
        frame_producer.slots[1].state = slot_writing;
        frame_producer.slots[2].state = slot_writing;
    }
    // A run that reaches its end step turns this value into refresh_off, so finding it unchanged
    // below shows that the step was not reached.
    screen_frames.auto_refresh.store(refresh_once_more);
    produce_frame();
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].text, "Software frame buffer: Failed to find available frame");
    EXPECT_EQ(frame_producer.slots[0].state, slot_shown);
    EXPECT_EQ(frame_producer.slots[1].state, slot_writing);
    // The serial is not used up either, so the next successful frame would still be number 1.
    EXPECT_EQ(frame_producer.next_frame_serial, 1);
    // The run returned before its end step.
    EXPECT_EQ(frame_producer.frame_done.load(), 0);
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_once_more);
}

// A requested hold is granted at the end of the run that meets it, and the latest serial then
// stays at 0: the frame is not published. refresh_once_more turns to refresh_off even under a
// hold, but not while the screen is hidden. frame_done is set in each of the five cases.
TEST_F(frame_producer_test, end_step_grants_holds_and_ends_a_last_auto_refresh_run)
{
    auto& fp = frame_producer;
    struct row {
        const char* name;
        std::int32_t hold;
        std::int32_t hidden;
        std::int32_t auto_refresh;
        std::int64_t latest_after;
        std::int32_t hold_after;
        std::int32_t auto_refresh_after;
    };
    // clang-format off
    const row rows[] = {
        {"plain run", hold_released, 0, refresh_on, 1, hold_released, refresh_on},
        {"last run", hold_released, 0, refresh_once_more, 1, hold_released, refresh_off},
        {"hold requested", hold_requested, 0, refresh_once_more, 0, hold_granted, refresh_off},
        {"hold granted", hold_granted, 0, refresh_on, 0, hold_granted, refresh_on},
        {"screen hidden", hold_requested, 1, refresh_once_more, 0, hold_granted, refresh_once_more},
    };
    // clang-format on
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        screen_frames.frame_hold_state.store(r.hold);
        fp.screen_hidden.store(r.hidden);
        screen_frames.auto_refresh.store(r.auto_refresh);
        produce_frame();
        EXPECT_EQ(fp.latest_frame_serial.load(), r.latest_after);
        EXPECT_EQ(screen_frames.frame_hold_state.load(), r.hold_after);
        EXPECT_EQ(screen_frames.auto_refresh.load(), r.auto_refresh_after);
        EXPECT_EQ(fp.frame_done.load(), 1);
        // The count is set to 4 only by a run that publishes its frame; under a hold it keeps the
        // 0 it had after SetUp.
        EXPECT_EQ(fp.mouse_settle_count.load(), r.latest_after != 0 ? 4 : 0);
    }
}

TEST_F(frame_producer_test, wait_for_frame_and_display_now_run_the_producer_while_auto_refresh_is_off)
{
    auto& fp = frame_producer;
    // With auto refresh off, both calls must run the producer themselves, so the serial has
    // already advanced when they return.
    screen_frames.auto_refresh.store(refresh_off);
    wait_for_frame();
    EXPECT_EQ(fp.latest_frame_serial.load(), 1);
    display_now();
    EXPECT_EQ(fp.latest_frame_serial.load(), 2);
    // While the screen is hidden, display_now leaves the latest serial where it was.
    fp.screen_hidden.store(1);
    display_now();
    EXPECT_EQ(fp.latest_frame_serial.load(), 2);
    auto_refresh_on();
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_on);
}

// An echo drawn early while the program holds frames back is not drawn: it
// must still be drawn by the next early run once the hold ends, not wait for
// a frame step.
TEST_F(frame_producer_test, writes_a_held_early_run_could_not_draw_are_drawn_by_the_next_one)
{
    auto& fp = frame_producer;
    ASSERT_TRUE(draw_page_writes_early(true));
    const std::int64_t first = fp.latest_frame_serial.load();
    ASSERT_GE(first, 1);
    screen_frames.frame_hold_state.store(hold_granted);
    put(5, 5, 'X', 0x1E);
    // put stores the bytes directly, so the write has to be announced by hand for an early run to
    // take notice of it.
    note_page_written(images.visible_page.load());
    // True here does not mean that a frame was drawn: the serial below stays the same because of
    // the hold.
    ASSERT_TRUE(draw_page_writes_early(true));
    EXPECT_EQ(fp.latest_frame_serial.load(), first) << "a frame was drawn during the hold";

    // The write is not announced a second time. The early run below draws it only if the one
    // during the hold left the first announcement standing.
    screen_frames.frame_hold_state.store(hold_released);
    ASSERT_TRUE(draw_page_writes_early(true));
    EXPECT_EQ(fp.latest_frame_serial.load(), first + 1) << "the write held back was not drawn";
    expect_cell(5, 5, plain_cell('X', 0x1E));
}

TEST_F(frame_producer_test, a_failed_allocation_skips_the_frame_and_the_next_run_draws_it)
{
    // Each value of n puts the failure at a different allocation. The checks come after the second
    // run, so they hold as well if the first run needs fewer allocations than n and draws
    // normally.
    for (std::int64_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        SetUp();
        put(3, 3, 'k', 0x0C);
        // Armed only after SetUp and put, so that the failure falls in the run and not in the
        // preparation.
        fail_allocation_after(n);
        produce_frame();
        // Allocations must work again before the second run, which is the one that has to draw the
        // frame.
        reset_runtime_alloc();
        produce_frame();
        expect_cell(3, 3, plain_cell('k', 0x0C));
        // A cell nobody wrote must be right too: after a failed run, no half-drawn frame may serve
        // as the base for copying.
        expect_cell(4, 3, plain_cell(' ', 0x07));
    }
}

// Every run is compared with the whole frame rendered from the page: the
// incremental drawing must always agree with a full drawing.
TEST_F(frame_producer_test, incremental_frames_always_equal_a_full_drawing)
{
    // A fixed seed gives the same steps each time, so the step number in a failure can be
    // reproduced. The remainder in pick, giving 0 to n - 1, keeps it so with any standard library,
    // which a library distribution would not promise.
    std::mt19937 random(12345);
    const auto pick = [&random](std::int32_t n) {
        return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(n));
    };
    page().cursor_visible = 1;
    for (std::int32_t step = 0; step < 150; ++step) {
        // Values 3 and 4 both reach default, so about two steps in five write cells.
        switch (pick(5)) {
        case 0:
            page().cursor_column = static_cast<std::int16_t>(pick(80) + 1);
            page().cursor_row = static_cast<std::int16_t>(pick(25) + 1);
            break;
        case 1:
            // Adds 0 to 11, so a step may cross no phase change, one or two: from 7 to 18 it
            // passes 8 and 16 and ends in phase 0 again, with nothing to redraw for the blink.
            frame_producer.frame_counter.fetch_add(pick(12));
            break;
        case 2:
            page().pending_newline = static_cast<std::uint8_t>(pick(3));
            break;
        default:
            // Counts down to 0 inclusive, so it writes one to four cells, which may coincide or
            // lie under the cursor.
            for (std::int32_t i = pick(4); i >= 0; --i) {
                put(pick(80), pick(25), static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)));
            }
        }
        produce_frame();
        const image_record& p = page();
        // From here the expected picture is worked out from the page alone, without the producer's
        // own record of what changed, so that a cell wrongly left as it was is caught.
        const std::int32_t phase = blink_phase_of(frame_producer.frame_counter.load());
        std::int32_t cursor_column = p.cursor_column - 1;
        std::int32_t cursor_row = p.cursor_row - 1;
        // 24 is the last 0-based row; there the cursor has no next row to move to and stays in its
        // column.
        if (p.pending_newline == 2 && cursor_row < 24) {
            cursor_column = 0;
            ++cursor_row;
        }
        const frame_slot& frame = newest_frame();
        for (std::int32_t row = 0; row < 25; ++row) {
            for (std::int32_t column = 0; column < 80; ++column) {
                const std::uint8_t code = p.pixels[(row * 80 + column) * 2];
                const std::uint8_t attribute = p.pixels[(row * 80 + column) * 2 + 1];
                const std::uint32_t bg = colour((attribute >> 4) & 7U);
                const bool hidden = (attribute & 0x80U) != 0 && phase == 1;
                const std::uint32_t fg = hidden ? bg : colour(attribute & 15U);
                const bool cursor = phase == 1 && column == cursor_column && row == cursor_row;
                // The cursor takes the attribute's own foreground and not fg, which equals the
                // background while a blinking glyph is hidden. Row 14, count 1, is the shape the
                // page starts with, and no step changes it.
                const auto expected = cursor
                                          ? rendered_glyph_with_cursor(16, code, fg, bg, 14, 1, colour(attribute & 15U))
                                          : rendered_glyph(16, code, fg, bg);
                ASSERT_EQ(frame_cell(frame, 16, column, row), expected)
                    << "step " << step << " cell " << column << "," << row;
            }
        }
    }
}

// A graphics page of 32 bits becomes the frame as it is.
TEST_F(frame_producer_test, a_32_bit_screen_is_copied_and_an_unchanged_one_releases_its_slot)
{
    auto& fp = frame_producer;
    const std::int32_t handle = new_image(64, 32, 32, 1);
    // A new image's handle is a negative number below -1; its place in the image table is the
    // handle with the sign removed.
    ASSERT_LT(handle, -1);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image_at(-handle).pixels);
    for (std::int32_t i = 0; i < 64 * 32; ++i) {
        // The largest product, 2047 * 977 = 1999919, fits in 24 bits, so the alpha byte stays 0xFF
        // and no two pixels are alike: a shifted or repeated row cannot go unnoticed.
        pixels[i] = 0xFF000000U | static_cast<std::uint32_t>(i * 977);
    }
    set_screen_mode(handle, 0, 0, 0, 0, 1);
    ASSERT_EQ(images.visible_page.load(), -handle);
    produce_frame();
    const frame_slot& frame = newest_frame();
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 32);
    EXPECT_EQ(std::vector<std::uint32_t>(frame.pixels, frame.pixels + 64 * 32),
              std::vector<std::uint32_t>(pixels, pixels + 64 * 32));
    produce_frame();
    // The unchanged run used up serial 2 without leaving a picture, which is why the next drawn
    // frame is number 3.
    EXPECT_EQ(newest_frame().serial, 1);
    // The pixels are still the same, so only the request can cause this frame. The run clears it,
    // so that one request forces one redraw.
    fp.full_redraw_request.store(1);
    produce_frame();
    EXPECT_EQ(newest_frame().serial, 3);
    EXPECT_EQ(fp.full_redraw_request.load(), 0);
    pixels[100] = 0xFFFFFFFFU;
    produce_frame();
    EXPECT_EQ(newest_frame().serial, 4);
    EXPECT_EQ(newest_frame().pixels[100], 0xFFFFFFFFU);
}

TEST_F(frame_producer_test, an_8_bit_screen_is_converted_through_its_palette)
{
    set_screen_mode(13, 0, 0, 0, 0, 1);
    image_record& p = page();
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.bits_per_pixel, 8);
    for (std::int32_t i = 0; i < 256; ++i) {
        // Puts index i at pixel i * 7. The highest, 255 * 7 = 1785, lies beyond the first
        // 320-pixel row, so the check covers several rows; page and frame share the same pixel
        // numbering.
        shared_store_u8(p.pixels + i * 7, static_cast<std::uint8_t>(i));
    }
    produce_frame();
    const frame_slot& frame = newest_frame();
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    for (std::int32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(frame.pixels[i * 7], p.palette[i]) << "index " << i;
    }
    produce_frame();
    EXPECT_EQ(newest_frame().serial, 1);
    // Index 20 stands at pixel 140. The page's bytes do not change, so the palette alone has to
    // bring about the new frame, number 3 after the unchanged run took 2.
    p.palette[20] = 0xFF010203U;
    produce_frame();
    EXPECT_EQ(newest_frame().serial, 3);
    EXPECT_EQ(newest_frame().pixels[20 * 7], 0xFF010203U);
}

struct indexed_case {
    std::int32_t mode;
    // Colours of indexes 0 and 1 in the first frame.
    std::uint32_t colour_0;
    std::uint32_t colour_1;
    // The palette entry changed after it, and whether the next run redraws.
    std::int32_t changed_entry;
    // True only where the changed entry is below 2 to the power of the page's bits per pixel:
    // below 16 at 4 bits, below 2 at 1 bit.
    bool redrawn;
};

// Pages of 1 and 4 bits per pixel: the frame shows the page's colours as they
// are (the alpha-0 black and white of modes 2 and 11 included), and only the
// palette entries a pixel can name make a new frame.
TEST_F(frame_producer_test, an_indexed_screen_is_redrawn_only_for_the_palette_entries_its_pixels_can_name)
{
    constexpr std::uint32_t black = 0xFF000000U;
    constexpr std::uint32_t blue = 0xFF0000AAU;
    constexpr std::uint32_t new_colour = 0xFF123456U;
    const indexed_case cases[] = {
        {12, black, blue, 0, true},
        {12, black, blue, 15, true},
        {12, black, blue, 16, false},
        {12, black, blue, 255, false},
        {7, black, blue, 15, true},
        {7, black, blue, 16, false},
        {8, black, blue, 16, false},
        {9, black, blue, 15, true},
        {9, black, blue, 16, false},
        {2, 0x00000000U, 0x00FFFFFFU, 0, true},
        {2, 0x00000000U, 0x00FFFFFFU, 1, true},
        {2, 0x00000000U, 0x00FFFFFFU, 2, false},
        {11, 0x00000000U, 0x00FFFFFFU, 1, true},
        {11, 0x00000000U, 0x00FFFFFFU, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " entry " + std::to_string(c.changed_entry));
        SetUp();
        set_screen_mode(c.mode, 0, 0, 0, 0, 1);
        image_record& p = page();
        // Gives 16 entries at 4 bits and 2 at 1 bit. A pixel takes a whole byte in the page even
        // so, and pixel i gets index i, so each entry a pixel can name is on the screen.
        const std::int32_t entries = 1 << p.bits_per_pixel;
        for (std::int32_t i = 0; i < entries; ++i) {
            shared_store_u8(p.pixels + i, static_cast<std::uint8_t>(i));
        }
        produce_frame();
        EXPECT_EQ(newest_frame().pixels[0], c.colour_0);
        EXPECT_EQ(newest_frame().pixels[1], c.colour_1);

        // Pixel 0 (where the first cell of font 8 starts) shows whether the
        // next run drew a new frame.
        mark_cell_in_all_slots(8, 0, 0, marker);
        // An entry no pixel can name, such as 16 at 4 bits, must leave the marked first frame as
        // the newest.
        p.palette[c.changed_entry] = new_colour;
        produce_frame();
        const frame_slot& frame = newest_frame();
        // Pixel 0 has index 0, but it tells about the other entries too: a new frame is drawn
        // whole, so the marker goes even when only entry 15 changed.
        EXPECT_EQ(cell_has_marker(frame, 8, 0, 0, marker), !c.redrawn)
            << (c.redrawn ? "the newest frame is still the first one" : "a new frame was drawn");
        if (c.redrawn) {
            // Works because pixel number and index are the same; an entry that causes a redraw is
            // below entries and so has its pixel.
            EXPECT_EQ(frame.pixels[c.changed_entry], new_colour);
        }
    }
}

TEST_F(frame_producer_test, mode_10_takes_its_first_four_colours_from_the_pseudo_colour_table)
{
    set_screen_mode(10, 0, 0, 0, 0, 1);
    image_record& p = page();
    ASSERT_EQ(p.bits_per_pixel, 2);
    for (std::uint8_t index = 0; index < 4; ++index) {
        shared_store_u8(p.pixels + index, index);
    }
    produce_frame();
    const frame_slot& frame = newest_frame();
    for (std::uint32_t index = 0; index < 4; ++index) {
        // Two lookups: palette entries 4 to 7 are read here as positions in the mode 10 table, not
        // as colours. That table has two rows, the second starting at 9, so the pixel must be the
        // entry at level or at 9 + level.
        const std::uint32_t level = p.palette[4 + index];
        const std::uint32_t pixel = frame.pixels[index];
        // The row depends on bit 9 of the clock at the moment of the run.
        EXPECT_TRUE(pixel == palettes.mode10_colours[level] || pixel == palettes.mode10_colours[9 + level])
            << "index " << index << " pixel " << std::hex << pixel;
    }
}

} // namespace
