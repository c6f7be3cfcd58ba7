// What the tests that run the error-box probe share: a connection to the
// test run's display, and no process of the probe outliving a case.
#pragma once

#include "tests/support/x_driver.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

#ifndef AGE_ERROR_PROBE
#error "AGE_ERROR_PROBE must name the error-box test build of the program"
#endif

// Generous limits, only against hanging: for a run to end, and for the
// processes and windows of one that ended to go.
constexpr std::chrono::seconds probe_end_limit{10};
constexpr std::chrono::seconds probe_gone_limit{5};

// The probe's error box, for the error in statement 3.
constexpr const char* error_box_caption = "Unhandled Error #6";

class probe_test : public ::testing::Test {
  protected:
    x_connection x;

    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || !x) {
            GTEST_SKIP() << "needs an X display";
        }
    }
    // Whatever a failed case left running goes with it.
    void TearDown() override
    {
        for (const pid_t pid : processes_running(AGE_ERROR_PROBE)) {
            kill(pid, SIGKILL);
        }
    }
};
