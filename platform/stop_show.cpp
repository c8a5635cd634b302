// How the programs stop a show: the stop is thrown, and whoever played the show catches it. Alone in its
// file, so a program that stops a show another way links its own in its place.
#include "platform/host.h"

namespace vk {

void stop_show(ShowInterrupted stop) { throw stop; }

}  // namespace vk
