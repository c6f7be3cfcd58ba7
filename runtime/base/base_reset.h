// Every record of the base layer back to its start values (tests).
#pragma once

// The runtime flags, the error record, the allocation door's counters and
// a zeroed conventional memory.
void reset_base_layer();
