/*
 * Resets the base layer in one call: the flags first, then errors, the allocation record and
 * conventional memory.
 */
#include "runtime/core/base/base_reset.h"

#include "runtime/core/base/conventional_memory.h"
#include "runtime/core/base/errors.h"
#include "runtime/core/base/runtime_alloc.h"
#include "runtime/core/base/runtime_flags.h"

void reset_base_layer()
{
    reset_runtime_flags();
    reset_errors();
    reset_runtime_alloc();
    reset_conventional_memory();
}
