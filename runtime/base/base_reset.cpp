/*
 * Calls each base record's own reset; blocks obtained through runtime_alloc are not freed here,
 * only its counters restart.
 */
#include "runtime/base/base_reset.h"

#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/platform/layer_hooks.h"

void reset_base_layer()
{
    reset_runtime_flags();
    reset_errors();
    reset_runtime_alloc();
    reset_conventional_memory();
    reset_layer_hooks();
}
