// The recorder's message thread, started when the library is loaded.
#pragma once

#include <windows.h>

namespace halvex {

void StartRecorderThread(HINSTANCE library);

}  // namespace halvex
