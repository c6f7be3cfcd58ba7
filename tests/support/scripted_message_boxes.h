// A message-box responder for tests: records every box and answers from a
// queue, so no test ever waits for a person.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct recorded_box {
    std::string text;
    std::string caption;
    std::uint32_t type = 0;
};

struct scripted_boxes_record {
    std::vector<recorded_box> shown;
    // Answers handed out in order; when empty, OK boxes answer OK and Yes/No
    // boxes answer Yes.
    std::deque<std::int32_t> answers;
};

extern scripted_boxes_record scripted_boxes;

// Installs the responder in the platform record and forgets earlier boxes.
void install_scripted_message_boxes();
