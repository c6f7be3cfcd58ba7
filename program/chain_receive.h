// The receiving side of a chained start: a trailer on the command line names
// a hand-over file that the previous program left in the working directory.
#pragma once

#include <cstdint>

// "(unique-tag:=/@*$+-)" followed by a 12-character name "chain....tmp".
constexpr std::int32_t chain_trailer_length = 32;
constexpr std::int32_t chain_file_name_length = 12;
// The longest working directory a sender writes.
constexpr std::int32_t chain_directory_limit = 4095;

// Reads, deletes and forgets a hand-over named by the command line's
// trailer; nothing when there is none.
void chain_receive();
