// Reads a picture of the screen as a person would: a PNG (a screenshot of
// the page) decoded with the same glyph table as the window tests.
//
//   screen_decode PICTURE.png [--frame LEFT TOP WIDTH HEIGHT] [--ink]
//
// The 640x400 frame is sampled back from where it lies in the picture (the
// whole picture when no --frame is given) and its 25 rows are decoded; with
// --ink they are decoded from the frame's ink, as for a smoothed picture.
// Prints one JSON object: the picture's size, the rows, the pixels that are
// neither black nor the text's grey (blended), the lit pixels outside the
// frame (lit_outside) and the picture's most common colours.
#include "tests/support/screen_decoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <png.h>
#include <string>
#include <vector>

namespace {

struct picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB
};

bool read_png(const char* path, picture& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        std::fprintf(stderr, "screen_decode: %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "screen_decode: %s: %s\n", path, image.message);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = static_cast<std::uint32_t>(bytes[i * 3]) << 16 |
                        static_cast<std::uint32_t>(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    }
    return true;
}

std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void print_result(const picture& p, const std::array<std::string, screen_rows>& rows, frame_placement frame)
{
    std::map<std::uint32_t, long> counts;
    for (const std::uint32_t pixel : p.pixels) {
        ++counts[pixel];
    }
    std::vector<std::pair<long, std::uint32_t>> common;
    common.reserve(counts.size());
    for (const auto& [colour, count] : counts) {
        common.emplace_back(count, colour);
    }
    std::sort(common.rbegin(), common.rend());
    std::printf("{\"width\": %d, \"height\": %d, \"rows\": [", p.width, p.height);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::printf("%s%s", i == 0 ? "" : ", ", json_text(rows[i]).c_str());
    }
    std::printf("], \"blended\": %d, \"lit_outside\": %d, \"colours\": {", blended_pixels(p.pixels),
                lit_outside(p.pixels, p.width, frame));
    for (std::size_t i = 0; i < common.size() && i < 8; ++i) {
        std::printf("%s\"%06x\": %ld", i == 0 ? "" : ", ", common[i].second, common[i].first);
    }
    std::printf("}}\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_decode PICTURE.png [--frame LEFT TOP WIDTH HEIGHT] [--ink]\n");
        return 2;
    }
    picture p;
    if (!read_png(argv[1], p)) {
        return 1;
    }
    frame_placement frame{0, 0, 640, 400};
    bool ink = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frame") == 0 && i + 4 < argc) {
            frame = {std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4])};
            i += 4;
        } else if (std::strcmp(argv[i], "--ink") == 0) {
            ink = true;
        } else {
            std::fprintf(stderr, "screen_decode: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    std::vector<std::uint32_t> sampled = sample_frame(p.pixels, p.width, frame);
    if (ink) {
        sampled = ink_of(sampled);
    }
    print_result(p, decode_screen(sampled), frame);
    return 0;
}
