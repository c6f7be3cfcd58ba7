// The one place where the program, the runtime and the Windows backend
// meet: the Windows build's executable.
#include "program/program_main.h"
#include "runtime/platform/win32/platform_win32.h"

int main(int, char**)
{
    install_win32_platform();
    // The C library's arguments are in the ANSI code page, which cannot
    // hold every name; the runtime takes them in UTF-8.
    int count = 0;
    char** arguments = utf8_arguments(&count);
    return program_main(count, arguments);
}
