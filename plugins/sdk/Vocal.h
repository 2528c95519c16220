// Pieces shared by the vocal-reducer engines.
#pragma once

#include <cmath>

#include "Blocks.h"
#include "Dsp.h"

namespace dsp {

// The format the vocal-reducer host leaves in a block at offset 20; the one passed when that is empty.
inline WAVEFORMATEX VocalFormat(const void* block, size_t offset, const WAVEFORMATEX& passed) {
    const WAVEFORMATEX kept = BlockFormat(block, offset);
    return SupportedFormat(kept) ? kept : passed;
}

// A band of frequencies taken out of a signal: two band-pass sections in a row, each with 0 dB and no
// phase shift at the band's centre, so the band's centre cancels exactly when subtracted.
class Band {
public:
    void Set(double rate, double low, double high) {
        const double nyquist = rate / 2;
        if (high <= 0 || high > nyquist * 0.95) high = nyquist * 0.95;
        if (low < 10) low = 10;
        if (high <= low * 1.01) high = low * 1.01;
        const double centre = std::sqrt(low * high), q = centre / (high - low);
        a_.BandPass(rate, centre, q);
        b_.BandPass(rate, centre, q);
    }
    float Run(float x) { return b_.Run(a_.Run(x)); }

private:
    Biquad a_, b_;
};

}  // namespace dsp
