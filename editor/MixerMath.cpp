// The mixer panel's arithmetic, in 64 bits so that no bound or position wraps.
#include "editor/MixerMath.h"

#include <algorithm>

#include "vcl/SysUtils.h"

// Turns slider positions into channel volumes, and a volume into a place on a slider's scale. The
// two volume functions measure the distance from maximum, multiply before dividing and clamp to
// 0..bound; an empty scale gives 0.
uint32_t MixerVolumeBound(uint32_t code, uint32_t maximum) { return code != 0 || maximum == 0 ? 65535u : maximum; }

int MixerSliderFromVolume(uint32_t volume, int sliderMax, uint32_t bound) {
    if (bound == 0) bound = 65535;
    return int(vcl::Round(double(volume) * sliderMax / bound));
}

static uint32_t Clamp(int64_t v, uint32_t bound) { return uint32_t(std::max<int64_t>(0, std::min<int64_t>(v, bound))); }

void MixerVolumePair(int position, int balance, int minimum, int maximum, uint32_t bound, uint32_t pair[2]) {
    const int64_t range = int64_t(maximum) - minimum;
    const int64_t louder = range <= 0 ? 0 : (int64_t(maximum) - position) * bound / range;
    const int64_t centre = range / 2;
    const int64_t middle = (int64_t(minimum) + maximum) / 2;
    const int64_t offset = int64_t(balance) - middle;
    // On 0..100 with bound 65535, position 25 and balance 75 give louder 49151 and offset 25: the
    // right channel keeps 49151, the left loses round(49151 x 25 / 50) = 24576 and gets 24575.
    if (balance < centre) {
        pair[0] = Clamp(louder, bound);
        pair[1] = Clamp(louder + (centre == 0 ? 0 : vcl::Round(double(louder) * offset / centre)), bound);
    } else {
        pair[1] = Clamp(louder, bound);
        pair[0] = Clamp(louder - (centre == 0 ? 0 : vcl::Round(double(louder) * offset / centre)), bound);
    }
}

uint32_t MixerVolumeOne(int position, int minimum, int maximum, uint32_t bound) {
    const int64_t range = int64_t(maximum) - minimum;
    return range <= 0 ? 0 : Clamp(int64_t(bound) * (int64_t(maximum) - position) / range, bound);
}
