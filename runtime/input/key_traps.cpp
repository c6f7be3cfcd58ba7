#include "runtime/input/key_traps.h"

std::array<key_trap, key_trap_count> key_traps;

void reset_key_traps()
{
    key_traps = {};
}
