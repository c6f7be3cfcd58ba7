/*
 * Backs conventional memory with one static, 64-byte aligned array that a reset zeroes whole.
 */
#include "runtime/core/base/conventional_memory.h"

#include <cstring>

alignas(64) std::uint8_t conventional_memory[conventional_memory_size];

void reset_conventional_memory()
{
    std::memset(conventional_memory, 0, sizeof conventional_memory);
}
