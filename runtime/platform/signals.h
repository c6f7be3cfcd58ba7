// Signals. A handler only notes its signal and wakes the signal thread; the
// report (a box, a line, the end of the process) runs there, on an ordinary
// thread, where locks, allocation and other processes are safe.
#pragma once

#include <atomic>
#include <cstdint>

struct signal_watch_record {
    // The pipe through which a handler wakes the signal thread; -1 while
    // closed. Written by open_signal_pipe at start-up, before any handler
    // that reads them is installed; read by the handlers and the thread.
    // On Windows both hold the value of one event's handle, which the
    // exception handler sets.
    std::atomic<int> read_end{-1};
    std::atomic<int> write_end{-1};
    // The floating-point signal's report. Written by install_fpe_handler
    // before the handler goes in; read by the signal thread after the byte
    // that the handler wrote behind it.
    std::atomic<void (*)()> fpe_report{nullptr};
    // Set by the handler, taken by the signal thread: the byte in the pipe
    // only wakes, this says which signal came.
    std::atomic<std::int32_t> fpe_noted{0};
    // The signal thread's alone: each report runs once.
    bool fpe_reported = false;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free,
              "a handler may touch only lock-free atomics");

extern signal_watch_record signal_watch;

// Closes the pipe and forgets the report (tests).
void reset_signal_watch();

// A write to a pipe that nobody reads fails with an error instead of ending
// the process: standard error may be such a pipe, and a line to it must
// never change how the program ends or keep a box from showing.
void ignore_broken_pipes();

// An ignored SIGCHLD, inherited from whatever started the program, would
// have the system reap a box process the moment it ends: its number could
// then be another process's by the time the program ends the box's group.
// Back at its default, every child waits for the program's own wait.
void restore_child_signal();

// Opens the pipe of the signal thread; 0, or the system's error number.
std::int32_t open_signal_pipe();

// The signal thread's body: sleeps until a handler notes a signal and runs
// that signal's report. Returns only when the pipe is closed.
void signal_thread();

// The signal thread's step once woken: runs the report of a noted signal,
// once (signals.cpp, for each system's signal thread).
void run_noted_reports();

// Installs the floating-point signal's handler. It notes the signal and
// wakes the signal thread, which calls report once. A thread whose own
// instruction raised the signal (a division by zero) is parked in the
// handler for good: returning would run the same instruction again. With
// no signal pipe open the signal ends the process as if unhandled.
void install_fpe_handler(void (*report)());
