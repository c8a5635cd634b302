#include "show/key_rules.h"

namespace vk {

namespace {
constexpr const char* kCreditLine = "Sia programa parase Zortenviklamas";
constexpr const char* kBlankLine = "                                  ";  // as long as the credit line
}  // namespace

void show_credit(Platform& io) {
    io.set_text_colour(4);
    io.locate(1, 1);
    io.print_text(kCreditLine, true);
    io.wait_key();  // the key only dismisses the line
    io.locate(1, 1);
    io.print_text(kBlankLine, true);
}

void silent_pause(Platform& io) { io.tone(30000, 0.2f); }

}  // namespace vk
