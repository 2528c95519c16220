// Corvash.dll: the player and edit engine. Contract shared by the engine and the program.
// Every export uses the standard calling convention and caller-owned ANSI paths; code results are
// 16-bit, 0 for success. A unit flag of 1 means sample frames, 0 milliseconds.
#pragma once

#include <windows.h>
#include <cstdint>

// Posted to the window given to SetCallbackWindow once per playback, when it ends or is stopped.
constexpr UINT WM_PLAYBACK_DONE = 0x0465;

// The block AudioGetFileInfo fills. Callers read the first four fields.
#pragma pack(push, 1)
struct TCorvashFileInfo {
    // AudioGetFileInfo assigns the block as a whole, so the caller must supply all 28 bytes even
    // if it reads only the first fields.
    uint16_t bits;
    uint16_t channels;
    // Computed from the frame count and the rate, not read as a separate value.
    uint32_t milliseconds;
    uint32_t rate;
    uint32_t frames;
    // Narrowed to 32 bits from the reader's byte count.
    uint32_t dataBytes;
    uint16_t blockAlign;
    uint16_t formatTag;
    // Written as zero, because the block is value-initialized before it is filled.
    uint32_t reserved;
};
#pragma pack(pop)
// The sizes add up as 2 + 2 + 4 * 4 + 2 + 2 + 4 = 28. A changed field fails here at compile time
// instead of shifting what callers read.
static_assert(sizeof(TCorvashFileInfo) == 28, "the file-info block is 28 bytes");

// The MP3 file-set block of AudioPlayMP3FilesSet (positions in milliseconds): 302 bytes, the file's
// zero-terminated path at byte 4. AudioGetPlaybackSetInfo writes the playing position (ms) at byte
// 260 of a buffer of at least 264 bytes.
constexpr uint32_t CORVASH_MP3_SET_SIZE = 302;
// Byte offset from the start of the 302-byte block.
constexpr uint32_t CORVASH_MP3_SET_PATH = 4;
constexpr uint32_t CORVASH_SET_INFO_SIZE = 264;
// The 32-bit position occupies bytes 260 to 263, which is why the buffer must hold at least 264.
constexpr uint32_t CORVASH_SET_INFO_POSITION = 260;

// X(return type, name, parameter list). Job cells are 32-bit on every build.
#define CORVASH_EXPORTS(X) \
    X(uint16_t, SetCallbackWindow, (HWND window)) \
    X(uint16_t, AudioPlayWave, (const char* file, uint32_t from, uint32_t unit, uint32_t reserved1, uint32_t reserved2, uint32_t to)) \
    X(uint16_t, AudioStop, ()) \
    X(uint16_t, AudioPause, ()) \
    X(uint16_t, AudioResume, ()) \
    X(uint32_t, AudioGetPosition, (uint32_t unit)) \
    X(uint16_t, AudioMoveTo, (uint32_t position, uint32_t unit)) \
    X(uint16_t, AudioGetPlaybackLevel, (int32_t* left, int32_t* right)) \
    X(uint16_t, AudioGetRecordLevel, (int32_t* left, int32_t* right)) \
    X(uint16_t, AudioStartRecord, (const char* file, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t source)) \
    X(uint16_t, AudioStopRecord, ()) \
    X(uint32_t, AudioGetRecordPosition, (uint32_t unit)) \
    X(uint16_t, AudioStartRecordLevelTest, (uint32_t rate, uint32_t bits, uint32_t channels)) \
    X(uint16_t, AudioStopRecordLevelTest, ()) \
    X(uint16_t, AudioGetFileInfo, (TCorvashFileInfo* info, const char* file, uint32_t reserved, uint32_t unit)) \
    X(uint16_t, AudioCut, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved, const char* dst)) \
    X(uint16_t, AudioCutInFile, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved, const char* clip, const char* dst)) \
    X(uint16_t, AudioCopy, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved)) \
    X(uint16_t, AudioCopyInFile, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved, const char* clip)) \
    X(uint16_t, AudioPasteEx, (const char* src, uint32_t position, uint32_t unit, uint32_t* job, uint32_t reserved, const char* clip, const char* dst)) \
    X(uint16_t, AudioClear, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved, const char* dst)) \
    X(uint16_t, AudioCrop, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved, const char* dst)) \
    X(uint16_t, AudioEditMute, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved, uint32_t channels, const char* dst)) \
    X(uint16_t, AudioEditTrimSilence, (const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, uint32_t reserved, uint32_t threshold, const char* dst)) \
    X(uint16_t, AudioInsertSilence, (const char* src, uint32_t position, uint32_t unit, uint32_t* job, uint32_t reserved, uint32_t milliseconds, const char* dst)) \
    X(uint16_t, AudioChangeFormat, (const char* src, const char* dst, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t* job, uint32_t reserved)) \
    X(uint32_t, AudioEditProcessIsOver, (uint32_t job)) \
    X(uint32_t, AudioEditGetProcessProgress, (uint32_t job)) \
    X(uint32_t, AudioEditGetReasonForProcessExit, (uint32_t job)) \
    X(uint16_t, AudioEditCancelPressed, (uint32_t job)) \
    X(uint16_t, AudioEditCloseHandle, (uint32_t* job)) \
    X(uint32_t, AudioEditCanPaste, ()) \
    X(uint16_t, AudioEditSetUndoRedo, (uint32_t enabled)) \
    X(uint16_t, SetTempPath, (const char* folder)) \
    X(int32_t, GetNumberOfInputDevices, ()) \
    X(int32_t, GetNumberOfOutputDevices, ()) \
    X(uint16_t, GetInputDeviceDescription, (int32_t index, char* description)) \
    X(uint16_t, GetOutputDeviceDescription, (int32_t index, char* description)) \
    X(uint16_t, SelectInputDevice, (int32_t index)) \
    X(uint16_t, SelectOutputDevice, (int32_t index)) \
    X(uint16_t, GetPreferredInputDeviceIndex, (int32_t* index)) \
    X(uint16_t, GetPreferredOutputDeviceIndex, (int32_t* index)) \
    X(uint16_t, AudioPlayMP3FilesSet, (const uint8_t* set, uint32_t count, uint32_t from, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3, uint32_t to)) \
    X(uint16_t, AudioGetPlaybackSetInfo, (uint8_t* info, uint32_t reserved)) \
    X(uint16_t, AudioMoveIntoPlaybackSet, (uint32_t position, uint32_t unit))

