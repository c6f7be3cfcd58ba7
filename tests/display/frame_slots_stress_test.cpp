// The slot protocol under load: the program thread writes cells, the
// producer draws frames, the display side takes them, all at once. Run under
// ThreadSanitizer too: a producer write into the shown slot is a data race
// on its pixels there, and a changed checksum here.
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_producer.h"
#include "runtime/screen/images.h"
#include "tests/support/screen_fixture.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

namespace {

#ifdef AGE_SANITIZED
constexpr std::int32_t producer_runs = 600;
#else
constexpr std::int32_t producer_runs = 3000;
#endif

std::uint64_t checksum(const frame_slot& slot)
{
    std::uint64_t sum = 1469598103934665603ULL;
    const std::size_t count = static_cast<std::size_t>(slot.width) * static_cast<std::size_t>(slot.height);
    for (std::size_t i = 0; i < count; i += 7) {
        sum = (sum ^ slot.pixels[i]) * 1099511628211ULL;
    }
    return sum;
}

struct slot_census {
    std::int32_t writing = 0;
    std::int32_t shown = 0;
};

slot_census count_slots()
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    slot_census census;
    for (const auto& slot : fp.slots) {
        census.writing += slot.state == slot_writing ? 1 : 0;
        census.shown += slot.state == slot_shown ? 1 : 0;
    }
    return census;
}

class frame_slots_stress_test : public screen_test {};

TEST_F(frame_slots_stress_test, producer_and_display_never_share_a_slot)
{
    std::atomic<bool> producing{true};
    std::uint8_t* cells = image_at(images.visible_page.load()).pixels;

    std::thread program([&] {
        std::uint32_t n = 0;
        while (producing.load()) {
            const std::uint32_t cell = (n * 37U) % 2000U;
            shared_store_cell(cells + cell * 2, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8));
            ++n;
            std::this_thread::yield();
        }
    });
    // On a busy machine the producer can finish its runs before this thread
    // is scheduled at all: it goes on until frames were taken here too, up
    // to a bound that only a display side taking nothing reaches.
    constexpr std::int32_t frames_to_take = 10;
    std::atomic<std::int32_t> frames_taken{0};
    std::int32_t runs = 0;
    std::thread producer([&] {
        while (runs < producer_runs || (frames_taken.load() < frames_to_take && runs < 100 * producer_runs)) {
            produce_frame();
            frame_producer.frame_counter.fetch_add(1);
            ++runs;
        }
        producing.store(false);
    });

    std::int32_t taken = 0;
    std::int32_t shown = -1;
    std::int64_t shown_serial = 0;
    std::uint64_t shown_sum = 0;
    std::int32_t most_writing = 0;
    std::int32_t most_shown = 0;
    bool shown_slot_changed = false;
    bool serial_went_back = false;
    while (producing.load()) {
        if (shown >= 0 && checksum(frame_producer.slots[shown]) != shown_sum) {
            shown_slot_changed = true;
        }
        const display_choice choice = take_newest_frame();
        const slot_census census = count_slots();
        most_writing = census.writing > most_writing ? census.writing : most_writing;
        most_shown = census.shown > most_shown ? census.shown : most_shown;
        if (choice.shown >= 0 && choice.shown != choice.previous) {
            const frame_slot& slot = frame_producer.slots[choice.shown];
            serial_went_back = serial_went_back || slot.serial <= shown_serial;
            shown = choice.shown;
            shown_serial = slot.serial;
            shown_sum = checksum(slot);
            frames_taken.store(++taken);
        }
    }
    producer.join();
    program.join();

    EXPECT_FALSE(shown_slot_changed) << "the producer wrote into the shown slot";
    EXPECT_FALSE(serial_went_back);
    EXPECT_LE(most_writing, 1);
    EXPECT_LE(most_shown, 1);
    EXPECT_GE(taken, frames_to_take) << "the display side took no frames in " << runs << " runs";
    EXPECT_EQ(frame_producer.latest_frame_serial.load(), runs);
}

} // namespace
