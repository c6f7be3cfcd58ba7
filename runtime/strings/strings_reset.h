// Every record of the strings layer and below back to its start values
// (tests).
#pragma once

// The base layer, then a fresh string system and variable pool.
void reset_strings_layer();
