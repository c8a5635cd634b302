// The standard descriptors of a program that writes files: any of 0, 1 and 2 that arrived closed is
// opened on /dev/null, so that no file or connection the program opens later takes its place (a video
// as descriptor 1 would get the report, as 2 the messages). Call first in main.
#pragma once

namespace vk {

void open_standard_descriptors();

}  // namespace vk
