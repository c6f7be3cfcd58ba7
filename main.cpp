// The one place where the program, the runtime and the X11 backend meet.
#include "program/program_main.h"
#include "runtime/platform/box_process.h"
#include "runtime/platform/x11/message_box_sdl.h"
#include "runtime/platform/x11/platform_x11.h"

int main(int argc, char** argv)
{
    // A start of this executable that only shows a box for the program.
    if (is_box_process(argc, argv)) {
        serve_box_process(argv, message_box_sdl);
    }
    install_x11_platform();
    return program_main(argc, argv);
}
