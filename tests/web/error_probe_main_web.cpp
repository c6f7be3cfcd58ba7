// The page's program built to fail in statement 3 (program/'s error probe),
// for the tests of the error box as the page's dialog, which the tests
// answer as a person would. It also lets the tests read the keyboard's
// flag byte, which follows the lock states the page's key events carry and
// which nothing on the screen shows.
#include "program/program_main.h"
#include "runtime/base/conventional_memory.h"
#include "runtime/base/shared_memory.h"
#include "runtime/platform/web/platform_web.h"

#include <emscripten/emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE int probe_keyboard_flags()
{
    return shared_load_u8(conventional_address(bios_keyboard_flags_1));
}

int main(int argc, char** argv)
{
    install_web_platform();
    return program_main(argc, argv);
}
