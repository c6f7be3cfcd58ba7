// The one place where the program and the runtime meet.
#include "program/memory_lock.h"
#include "program/program_routine.h"
#include "runtime/core/startup.h"
#include "runtime/platform/box_process.h"
#include "runtime/platform/x11/message_box_sdl.h"
#include "runtime/platform/x11/platform_x11.h"
#include "runtime/screen/images.h"

int main(int argc, char** argv)
{
    // A start of this executable that only shows a box for the program.
    if (is_box_process(argc, argv)) {
        serve_box_process(argv, message_box_sdl);
    }
    install_x11_platform();
    static_init_runtime();
    static_init_program_module();
    memory_lock_static_init();
    images.release_lock = memory_lock_release_untyped;
    return runtime_main(argc, argv, program_routine);
}
