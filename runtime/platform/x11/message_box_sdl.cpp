#include "runtime/platform/x11/message_box_sdl.h"

#include "runtime/platform/platform.h"

#include <SDL.h>

#include <array>

std::int32_t message_box_sdl(const char* text, const char* caption, std::uint32_t type)
{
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
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        return box_result_none;
    }
    // Closing the box with the window manager reports -1: treat it like the
    // Escape key.
    if (pressed < 0) {
        return yes_no ? box_result_no : box_result_ok;
    }
    return pressed;
}
