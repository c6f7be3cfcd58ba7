/*
 * Chains the resets of the input and core layers; the event tables come last and keep their
 * allocated entries, which are zeroed instead of freed.
 */
#include "runtime/core/core_reset.h"

#include "runtime/core/checkpoint.h"
#include "runtime/core/end_statement.h"
#include "runtime/core/events.h"
#include "runtime/core/pacing.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer.h"
#include "runtime/input/input_reset.h"

void reset_core_layer()
{
    reset_input_layer();
    reset_startup();
    reset_checkpoints();
    reset_end_statement();
    reset_pacing();
    reset_timer();
    reset_event_tables();
}
