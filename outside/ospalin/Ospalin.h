// Ospalin.dll: the mixer helper of the editor's mixer panel. Contract shared by the library and the
// program. Every export uses the standard calling convention; results are 0 for success or one of
// the codes below unless said otherwise.
#pragma once

#include <windows.h>
#include <cstdint>

// Posted by Ospalin's own thread to the window given to SetKWMixCallbackWindow.
constexpr UINT WM_MIXER_OUTPUT_VOLUME_CHANGED = 0x07E9;
constexpr UINT WM_MIXER_INPUT_VOLUME_CHANGED = 0x07EA;
// lParam: the index of the newly selected record source.
constexpr UINT WM_MIXER_INPUT_SOURCE_CHANGED = 0x07EB;

// Record-source names are written into buffers of this many bytes, zero-terminated.
constexpr uint32_t OSPALIN_SOURCE_NAME_SIZE = 65;

// X(return type, name, parameter list). Volumes are per channel, left then right.
#define OSPALIN_EXPORTS(X) \
    X(uint32_t, SetKWMixCallbackWindow, (HWND window)) \
    X(uint32_t, CreateKWMixCallbackThread, ()) \
    X(int32_t, GetNumberOfInputDevices, ()) \
    X(int32_t, GetNumberOfOutputDevices, ()) \
    X(uint32_t, SelectInputDevice, (int32_t index)) \
    X(uint32_t, SelectOutputDevice, (int32_t index)) \
    X(uint32_t, DeselectInputDevice, ()) \
    X(uint32_t, DeselectOutputDevice, ()) \
    X(uint32_t, GetNumberOfInputSources, (int32_t* count)) \
    X(uint32_t, GetInputSourceDescription, (int32_t index, char* name)) \
    X(uint32_t, IsCurrentInputSourceSelected, (int32_t index)) \
    X(uint32_t, GetMicrophoneSourceIndex, (int32_t* index)) \
    X(uint32_t, SelectInputSource, (int32_t index)) \
    X(uint32_t, GetOutputVolumeBounds, (uint32_t* minimum, uint32_t* maximum)) \
    X(uint32_t, GetInputVolumeBounds, (uint32_t* minimum, uint32_t* maximum)) \
    X(uint32_t, GetCurrentOutputVolSetting, (uint32_t channels, uint32_t* values)) \
    X(uint32_t, SetCurrentOutputVolSetting, (uint32_t channels, const uint32_t* values)) \
    X(uint32_t, GetCurrentInputVolSetting, (uint32_t channels, uint32_t* values)) \
    X(uint32_t, SetCurrentInputVolSetting, (uint32_t channels, const uint32_t* values))

#ifdef OSPALIN_BUILDING
#define OSPALIN_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
OSPALIN_EXPORTS(OSPALIN_DECLARE_EXPORT)
}
#undef OSPALIN_DECLARE_EXPORT
#endif

enum : uint32_t {
    OSPALIN_OK = 0,
    OSPALIN_OUT_OF_MEMORY = 101,
    OSPALIN_OUTPUT_DESCRIPTION = 102,
    OSPALIN_BAD_OUTPUT_INDEX = 103,
    OSPALIN_NO_OUTPUT_MIXER = 104,
    OSPALIN_OUTPUT_MIXER_OPEN = 105,
    OSPALIN_NO_OUTPUT_DEVICE = 106,
    OSPALIN_NO_CONTROLS = 107,
    OSPALIN_CONTROL_READ = 108,
    OSPALIN_CONTROL_WRITE = 109,
    OSPALIN_INPUT_DESCRIPTION = 110,
    OSPALIN_BAD_INPUT_INDEX = 111,
    OSPALIN_NO_INPUT_MIXER = 112,
    OSPALIN_INPUT_MIXER_OPEN = 113,
    OSPALIN_NO_INPUT_DEVICE = 114,
    OSPALIN_OUTPUT_BOUNDS = 115,
    OSPALIN_INPUT_BOUNDS = 116,
};
