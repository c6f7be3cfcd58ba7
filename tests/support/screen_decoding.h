// The text screen read back from a picture of it, as a person reads it:
// every 8x16 cell of a 640x400 frame matched against the built-in glyph
// table, and the measures of a picture the frame was scaled into. Shared by
// the window tests (x_driver) and the page's (screen_decode).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// The 80x25 screen decoded from a 640x400 frame drawn with the 8x16 font:
// every cell matched against the glyph table (the cursor row may be set),
// any pixel but the black of the palette taken as ink. Cells that match no
// glyph read as '?'.
std::array<std::string, screen_rows> decode_screen(const std::vector<std::uint32_t>& pixels);

// Where a 640x400 frame lies in a bigger picture it was scaled into: the
// picture's pixel rectangle (inclusive left and top, width and height).
struct frame_placement {
    int left;
    int top;
    int width;
    int height;
};

// The frame sampled back from a picture picture_width pixels wide: each frame
// pixel takes the picture's pixel nearest the centre of the area it was
// scaled to, which nearest-pixel scaling fills with that frame pixel alone.
std::vector<std::uint32_t> sample_frame(const std::vector<std::uint32_t>& picture, int picture_width,
                                        frame_placement placement);

// The pixels as text ink: a pixel brighter than half of the light grey text
// becomes that grey, any other black. A smoothed picture sampled back reads as
// the sharp one's ink where each sample is mostly its own frame pixel.
std::vector<std::uint32_t> ink_of(const std::vector<std::uint32_t>& pixels);

// Pixels of a picture that are neither black nor the text's light grey:
// what smoothing leaves between the text and its background.
int blended_pixels(const std::vector<std::uint32_t>& picture);
// Pixels of a picture width pixels wide, outside the placement, that are not
// black: a bar or border that shows anything but black.
int lit_outside(const std::vector<std::uint32_t>& picture, int width, frame_placement placement);

using screen_text = std::array<std::string, screen_rows>;

// A text colour of the default palette (0 black, 1 blue, 7 light grey, ...)
// as the window shows it, 0x00RRGGBB.
std::uint32_t palette_rgb(int index);

std::string right_trimmed(const std::string& s);
