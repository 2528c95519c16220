// The length and the average bit rate that Nestovar reports for an MP3 stream.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nestovar {

// The whole milliseconds of `samples` per channel at `rate`, in 64 bits. The export's result is a
// 32-bit length, so a stream that claims more (its header can say anything) gives the largest one,
// INT32_MAX ms (about 24.8 days); no samples or no rate give 0.
inline int32_t Mp3LengthMs(int64_t samples, int64_t rate) {
    if (samples <= 0 || rate <= 0) return 0;
    // Whole seconds first: samples x 1000 would pass 64 bits for the largest counts.
    const int64_t seconds = samples / rate;
    if (seconds > INT32_MAX / 1000) return INT32_MAX;
    const int64_t ms = seconds * 1000 + samples % rate * 1000 / rate;
    return int32_t(std::min<int64_t>(ms, INT32_MAX));
}

// The average bit rate in kbit/s of `bytes` of audio holding `samples` per channel at `rate`, within
// what MP3 frames carry (8 to 640 kbit/s): the counts of a damaged file can be anything. 0 when there is
// nothing to average over.
inline int32_t AverageKbps(uint64_t bytes, int64_t samples, int64_t rate) {
    if (samples <= 0 || rate <= 0) return 0;
    const double kbps = double(bytes) * 8.0 / (double(samples) / double(rate)) / 1000.0 + 0.5;
    return int32_t(std::clamp(kbps, 8.0, 640.0));
}

}  // namespace nestovar
