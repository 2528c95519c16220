// The file position that the Ogg Vorbis reader's tell callback reports.
#pragma once

#include <climits>
#include <cstdint>

namespace quendry {

// The position as the callback's long (32 bits on Windows) holds it, or -1 (a failure) past that: a
// position cut to 32 bits would make the reader take a file past 2 GiB for another length.
inline long TellPosition(int64_t at) { return at < 0 || at > LONG_MAX ? -1L : long(at); }

}  // namespace quendry
