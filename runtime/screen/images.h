// Images, screen pages and screen modes.
//
// Images live in one growable table addressed by index; a negative handle h
// names the image at index -h, a non-negative handle p names screen page p.
// Positions on a text page are 1-based (column, row). The program thread owns
// the table after start-up; the frame producer reads the visible page's
// record on the pacing thread (the cursor fields are shared_field for that),
// and anything that moves records or frees buffers takes the frame hold.
#pragma once

#include "runtime/base/shared_memory.h"
#include "runtime/screen/frame_hold.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A text cell is 2 bytes: character, then attribute (bits 0-3 foreground,
// 4-6 background, 7 blink). A blank cell is 0x0720 little-endian.
constexpr std::uint16_t blank_cell = 0x0720;

// image_record.flags
constexpr std::uint32_t image_owns_palette = 1U << 0;
constexpr std::uint32_t image_screen_page = 1U << 1;
constexpr std::uint32_t image_owns_pixels = 1U << 2;

// Handles of the form -16777216 + k name hardware image k.
constexpr std::int32_t hardware_image_handle_base = -16777216;

// copy_image's mode that turns a 32-bit image into a hardware image.
constexpr std::int32_t mode_hardware_image = 33;

// Image indices stay below this bound, so that the hardware-image handles
// -16777215 to -8388609 (hardware images 1 to 8388607) can never name a
// table slot.
constexpr std::int32_t image_index_limit = 8388608;

// Records and free-stack entries come in blocks of this many; the tiny-block
// build shrinks them so growth runs in every test.
#ifdef AGE_TINY_BLOCKS
constexpr std::int32_t image_block_records = 4;
constexpr std::int32_t image_free_stack_block = 4;
#else
constexpr std::int32_t image_block_records = 4096;
constexpr std::int32_t image_free_stack_block = 4096;
#endif

// Pages of a mode-0 screen; page 0 is the screen image.
constexpr std::int32_t text_screen_pages = 8;

// Run-time error for a page or screen whose memory could not be had.
constexpr std::int32_t error_out_of_memory = 7;

struct image_record {
    void* lock_record;
    std::uint64_t lock_id;
    std::uint8_t in_use;
    std::uint8_t is_text;
    std::uint8_t is_console;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t bytes_per_pixel;
    std::uint8_t bits_per_pixel;
    std::uint32_t colour_mask;
    std::uint16_t mode;
    std::uint32_t foreground;
    std::uint32_t background;
    std::uint32_t draw_colour;
    std::int32_t font;
    std::int16_t view_top;
    std::int16_t view_bottom;
    shared_field<std::int16_t> cursor_column;
    shared_field<std::int16_t> cursor_row;
    shared_field<std::uint8_t> cursor_visible;
    shared_field<std::uint8_t> cursor_start;
    shared_field<std::uint8_t> cursor_stop;
    std::uint8_t* pixels;
    std::uint32_t flags;
    std::uint32_t* palette;
    std::int32_t transparent_colour;
    std::uint8_t no_blend;
    // 0 none; 1 the last output filled the last column and the line break is
    // deferred; 2 the same, with the cursor shown at column 1 of the next row.
    shared_field<std::uint8_t> pending_newline;
    std::uint8_t glyph_draw_mode;
    // Graphics state, copied as one block between graphics pages.
    std::int32_t view_x1, view_y1, view_x2, view_y2;
    std::int32_t view_origin_x, view_origin_y;
    float last_x, last_y;
    std::uint8_t coordinate_state;
    float window_scale_x, window_scale_y;
    float window_offset_x, window_offset_y;
    float window_x1, window_y1, window_x2, window_y2;
    double draw_angle;
    double draw_scale;
};

struct image_table_record {
    image_record* records = nullptr;
    std::int32_t capacity = 0;
    // Slots ever handed out; slots at and above it were never used.
    std::int32_t image_count = 0;
    std::int32_t* free_stack = nullptr;
    std::int32_t free_capacity = 0;
    // Index of the top entry; -1 when empty.
    std::int32_t free_top = -1;
    // Image index per page number; 0: the page does not exist.
    std::int32_t* page_table = nullptr;
    std::int32_t page_count = 0;
    // Page references as indices; the frame producer loads visible_page on
    // the pacing thread (release store here, acquire load there).
    std::int32_t destination_page = 0;
    std::int32_t source_page = 0;
    std::atomic<std::int32_t> visible_page{0};
    // The program made one of its own images the screen.
    std::uint8_t screen_is_program_image = 0;
    std::int32_t last_active_page = 0;
    // Still the screen start-up built.
    std::uint8_t default_screen = 0;
    // Text geometry requested for the next mode-0 set-up; -1 none.
    std::int32_t pending_text_columns = -1;
    std::int32_t pending_text_rows = -1;
    std::int32_t pending_text_font = -1;
    // Frame holds taken by this table's operations, outermost first: table
    // growth inside a screen rebuild must not give back the rebuild's hold.
    std::int32_t hold_depth = 0;
    frame_hold outer_hold;
};

