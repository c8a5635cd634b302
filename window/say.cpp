#include "window/say.h"

#include <cstdio>

namespace vk {

void say(const std::string& message) { std::fprintf(stderr, "vorkandelita: %s\n", message.c_str()); }

}  // namespace vk