// Turns one row of the list into a prototype. A definition that includes this header and disagrees
// with its row does not compile, since C linkage permits no overloads.
#define CORVASH_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
// Declares the whole list with C linkage, so the names carry no C++ type decoration.
CORVASH_EXPORTS(CORVASH_DECLARE_EXPORT)
}
#undef CORVASH_DECLARE_EXPORT

// Description buffers handed to Get*DeviceDescription hold this many bytes.
constexpr uint32_t CORVASH_DESCRIPTION_SIZE = 256;

// Engine codes (mapped to messages by the program).
enum : uint16_t {
    // The job exports' own return value covers only the checks and the start. Faults met while
    // streaming are the job's result.
    CORVASH_OK = 0,
    CORVASH_NO_FILE_NAME = 100,
    CORVASH_PLAYBACK_RUNNING = 101,
    CORVASH_OPEN_FAILED = 102,
    // Also the fallback result the edit, convert and file-info exports hand to Guard.
    CORVASH_OUT_OF_MEMORY = 103,
    CORVASH_UNSUPPORTED_FORMAT = 104,
    CORVASH_OUTPUT_DEVICE = 105,
    CORVASH_PREPARE_BUFFERS = 106,
    CORVASH_BAD_FORMAT_CHUNK = 108,
    CORVASH_NOT_PCM = 109,
    // Also a job's result when a block of the source or clip cannot be read.
    CORVASH_BAD_DATA_CHUNK = 110,
    CORVASH_SEEK_FAILED = 113,
    // The source opened but holds no frames. Paste and insert-silence accept such a file, while
    // edits of a selection do not.
    CORVASH_NO_DATA = 117,
    CORVASH_PREFERRED_OUTPUT = 150,
    CORVASH_OUTPUT_DESCRIPTION = 151,
    // The index is below -1 or not less than the current device count; -1 itself is accepted.
    CORVASH_BAD_OUTPUT_INDEX = 152,
    CORVASH_PREFERRED_INPUT = 153,
    CORVASH_INPUT_DESCRIPTION = 154,
    CORVASH_BAD_INPUT_INDEX = 155,
    CORVASH_RECORD_FORMAT = 201,
    CORVASH_RECORD_FILE = 203,
    CORVASH_INPUT_DEVICE = 204,
    CORVASH_RECORD_START = 205,
    CORVASH_RECORDING_RUNNING = 206,
    CORVASH_NO_RECORD_FILE_NAME = 207,
    // Also returned before a job starts when the output would exceed kMaxDataBytes.
    CORVASH_WRITE_FAILED = 301,
    // Start and end fall on the same frame after conversion from the caller's unit.
    CORVASH_NO_CUT_SELECTION = 302,
    // The target folder has less free space than the output plus a margin of 44 bytes and one
    // block.
    CORVASH_DISK_FULL = 303,
    CORVASH_NO_COPY_SELECTION = 306,
    // For cut and copy, the clip name is missing, names the source or is held by audio. For paste,
    // the named clip cannot be opened.
    CORVASH_CLIP_FILE = 307,
    // Paste does not convert, so the clip's format must match the source's.
    CORVASH_CLIP_FORMAT = 308,
    // Playback or recording holds the source, the target or a clip to be pasted.
    CORVASH_FILE_IN_USE_BY_AUDIO = 310,
    CORVASH_CANCELLED = 311,
    // The engine clipboard is empty or cannot be opened, or the chosen clip has no frames.
    CORVASH_NOTHING_TO_PASTE = 312,
    // A position or range end past the last frame. One equal to the frame count is accepted.
    CORVASH_BEYOND_END = 313,
    CORVASH_REPLACE_FAILED = 319,
    CORVASH_NO_CLEAR_SELECTION = 320,
    CORVASH_NO_CROP_SELECTION = 321,
    // The folder name is missing or the folder does not exist; it is not created.
    CORVASH_BAD_TEMP_PATH = 322,
    CORVASH_CONVERT_OPEN = 350,
    CORVASH_CONVERT_NOT_WAVE = 351,
    // Requested bits other than 8 or 16, or channels other than 1 or 2.
    CORVASH_CONVERT_FORMAT = 354,
    // Creating the target failed in a conversion. The edits report the same fault as
    // CORVASH_WRITE_FAILED.
    CORVASH_CONVERT_CREATE = 358,
    // The requested rate lies outside 1000 to 192000.
    CORVASH_CONVERT_RATE = 359,
    // Includes a null job cell, which the edit and convert exports refuse before touching any
    // file.
    CORVASH_BAD_PARAMETER = 399,
};
