// The simulated sound card of the test build of Halvex.dll: one wave-out and one wave-in device (or one
// for each input), an output mixer (speakers) and input mixers (wave-in) built from a small description, and a
// wave-in that delivers a known signal whose amplitude follows the recorded source's volume.
//
// Description: "key=value" pairs separated by ';' (all optional):
//   input=mux|mixer|mute     how the input mixer chooses its source (default mux)
//   sources=Name[@kind],...  the input mixer's source lines; kind cd, mic, wave or line (default)
//   outputs=Name[@kind],...  the output mixer's source lines (default "Wave@wave")
//   reversed=1               MUX and MIXER items listed in the reverse order of the lines
//   min=N, max=N             bounds of every volume control (default 0 and 65535)
//   outname=T, inname=T      the devices' product names
//   peak=N                   the signal's peak at full source volume (default 32768: full scale;
//                            larger values clip)
//   square=1                 a square wave instead of the default pattern
//   speed=N                  how many times faster than real time the wave-in runs (default 4)
//   devices=Name[@kind],...  instead of one wave-in device with all the sources: one device for each,
//                            named after its line, with an input mixer of its own holding that line
//                            (as the newest systems show every input)
//   default=N                the device the wave mapper records from (default 0)
// The card starts from the description in the environment variable KESTRUNE_HALVEX_FAKE (empty when
// unset), so a program that loads the library from its folder can be given a card.
// Control identifiers are unique over both mixers; every change of a control posts
// MM_MIXM_CONTROL_CHANGE to each window that opened a handle on its mixer.
#pragma once

#include <cstdint>

struct HalvexFakeWaveIn {
    int32_t opens;     // devices opened (format queries not counted)
    int32_t closes;    // devices closed
    int32_t queued;    // buffers the device holds now
    int32_t misuse;    // calls a real driver refuses: unprepare or close while buffers are queued,
                       // queueing an unprepared buffer, a closed or unknown handle
    uint32_t bufferBytes;  // length of the last buffer queued
    uint64_t bytesDelivered;
};

#define HALVEX_FAKE_EXPORTS(X) \
    X(int32_t, HalvexFakeSetup, (const char* description)) \
    X(int32_t, HalvexFakeControl, (int32_t mixer, const char* line, const char* kind)) \
    X(uint32_t, HalvexFakeValue, (int32_t control, int32_t item)) \
    X(void, HalvexFakeSetValue, (int32_t control, uint32_t value)) \
    X(void, HalvexFakeFail, (const char* calls)) \
    X(void, HalvexFakeLowDisk, (const char* folder)) \
    X(void, HalvexFakeState, (HalvexFakeWaveIn* state)) \
    X(uint32_t, HalvexFakeDelivered, (uint8_t* out, uint32_t capacity))

// HalvexFakeSetup: resets the whole card to the description; -1 when it cannot be read.
// HalvexFakeControl: mixer 0 (output) or 1 + d (the input of wave-in device d); line "" is the
//   destination; kind "volume", "mute", "mux" or "mixer"; -1 when there is no such control.
// HalvexFakeValue: channel (or item) value of a control. HalvexFakeSetValue: all channels, as if
//   changed by another program (the notice is posted).
// HalvexFakeFail: a comma list of calls that fail from now on: read, write, open, start.
// HalvexFakeLowDisk: paths in this folder report 50 MiB free; all others 1 TiB.
// HalvexFakeDelivered: copies the bytes the wave-in delivered since the setup, in order; the count.
