/*
 * Resets the core first; program pointers are dropped before the pool frees their lock record.
 */
#include "program/program_reset.h"

#include "program/chain_receive.h"
#include "program/memory_lock.h"
#include "program/program_routine.h"
#include "runtime/core/core_reset.h"

void reset_program_layer()
{
    reset_core_layer();
    reset_program();
    reset_memory_lock_pool();
    reset_chain_receive();
}
