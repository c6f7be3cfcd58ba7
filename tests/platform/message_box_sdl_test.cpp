// The SDL2 message boxes, loaded only when one must be shown.
#include "runtime/platform/x11/message_box_sdl.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

bool sdl_is_mapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libSDL2") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(sdl_message_boxes, the_library_is_loaded_only_when_asked)
{
    EXPECT_FALSE(sdl_is_mapped()) << "SDL2 was loaded before any box was asked for";
    ASSERT_TRUE(sdl_message_boxes_available()) << "SDL2 could not be loaded, or has no SDL_ShowMessageBox";
    EXPECT_TRUE(sdl_is_mapped());
    // A second look loads nothing again and gives the same answer.
    EXPECT_TRUE(sdl_message_boxes_available());
}

} // namespace
