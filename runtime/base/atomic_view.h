// Atomic access to a plain object that is not a std::atomic (a byte of PC
// memory, a field of a record that is zeroed and copied as a whole), as
// std::atomic_ref gives it; not every standard library the program is built
// with has std::atomic_ref (Emscripten's lacks it). The compiler's own
// atomic built-ins on the object's address do the same on every target.
#pragma once

#include <atomic>

template <typename value_type> class atomic_view {
    static_assert(__atomic_always_lock_free(sizeof(value_type), nullptr), "only lock-free sizes are viewed");

  public:
    // object must be aligned to its size.
    explicit atomic_view(value_type& object) : address(&object) {}

    value_type load(std::memory_order order = std::memory_order_seq_cst) const
    {
        return __atomic_load_n(address, built_in_order(order));
    }

    void store(value_type value, std::memory_order order = std::memory_order_seq_cst) const
    {
        __atomic_store_n(address, value, built_in_order(order));
    }

    bool compare_exchange_strong(value_type& expected, value_type desired,
                                 std::memory_order order = std::memory_order_seq_cst) const
    {
        return __atomic_compare_exchange_n(address, &expected, desired, false, built_in_order(order),
                                           built_in_order(failure_order(order)));
    }

  private:
    static constexpr int built_in_order(std::memory_order order)
    {
        switch (order) {
        case std::memory_order_relaxed:
            return __ATOMIC_RELAXED;
        case std::memory_order_consume:
            return __ATOMIC_CONSUME;
        case std::memory_order_acquire:
            return __ATOMIC_ACQUIRE;
        case std::memory_order_release:
            return __ATOMIC_RELEASE;
        case std::memory_order_acq_rel:
            return __ATOMIC_ACQ_REL;
        default:
            return __ATOMIC_SEQ_CST;
        }
    }

    // A failed exchange only loads: it cannot release.
    static constexpr std::memory_order failure_order(std::memory_order order)
    {
        if (order == std::memory_order_acq_rel) {
            return std::memory_order_acquire;
        }
        return order == std::memory_order_release ? std::memory_order_relaxed : order;
    }

    value_type* address;
};
