#include "runtime/base/conventional_memory.h"

#include "runtime/platform/platform.h"

alignas(64) std::uint8_t conventional_memory[conventional_memory_size];

void reset_conventional_memory()
{
    // Most of the megabyte is never written in a run: its pages stay with
    // the system until they are.
    zero_and_release(conventional_memory, sizeof conventional_memory);
}