extern image_table_record images;

// Static initialisation: 4096 records, 4096 free-stack entries, one page entry.
void images_static_init();
// Brings the table back to its static-initialisation state (tests); frees
// every buffer the records own.
void reset_images();
// Zeroes every record (start-up does it before taking the two reserved
// slots).
void zero_image_table();
// Start-up: zeroes the table and takes slots 0 and 1 for good, so that no
// image ever has index 0 or 1.
void reserve_startup_image_slots();
// Start-up: the 80 x 25 mode-0 screen with 8 pages, marked as the default.
void build_startup_screen();

inline image_record& image_at(std::int32_t index)
{
    return images.records[index];
}
inline image_record& destination_record()
{
    return images.records[images.destination_page];
}

// Bytes of an image's cells or pixels.
inline std::size_t image_buffer_bytes(const image_record& r)
{
    return static_cast<std::size_t>(r.width) * r.height * r.bytes_per_pixel;
}

// One row of the screen-mode table.
struct screen_mode_row {
    std::int32_t mode;
    std::uint8_t is_text;
    std::uint8_t bits_per_pixel;
    std::uint8_t bytes_per_pixel;
    std::int32_t font;
    std::uint32_t foreground;
    std::uint32_t background;
    // Size of the screen set_screen_mode builds; 0 for image-only modes and
    // for mode 0, whose size comes from the text geometry.
    std::int32_t screen_width;
    std::int32_t screen_height;
};

// The row of mode, or null for a mode without one.
const screen_mode_row* find_screen_mode(std::int32_t mode);

// --- frame hold for operations that move records or rebuild pages ---
// Nested takes share the outermost hold; only the outermost release gives
// it back.
void hold_frame_for_change();
void release_frame_for_change();

// --- handles ---
// True for the handles that name hardware images; k is the store's handle.
inline bool is_hardware_image_handle(std::int32_t handle)
{
    return handle > hardware_image_handle_base && handle < -image_index_limit;
}
inline std::int32_t hardware_image_of_handle(std::int32_t handle)
{
    return handle - hardware_image_handle_base;
}
// True when index names a slot that holds an image.
bool image_in_use(std::int32_t index);
// Index of the image or page a handle names (pages are created on demand);
// raises invalid_error for a bad negative handle, and 0 is returned after
// any error.
std::int32_t resolve_image_handle(std::int32_t handle, std::int32_t invalid_error);
// Frees the buffers a record owns and releases its slot.
void discard_image(std::int32_t index);

// Character rows and columns of an image: cells of a text page, character
// cells of the font on a graphics image (a width of 0 counts as 1).
std::int32_t text_rows_of(const image_record& record);
std::int32_t text_columns_of(const image_record& record);

// --- table and record operations ---
std::int32_t allocate_image_slot();
std::int32_t release_image_slot(std::int32_t index);
std::int32_t create_image(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t mode);
std::int32_t create_image_buffer(std::int32_t width, std::int32_t height, std::int32_t mode);
std::int32_t apply_font(std::int32_t font, image_record& record);
void reset_image(std::int32_t index);
// Makes page_table at least count entries long, new entries 0; false when
// memory runs out (the table is then unchanged).
bool reserve_page_table(std::int32_t count);
// Index of page p (>= 0), created from the screen image when missing; 0 when
// it could not be made.
std::int32_t page_image(std::int32_t page);
void reset_page_colours();

// --- statement operations ---
void set_screen_mode(std::int32_t mode, std::int32_t colour_switch, std::int32_t active, std::int32_t visual,
                     std::int32_t unused, std::int32_t given);
std::int32_t new_image(std::int32_t width, std::int32_t height, std::int32_t mode, std::int32_t given);
std::int32_t copy_image(std::int32_t handle, std::int32_t mode, std::int32_t given);
void copy_image_contents(std::int32_t source, std::int32_t destination);
void free_image(std::int32_t handle, std::int32_t given);
void free_all_images();
void set_source(std::int32_t handle);
void set_destination(std::int32_t handle);
std::int32_t get_source();
std::int32_t get_destination();
std::int32_t get_display();
void set_font(std::int32_t font, std::int32_t handle, std::int32_t given);

// Attribute byte for a page's current colours; foreground 16-31 blink.
inline std::uint8_t text_attribute(std::uint32_t foreground, std::uint32_t background)
{
    return static_cast<std::uint8_t>((foreground & 15U) | ((background & 7U) << 4) | ((foreground & 16U) << 3));
}
