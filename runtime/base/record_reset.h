// Putting a state record back to its start values.
#pragma once

#include <memory>

// Re-applies every default member initialiser of record, also to the
// atomics and mutexes that plain assignment cannot copy. The record must not
// be in use meanwhile (a test between cases, or start-up before the threads
// run), and the heap blocks it owns must be freed first.
template <typename state_record> void reinitialise(state_record& record)
{
    std::destroy_at(&record);
    std::construct_at(&record);
}
