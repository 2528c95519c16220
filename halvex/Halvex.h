// Halvex.dll: the recording and mixer library. Contract shared by the library and its callers.
// Every export uses the standard calling convention. Mixer results are 0 for success, -1 when no
// device is selected (or the device number is out of range), -2 when the needed control, line or
// source is missing, -3 when reading or writing a control failed. Recorder codes are 16-bit.
#pragma once

#include <windows.h>
#include <cstdint>

// Name buffers handed to the description exports hold at least this many bytes (the longest name
// a mixer reports is 64 characters with its terminator).
constexpr uint32_t HALVEX_NAME_SIZE = 64;

// The record path holds at most this many characters.
constexpr uint32_t HALVEX_MAX_PATH = 259;

// Posted by the system to the callback window (lParam: the changed control's identifier).
constexpr UINT HALVEX_MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr UINT HALVEX_MM_MIXM_CONTROL_CHANGE = 0x3D1;

enum : int32_t {
    HALVEX_OK = 0,
    HALVEX_NO_DEVICE = -1,
    HALVEX_NO_CONTROL = -2,
    HALVEX_CONTROL_FAILED = -3,
};

enum : uint16_t {
    HALVEX_RECORD_FORMAT = 201,
    HALVEX_RECORD_BUFFERS = 202,
    HALVEX_RECORD_FILE = 203,
    HALVEX_RECORD_OPEN = 204,
    HALVEX_RECORD_START = 205,
    HALVEX_RECORD_RUNNING = 206,
    HALVEX_RECORD_NO_PATH = 207,
};

// X(return type, name, parameter list). Booleans are one byte wide; channel arrays hold two values.
#define HALVEX_EXPORTS(X) \
    X(HWND, KWSetCallbackWindow, (HWND window)) \
    X(int32_t, KWGetNumberOfOutputDevices, ()) \
    X(int32_t, KWGetOutputDeviceDescription, (int32_t device, char* name)) \
    X(int32_t, KWSelectOutputDevice, (int32_t device)) \
    X(int32_t, KWDeSelectOutputDevice, ()) \
    X(int32_t, KWUnmuteOutput, ()) \
    X(int32_t, KWGetCurrentOutputLevel, ()) \
    X(int32_t, KWSetCurrentOutputLevel, (int32_t level)) \
    X(int32_t, KWGetCurrentOutputVolSetting, (int32_t channels, int32_t* values)) \
    X(int32_t, KWSetCurrentOutputVolSetting, (int32_t channels, int32_t* values)) \
    X(int32_t, KWGetNumberOfInputDevices, ()) \
    X(int32_t, KWGetInputDeviceDescription, (int32_t device, char* name)) \
    X(int32_t, KWSelectInputDevice, (int32_t device)) \
    X(int32_t, KWDeSelectInputDevice, ()) \
    X(int32_t, KWGetNumberOfInputSources, ()) \
    X(int32_t, KWGetInputSourceDescription, (int32_t index, char* name)) \
    X(int32_t, KWGetMicrophoneSourceIndex, ()) \
    X(int32_t, GetCDMuteIndex, ()) \
    X(int32_t, KWGetCDAudioIndex, ()) \
    X(int32_t, KWSelectInputSource, (int32_t index)) \
    X(int32_t, KWIsCurrentInputSourceSelected, (int32_t index)) \
    X(int32_t, KWIsMixerMuxType, ()) \
    X(int32_t, KWIsMixerMixerType, ()) \
    X(int32_t, KWGetCurrentInputLevel, ()) \
    X(int32_t, KWSetCurrentInputLevel, (int32_t level)) \
    X(int32_t, KWGetCurrentInputVolSetting, (int32_t channels, int32_t* values)) \
    X(int32_t, KWSetCurrentInputVolSetting, (int32_t channels, int32_t* values)) \
    X(int32_t, KWGetMixMuxSetting, (int32_t mixer, int32_t control, int32_t index)) \
    X(void, KWGetVolumeIDs, (int32_t* waveOutVolume, int32_t* recordVolume, int32_t* muxOrMixer, int32_t* sourceVolume)) \
    X(int32_t, KWGetMuteStatus, (int32_t control)) \
    X(int32_t, KWChangeMuteStatus, (int32_t control, int32_t value)) \
    X(uint16_t, AudioStartRecord, (char* path, int32_t samplesPerSec, int32_t bitsPerSample, int32_t channels, int16_t source, uint8_t levelOnly)) \
    X(uint16_t, AudioStopRecord, ()) \
    X(uint16_t, AudioPauseRecord, (uint8_t pause)) \
    X(int32_t, AudioGetRecordLevel, (int32_t* left, int32_t* right)) \
    X(void, KWEnableAutoLevelAdjustment, (int32_t enable))

// Pointer types for callers that bind by name: halvex::P_AudioStartRecord and so on. The engine
// exports three of the same names with other signatures, so the prototypes are declared only where
// the library itself is built.
namespace halvex {
#define HALVEX_POINTER_TYPE(ret, name, params) using P_##name = ret(WINAPI*) params;
HALVEX_EXPORTS(HALVEX_POINTER_TYPE)
#undef HALVEX_POINTER_TYPE
}  // namespace halvex

#ifdef HALVEX_BUILD
#define HALVEX_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
HALVEX_EXPORTS(HALVEX_DECLARE_EXPORT)
}
#undef HALVEX_DECLARE_EXPORT
#endif
