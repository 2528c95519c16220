// Device counts, descriptions, selection and the preferred devices, straight from winmm.
#include "Corvash.h"
#include "Engine.h"
#include "Audio.h"

#include <mmsystem.h>
#include <cstring>

namespace corvash {
namespace {

// Answers device questions by asking winmm on each call and keeps just the two selected indexes. A
// selection is checked against the current device count when it is made, stored atomically, and
// turned into a winmm id when InputDeviceId or OutputDeviceId is called. A negative index stands
// for the system's preferred device and becomes WAVE_MAPPER.
std::atomic<int32_t> g_inputDevice{-1};
std::atomic<int32_t> g_outputDevice{-1};

constexpr UINT kPreferredGet = 0x2015;  // DRVM_MAPPER_PREFERRED_GET

// strncpy adds no terminator when the name fills the space, and pads a shorter name with zeros.
// The caller's buffer must therefore hold the full 256 bytes even for a short name.
void CopyName(char* out, const char* name) {
    strncpy(out, name, CORVASH_DESCRIPTION_SIZE - 1);
    out[CORVASH_DESCRIPTION_SIZE - 1] = '\0';
}

}  // namespace

UINT InputDeviceId() {
    const int32_t d = g_inputDevice.load();
    return d < 0 ? WAVE_MAPPER : UINT(d);
}

UINT OutputDeviceId() {
    const int32_t d = g_outputDevice.load();
    return d < 0 ? WAVE_MAPPER : UINT(d);
}

}  // namespace corvash

using namespace corvash;

extern "C" {

int32_t WINAPI GetNumberOfInputDevices() { return int32_t(waveInGetNumDevs()); }

int32_t WINAPI GetNumberOfOutputDevices() { return int32_t(waveOutGetNumDevs()); }

uint16_t WINAPI GetInputDeviceDescription(int32_t index, char* description) {
    if (!description) return CORVASH_INPUT_DESCRIPTION;
    // Emptied first, so a bad index or a failed query leaves an empty string and not old text.
    description[0] = '\0';
    if (index < 0 || UINT(index) >= waveInGetNumDevs()) return CORVASH_INPUT_DESCRIPTION;
    WAVEINCAPSA caps{};
    if (waveInGetDevCapsA(UINT(index), &caps, sizeof caps) != MMSYSERR_NOERROR) return CORVASH_INPUT_DESCRIPTION;
    CopyName(description, caps.szPname);
    return 0;
}

uint16_t WINAPI GetOutputDeviceDescription(int32_t index, char* description) {
    if (!description) return CORVASH_OUTPUT_DESCRIPTION;
    description[0] = '\0';
    if (index < 0 || UINT(index) >= waveOutGetNumDevs()) return CORVASH_OUTPUT_DESCRIPTION;
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(UINT(index), &caps, sizeof caps) != MMSYSERR_NOERROR) return CORVASH_OUTPUT_DESCRIPTION;
    CopyName(description, caps.szPname);
    return 0;
}

// -1 selects the system's preferred device.
uint16_t WINAPI SelectInputDevice(int32_t index) {
    // The sign is tested before the cast, because -1 as a UINT would be larger than any device
    // count.
    if (index < -1 || (index >= 0 && UINT(index) >= waveInGetNumDevs())) return CORVASH_BAD_INPUT_INDEX;
    g_inputDevice.store(index);
    return 0;
}

uint16_t WINAPI SelectOutputDevice(int32_t index) {
    if (index < -1 || (index >= 0 && UINT(index) >= waveOutGetNumDevs())) return CORVASH_BAD_OUTPUT_INDEX;
    g_outputDevice.store(index);
    return 0;
}

uint16_t WINAPI GetPreferredInputDeviceIndex(int32_t* index) {
    if (!index) return CORVASH_PREFERRED_INPUT;
    DWORD device = DWORD(-1), flags = 0;
    // The query goes to the mapper, not to an opened device. The index is stored only on success,
    // so a failed call leaves the caller's value alone.
    if (waveInMessage(HWAVEIN(UINT_PTR(WAVE_MAPPER)), kPreferredGet, DWORD_PTR(&device), DWORD_PTR(&flags)) !=
        MMSYSERR_NOERROR)
        return CORVASH_PREFERRED_INPUT;
    *index = int32_t(device);
    return 0;
}

uint16_t WINAPI GetPreferredOutputDeviceIndex(int32_t* index) {
    if (!index) return CORVASH_PREFERRED_OUTPUT;
    DWORD device = DWORD(-1), flags = 0;
    if (waveOutMessage(HWAVEOUT(UINT_PTR(WAVE_MAPPER)), kPreferredGet, DWORD_PTR(&device), DWORD_PTR(&flags)) !=
        MMSYSERR_NOERROR)
        return CORVASH_PREFERRED_OUTPUT;
    *index = int32_t(device);
    return 0;
}

}  // extern "C"
