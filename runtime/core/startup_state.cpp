/*
 * Defines the process-wide start-up record and the reset that reinitialises it in place.
 */
#include "runtime/base/record_reset.h"
#include "runtime/core/startup.h"

startup_record startup;

void reset_startup()
{
    reinitialise(startup);
}
