// A small program for the window test: the runtime's mode-0 screen with
// known text, a producer loop in place of the pacing thread (a frame every
// 32 ms), and the real window. Commands on standard input:
//   stop-frames   the producer loop stops running the producer
//   counts        prints "counts <display callbacks> <swaps> <drawings>"
//   wake          wakes the event loop as a published frame does, prints "woken"
//   quit          ends the process with status 0 (also at end of input)
// It prints "close requested" once the window's close button has reached
// the runtime, and keeps running.
#include "tests/display/window_probe.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/window.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/platform_x11.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/scripted_message_boxes.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> producing{true};

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void print_probe_page()
{
    for (const char* line : probe_lines) {
        print_string(test_string(line), 1);
    }
    image_record& page = image_at(images.visible_page.load());
    for (std::size_t i = 0; i < probe_cells.size(); ++i) {
        std::uint8_t* cell = page.pixels + (probe_cell_row * page.width + static_cast<std::int32_t>(i)) * 2;
        shared_store_cell(cell, probe_cells[i].code, probe_cells[i].attribute);
    }
}

// Stands in for the keyboard translation, which this program does not link:
// the close request is noted the way the runtime notes it.
std::int32_t note_close_request(std::int32_t type, std::int32_t, std::int32_t)
{
    if (type != window_event_close) {
        return -1;
    }
    runtime_flags.close_requested.fetch_or(close_by_window);
    return 0;
}

void producer_loop()
{
    bool close_reported = false;
    for (;;) {
        sleep_ms(32);
        if (producing.load()) {
            produce_frame();
        }
        frame_producer.frame_counter.fetch_add(1);
        if (!close_reported && runtime_flags.close_requested.load() != 0) {
            close_reported = true;
            say("close requested");
        }
    }
}

void command_loop()
{
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "stop-frames") {
            producing.store(false);
            say("frames stopped");
        } else if (command == "wake") {
            platform.notify_frame_ready();
            say("woken");
        } else if (command == "counts") {
            char line[96];
            std::snprintf(line, sizeof line, "counts %" PRId64 " %" PRId64 " %" PRId64, window.display_callbacks.load(),
                          window.swap_count.load(), window.drawings.load());
            say(line);
        } else if (command == "quit") {
            break;
        }
    }
    end_process(0);
}

} // namespace

int main(int argc, char** argv)
{
    install_x11_platform();
    install_scripted_message_boxes();
    reset_runtime_flags();
    reset_frame_producer();
    build_test_screen();
    make_one_space_string();
    print_probe_page();
    hardware_images = list_new(64);
    reset_window();
    layer_hooks.window_event = note_close_request;
    std::thread(producer_loop).detach();
    std::thread(command_loop).detach();
    window_setup(argc, argv);
    return 0;
}
