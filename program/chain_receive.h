// The receiving side of a chained start: a trailer on the command line names
// a hand-over file that the previous program left in the working directory.
#pragma once

#include <cstdint>

// "(unique-tag:=/@*$+-)" followed by a 12-character name "chain....tmp".
constexpr std::int32_t chain_trailer_length = 32;
constexpr std::int32_t chain_file_name_length = 12;
// The longest working directory a sender writes.
constexpr std::int32_t chain_directory_limit = 4095;
// The hand-over file is read through one buffer of this size. A file without
// record payloads (two fields, the longest directory, seven record heads and
// the two end fields: 4167 bytes) comes in with one read; payloads are
// skipped, not read.
constexpr std::int32_t chain_read_buffer_bytes = 8192;

struct chain_receive_record {
    // Bytes the last chain_receive() read from its hand-over file, so tests
    // can tell that a refused file was not read to its end.
    std::int64_t file_bytes_read = 0;
};

extern chain_receive_record chain_receiver;

void reset_chain_receive();

// Reads, deletes and forgets a hand-over named by the command line's
// trailer; nothing when there is none, or when the executable's directory,
// where the hand-over lies, cannot be found. Only a regular file under that
// name is read or deleted; the trailer always leaves the command line.
void chain_receive();
