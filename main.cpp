// The one place where the program, the runtime and the X11 backend meet.
#include "program/program_main.h"
#include "runtime/platform/x11/platform_x11.h"

int main(int argc, char** argv)
{
    install_x11_platform();
    return program_main(argc, argv);
}
