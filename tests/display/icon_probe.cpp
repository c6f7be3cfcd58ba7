// A runtime window with the probe's non-square icons, for the window icon
// test; it runs until it is killed.
#include "tests/display/icon_probe.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/window.h"
#include "runtime/platform/x11/platform_x11.h"
#include "tests/support/scripted_message_boxes.h"

#include <vector>

// Prepares the runtime's global state by hand, gives the window its icons and only then enters
// window_setup, where the process stays while the window is up.
int main(int argc, char** argv)
{
    install_x11_platform();
    install_scripted_message_boxes();
    reset_runtime_flags();
    reset_frame_producer();
    hardware_images = list_new(64);
    reset_window();
    for (std::size_t i = 0; i < probe_icons.size(); ++i) {
        const auto icon = static_cast<std::int32_t>(i);
        const probe_icon& size = probe_icons[i];
        std::vector<std::uint32_t> pixels;
        // Pixels go in row by row from the top, so (x, y) lands at y * width + x. In icon 1, pixel
        // (1, 4) is 0xFF020401 and the last of ten.
        for (std::int32_t y = 0; y < size.height; ++y) {
            for (std::int32_t x = 0; x < size.width; ++x) {
                pixels.push_back(probe_icon_pixel(icon, x, y));
            }
        }
        set_window_icon(icon, size.width, size.height, pixels.data());
    }
    window_setup(argc, argv);
    return 0;
}
