/*
 * Puts a function in the platform record that logs each message box and returns the next queued
 * answer, or a default once the queue is empty. Installing and answering take the same lock, so
 * boxes raised on several threads are recorded one at a time.
 */
#include "tests/support/scripted_message_boxes.h"

#include "runtime/platform/platform.h"

#include <mutex>

scripted_boxes_record scripted_boxes;

namespace {

std::mutex boxes_lock;

std::int32_t scripted_message_box(const char* text, const char* caption, std::uint32_t type)
{
    std::lock_guard<std::mutex> guard(boxes_lock);
    auto& b = scripted_boxes;
    b.shown.push_back({text, caption, type});
    if (!b.answers.empty()) {
        const std::int32_t answer = b.answers.front();
        b.answers.pop_front();
        return answer;
    }
    return (type & box_yes_no) != 0 ? box_result_yes : box_result_ok;
}

} // namespace

void install_scripted_message_boxes()
{
    std::lock_guard<std::mutex> guard(boxes_lock);
    scripted_boxes = scripted_boxes_record{};
    platform.message_box = scripted_message_box;
}
