// The main of every test program: GoogleTest's, and after each case a check
// that no wait of the runtime needed its safety limit to see what it waits
// for. Every limit is capped at test_wait_cap_ms here, so a wake-up that
// nobody raises fails its case within seconds instead of costing it a
// minute.
#include "runtime/base/wake.h"

#include <gtest/gtest.h>

namespace {

void start_checking()
{
    reset_wake_checks();
    wake_checks.limit_cap_ms.store(test_wait_cap_ms);
}

class missed_wake_check : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*info*/) override { start_checking(); }

    // Runs before the result printer's end of the case, so the failure is
    // the case's own.
    void OnTestEnd(const ::testing::TestInfo& /*info*/) override
    {
        const auto& w = wake_checks;
        const std::int32_t missed = w.missed.load();
        if (missed == 0) {
            return;
        }
        const char* file = w.first_missed_file.load();
        ADD_FAILURE_AT(file != nullptr ? file : "(a wait)", w.first_missed_line.load())
            << "this wait slept out its safety limit (" << test_wait_cap_ms
            << " ms in the tests) and then found what it waits for: whatever made that hold raised no wake-up ("
            << missed << " such wait" << (missed == 1 ? "" : "s") << " in this case)";
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    start_checking();
    ::testing::UnitTest::GetInstance()->listeners().Append(new missed_wake_check);
    return RUN_ALL_TESTS();
}
