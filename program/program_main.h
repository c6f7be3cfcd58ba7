// The program's entry, for main and for test builds of the program: the
// tables are set up, then the runtime runs with this program's routine and
// lock-record pool. Returns only if the window's event loop does.
#pragma once

int program_main(int argc, char** argv);
