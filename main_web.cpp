// The one place where the program, the runtime and the page's backend meet.
// Emscripten runs main on a worker of its own (PROXY_TO_PTHREAD), so that
// start-up and the window's event loop may wait, which the browser's own
// thread must never do.
#include "program/program_main.h"
#include "runtime/platform/web/platform_web.h"

int main(int argc, char** argv)
{
    install_web_platform();
    return program_main(argc, argv);
}
