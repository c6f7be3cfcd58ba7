#include "tests/support/png_file.h"

#include <png.h>

bool read_png(const std::string& path, png_picture& picture, std::string& why)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        why = path + ": " + image.message;
        return false;
    }
    // Alpha, red, green and blue bytes, as they are in the file (8-bit data
    // is read as it is, with no conversion).
    image.format = PNG_FORMAT_ARGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        why = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.clear();
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        picture.pixels.push_back(static_cast<std::uint32_t>(bytes[at]) << 24 |
                                 static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                                 static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
    }
    return true;
}
