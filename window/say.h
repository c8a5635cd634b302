// What the window program tells on standard error, one line each after its name: errors, and where a
// picture was saved.
#pragma once

#include <string>

namespace vk {

void say(const std::string& message);

}  // namespace vk
