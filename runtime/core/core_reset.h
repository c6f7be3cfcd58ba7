// Every record of the runtime back to its start values (tests).
#pragma once

// The input layer and everything below it, then start-up's record, the
// checkpoint, pacing and timer state and the event tables.
void reset_core_layer();
