/*
 * Sets up the runtime, program module and lock pool before runtime_main, which may start using
 * them at once.
 */
#include "program/program_main.h"

#include "program/memory_lock.h"
#include "program/program_routine.h"
#include "runtime/core/startup.h"

int program_main(int argc, char** argv)
{
    static_init_runtime();
    static_init_program_module();
    memory_lock_static_init();
    return runtime_main(argc, argv, {program_routine, memory_lock_release_untyped});
}
