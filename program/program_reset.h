// Every record of the program and the runtime under it back to its start
// values (tests).
#pragma once

// The whole runtime, then the program's variables, the lock-record pool as
// static initialisation leaves them and the hand-over receiver's counters.
void reset_program_layer();
