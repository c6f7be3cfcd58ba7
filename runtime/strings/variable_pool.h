// Bump storage for the program's numeric variables.
//
// Program thread only after start-up.
#pragma once

#include <cstdint>

// Start-up's first block: 1 MB.
constexpr std::int64_t variable_first_block_bytes = 1048576;

struct variable_pool_record {
    std::uint8_t* start = nullptr;
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;
    std::int64_t block_size = 0;
    // Newest block as allocated; each begins with a link to the block before
    // it, so that reset_variable_pool can free them all. Blocks are never
    // freed while the program runs: storage handed out stays valid.
    void* newest_block = nullptr;
};

extern variable_pool_record variable_pool;

// Allocates the first 1 MB block (start-up).
void variable_pool_init();

// size bytes of variable storage; a new block when the current one is used
// up (the test is next < end after the bump, so reaching end exactly also
// starts one). A negative size is error 5 and gives no bytes.
std::uint8_t* variable_alloc(std::int32_t size);

// Gives back everything allocated after mark when mark lies within the
// current block, else everything in the current block.
void variable_release_to(std::uint8_t* mark);

// Frees every block and leaves the pool as start-up leaves it (one fresh
// 1 MB block).
void reset_variable_pool();
