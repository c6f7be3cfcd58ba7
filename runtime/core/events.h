// Event families dispatched at statement checkpoints.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Input devices (joysticks and the like) of the runtime's other facilities;
// only devices of the event-capable kind have event entries that are scanned.
constexpr std::int32_t input_device_count = 11;
constexpr std::int32_t events_per_device = 256;
constexpr std::int32_t device_kind_event_capable = 1;

struct input_device {
    std::int32_t kind = 0;
};

struct device_event {
    void (*handler)() = nullptr;
    std::uint8_t state = 0;
    std::uint8_t pending = 0;
};

struct event_tables_record {
    std::array<input_device, input_device_count> devices{};
    // 256 entries per device, zero-filled by static initialisation.
    device_event* device_events = nullptr;
    // Busy flags of the device and key-trap families.
    std::uint8_t device_family_busy = 0;
    std::uint8_t key_trap_family_busy = 0;
};

extern event_tables_record event_tables;

void event_tables_static_init();
void reset_event_tables();
