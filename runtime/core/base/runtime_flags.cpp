/*
 * Defines the shared flags record and hands it to reinitialise for a reset.
 */
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/base/record_reset.h"

runtime_flags_record runtime_flags;

void reset_runtime_flags()
{
    reinitialise(runtime_flags);
}
