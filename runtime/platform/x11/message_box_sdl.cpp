#include "runtime/platform/x11/message_box_sdl.h"

#include "runtime/platform/platform.h"

#include <SDL.h>
#include <array>
#include <dlfcn.h>
#include <mutex>

namespace {

using show_message_box_function = int (*)(const SDL_MessageBoxData*, int*);

// SDL2 is loaded only when a box must be shown: it brings in some thirty
// libraries that a run without a box never needs.
struct sdl_library_record {
    std::once_flag loaded;
    show_message_box_function show_message_box = nullptr;
};

sdl_library_record sdl_library;

constexpr const char* sdl_library_name = "libSDL2-2.0.so.0";

show_message_box_function sdl_show_message_box()
{
    std::call_once(sdl_library.loaded, [] {
        void* library = dlopen(sdl_library_name, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            sdl_library.show_message_box =
                reinterpret_cast<show_message_box_function>(dlsym(library, "SDL_ShowMessageBox"));
        }
    });
    return sdl_library.show_message_box;
}

} // namespace

bool sdl_message_boxes_available()
{
    return sdl_show_message_box() != nullptr;
}

std::int32_t message_box_sdl(const char* text, const char* caption, std::uint32_t type)
{
    const show_message_box_function show = sdl_show_message_box();
    if (show == nullptr) {
        return box_result_none;
    }
    const bool yes_no = (type & box_yes_no) != 0;
    // Return picks the first button (OK or Yes); Escape picks No, or OK when
    // it is the only one. SDL lists buttons right to left on X11, so No comes
    // first in the array to show Yes on the left.
    const std::array<SDL_MessageBoxButtonData, 2> yes_no_buttons{{
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, box_result_no, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, box_result_yes, "Yes"},
    }};
    const SDL_MessageBoxButtonData ok_button{
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, box_result_ok, "OK"};

    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = yes_no ? 2 : 1;
    box.buttons = yes_no ? yes_no_buttons.data() : &ok_button;

    int pressed = 0;
    if (show(&box, &pressed) != 0) {
        return box_result_none;
    }
    // Closing the box with the window manager reports -1: treat it like the
    // Escape key.
    if (pressed < 0) {
        return yes_no ? box_result_no : box_result_ok;
    }
    return pressed;
}
