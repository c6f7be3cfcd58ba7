#include "tests/support/png_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace {

std::uint32_t big_endian(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

int paeth(int left, int up, int up_left)
{
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) {
        return left;
    }
    return to_up <= to_up_left ? up : up_left;
}

// Undoes the row filters in place: each row is its filter byte, then
// stride bytes.
bool unfilter(std::vector<std::uint8_t>& data, int height, std::size_t stride, std::size_t pixel_bytes)
{
    std::vector<std::uint8_t> previous(stride, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = data.data() + static_cast<std::size_t>(y) * (stride + 1);
        const int filter = row[0];
        std::uint8_t* line = row + 1;
        for (std::size_t i = 0; i < stride; ++i) {
            const int left = i >= pixel_bytes ? line[i - pixel_bytes] : 0;
            const int up = previous[i];
            const int up_left = i >= pixel_bytes ? previous[i - pixel_bytes] : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                add = (left + up) / 2;
                break;
            case 4:
                add = paeth(left, up, up_left);
                break;
            default:
                return false;
            }
            line[i] = static_cast<std::uint8_t>(line[i] + add);
        }
        previous.assign(line, line + stride);
    }
    return true;
}

} // namespace

bool read_png(const std::string& path, png_picture& picture, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        why = "not a PNG file: " + path;
        return false;
    }
    int colour_type = -1;
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = big_endian(bytes, at);
        const std::string kind = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size()) {
            why = "a chunk runs past the end";
            return false;
        }
        const std::size_t body = at + 8;
        if (kind == "IHDR") {
            picture.width = static_cast<int>(big_endian(bytes, body));
            picture.height = static_cast<int>(big_endian(bytes, body + 4));
            colour_type = static_cast<std::uint8_t>(bytes[body + 9]);
            if (bytes[body + 8] != 8 || bytes[body + 12] != 0 || (colour_type != 2 && colour_type != 6)) {
                why = "not 8-bit RGB or RGBA without interlacing";
                return false;
            }
        } else if (kind == "IDAT") {
            compressed += bytes.substr(body, length);
        }
        at += 12 + length;
    }
    if (colour_type < 0 || picture.width <= 0 || picture.height <= 0 || picture.width > 4096 || picture.height > 4096) {
        why = "no usable header";
        return false;
    }
    const std::size_t pixel_bytes = colour_type == 6 ? 4 : 3;
    const std::size_t stride = pixel_bytes * static_cast<std::size_t>(picture.width);
    std::vector<std::uint8_t> data((stride + 1) * static_cast<std::size_t>(picture.height));
    uLongf size = data.size();
    if (uncompress(data.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
        size != data.size()) {
        why = "the image data does not inflate to the picture's size";
        return false;
    }
    if (!unfilter(data, picture.height, stride, pixel_bytes)) {
        why = "an unknown row filter";
        return false;
    }
    picture.pixels.clear();
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* line = data.data() + static_cast<std::size_t>(y) * (stride + 1) + 1;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = line + static_cast<std::size_t>(x) * pixel_bytes;
            const std::uint32_t alpha = pixel_bytes == 4 ? p[3] : 0xFFU;
            picture.pixels.push_back(alpha << 24 | static_cast<std::uint32_t>(p[0]) << 16 |
                                     static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
        }
    }
    return true;
}
