#include "runtime/core/startup.h"
#include "runtime/core/base/record_reset.h"

startup_record startup;

void reset_startup()
{
    reinitialise(startup);
}
