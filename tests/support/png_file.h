// Reads the project's PNG files (the icons) as libpng gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct png_picture {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB, row by row from the top.
    std::vector<std::uint32_t> pixels;
};

// False, with the reason in why, when the file cannot be read or is of
// another kind.
bool read_png(const std::string& path, png_picture& picture, std::string& why);
