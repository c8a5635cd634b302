/*
 * Prints a message to stderr inside a translated format.
 */
#include "window/say.h"

#include <cstdio>

#include "translation/translation.h"

namespace vk {

// Percent signs in the message print literally.
void say(const std::string& message) { std::fprintf(stderr, tr("vorkandelita: %s\n"), message.c_str()); }

}  // namespace vk
