// Frellix.dll: the burning library bound through the import table. It enumerates the recorders of
// the CD drive layer, reports the disc in the active one and burns a list of files: audio into the
// recorder's disc image (cue sheet and raw audio, one track a file), data into the recorder's data
// folder. Every export uses the standard calling convention; paths and texts are zero-terminated
// ANSI strings owned by the caller.
//
// StartCDBurningXP burns on the calling thread and returns at the end. GetCDBurningStatusXP and
// StopCDBurningXP may be called from any other thread meanwhile; every status field is one 32-bit
// word written whole.
#pragma once

#include <windows.h>
#include <cstdint>

constexpr uint32_t FRELLIX_TEXT_SIZE = 260;  // the recorder texts and the status name

// The status record, 288 bytes, little-endian 32-bit fields.
#pragma pack(push, 4)
struct TBurnStatusXP {
    int32_t State;         // FRELLIX_STATE_*; 0 before the first burn
    int32_t CurrentTrack;  // 0-based track or file in work
    int32_t TrackCount;
    uint32_t Done;         // blocks (audio) or bytes (data) written of the current one
    uint32_t Total;        // its whole size in the same unit
    int32_t ErrorCode;     // the burn's result, valid in the end state
    int32_t Percent;       // unused: no track preparation happens here
    char Name[FRELLIX_TEXT_SIZE];  // file name of the track or file in work
};
#pragma pack(pop)
static_assert(sizeof(TBurnStatusXP) == 288, "the burn status record is 288 bytes");

// The states a burn passes through, in this order; a burn that fails or is stopped goes straight
// to the end state with its code.
enum : int32_t {
    FRELLIX_STATE_RECORDING = 3,   // audio: writing the current track
    FRELLIX_STATE_CLOSING = 4,     // writing the table of contents / closing the data image
    FRELLIX_STATE_END = 5,         // ErrorCode holds the result
    FRELLIX_STATE_FILE = 10,       // data: copying the current file into the image
    FRELLIX_STATE_STARTING = 12    // opening the recorder
};

// Speeds: 1 and 2 are times real time, 0 the recorder's fastest, 99 its default (also the fastest).
constexpr int32_t FRELLIX_SPEED_MAXIMUM = 0;
constexpr int32_t FRELLIX_SPEED_DEFAULT = 99;

// X(return type, name, parameter list).
#define FRELLIX_EXPORTS(X) \
    X(int32_t, StartDeviceEnumerationXP, (uint32_t* handle)) \
    X(int32_t, GetNextDeviceInfoXP, (uint32_t handle, char* name, char* description, char* id)) \
    X(int32_t, EndDeviceEnumerationXP, (uint32_t handle)) \
    X(int32_t, SetActiveDiskRecorderXP, (const char* description, const char* id)) \
    X(int32_t, GetCDInfo, (int64_t* freeBytes, int32_t* unused1, int32_t* unused2)) \
    X(int32_t, IsCDBurningXPPossible, (int32_t count, char** paths, int32_t speed)) \
    X(int32_t, StartCDBurningXP, (int32_t count, char** paths, int32_t speed, int32_t dataDisc, int32_t multisession, const char* volumeLabel, int32_t dataFlag)) \
    X(int32_t, GetCDBurningStatusXP, (TBurnStatusXP* status)) \
    X(int32_t, StopCDBurningXP, ())

#define FRELLIX_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
FRELLIX_EXPORTS(FRELLIX_DECLARE_EXPORT)
}
#undef FRELLIX_DECLARE_EXPORT

// Codes. Recorder enumeration: 0, FRELLIX_NO_RECORDER_LISTED or FRELLIX_ENUM_MEMORY.
enum : int32_t {
    FRELLIX_OK = 0,
    FRELLIX_NO_MORE = 1,                  // GetNextDeviceInfoXP: the enumeration is over
    FRELLIX_NO_RECORDER_LISTED = -8,      // StartDeviceEnumerationXP; also an unknown recorder to activate
    FRELLIX_ENUM_MEMORY = -10,
    FRELLIX_BAD_HANDLE = -9,
    // GetCDInfo
    FRELLIX_INFO_NOT_READY = -4,          // the disc cannot be queried
    FRELLIX_INFO_NO_ROOM = -5,            // no writable space on the disc
    FRELLIX_INFO_NO_MEDIA = -6,
    FRELLIX_INFO_NO_RECORDER = -7,
    // burns
    FRELLIX_NO_MEDIA = -12,
    FRELLIX_INVALID_FILE = -17,           // a listed file cannot be read or is not a WAVE file
    FRELLIX_ABORTED = -22,                // StopCDBurningXP ended the burn
    FRELLIX_NO_RECORDER = -23,
    FRELLIX_CANNOT_RECORD = -24,          // the recorder refused the data; also a burn already running
    FRELLIX_BAD_FORMAT = -26,             // audio other than 44.1 kHz 16-bit stereo PCM
    FRELLIX_DISC_FULL = -27,              // more tracks or audio than the disc holds
    FRELLIX_IMAGE_FAILED = -31,           // the disc image cannot be created
    FRELLIX_ADD_FILE_FAILED = -32,        // a data file cannot be copied or its short name is taken
    FRELLIX_WRONG_DISC = -34              // the disc has no room for a new session
};

// Data discs keep file names to this length (extension included), cutting the name before the
// extension.
constexpr uint32_t FRELLIX_DATA_NAME_MAX = 31;
