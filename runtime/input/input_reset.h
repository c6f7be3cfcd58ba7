// Every record of the input layer and the layers it uses back to its start
// values (tests).
#pragma once

// The display layer, then empty key stores, no key traps and a fresh line
// input.
void reset_input_layer();
