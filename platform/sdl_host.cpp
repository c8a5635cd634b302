// Placeholder until the window host lands.
#include "platform/window_host.h"

namespace vk {
std::unique_ptr<Host> open_window_host(std::string& error) {
    error = "the window host is not built yet";
    return nullptr;
}
}  // namespace vk
