// Bump storage for the program's numeric variables.
//
// Program thread only after start-up.
#pragma once

#include <cstdint>

struct variable_pool_record {
    std::uint8_t* start = nullptr;
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;
    std::int64_t block_size = 0;
};

extern variable_pool_record variable_pool;

// Allocates the first 1 MB block (start-up).
void variable_pool_init();

// size bytes of variable storage; a new block when the current one is used up.
std::uint8_t* variable_alloc(std::int32_t size);

// Gives back everything allocated after mark within the current block.
void variable_release_to(std::uint8_t* mark);

void reset_variable_pool();
