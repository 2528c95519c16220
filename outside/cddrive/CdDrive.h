// The CD drive layer: the drives of this machine behind one small interface, so the CD engine and
// the rip and burn stand-ins need not know whether a drive is real or simulated.
//
// Open() picks the backend once per layer:
// - KESTRUNE_CD_SIM unset: the real drives (every drive letter of type CD-ROM, driven through the
//   CD-ROM ioctls). A machine without one lists none. Real drives do not record here.
// - KESTRUNE_CD_SIM = path of an INI file: simulated drives and recorders only, described there:
//
//     [Sim]
//     Log=C:\path\cd.log        append-only call log (tray, play, stop, write calls); optional
//     Pace=75                   blocks a recorder writes per second at 1x (75 = real time)
//     ReadPace=0                blocks a drive reads per second (0: as fast as asked)
//     [Faults]                  per call name: fail | status[:n] | exception:text
//     drive.tray=exception:Tray jammed
//     [Drive E]                 one section per drive, listed in file order
//     Description=Sim CD-RW
//     WriteSpeeds=8,4,2         a recorder's speeds, fastest first; absent for a reader
//     Media=1                   a disc is in the drive
//     Ready=1
//     Room=1                    the disc can still be written
//     FirstTrack=1
//     Tracks=audio 0 1500, data 1500 3000    kind, start block, length in blocks
//     Image=C:\path\imageE       where a recorder writes its disc (image.cue + image.bin)
//
//   The audio of a simulated disc is SimAudio() of the track number and block, so tests need no
//   fixtures. The layer only reads faults and writes the log; callers decide what a fault means.
//
// Blocks are CD frames of 1/75 s holding 2352 bytes of 44.1 kHz 16-bit stereo audio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cddrive {

constexpr uint32_t BLOCK_BYTES = 2352;
constexpr uint32_t BLOCKS_PER_SECOND = 75;

struct Track {
    uint8_t number = 0;
    bool audio = false;
    uint32_t start = 0;   // first block
    uint32_t length = 0;  // blocks
};

struct Toc {
    uint8_t firstTrack = 1;
    std::vector<Track> tracks;
    uint32_t leadOut = 0;
    bool room = false;  // a recordable disc with room left
};

// A disc being written: tracks in order, then Finish. Dropping it unfinished discards the image.
class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    virtual bool BeginTrack(uint8_t number) = 0;
    // Whole blocks only; paced to the write speed the writer was opened with.
    virtual bool Write(const uint8_t* blocks, uint32_t count) = 0;
    virtual bool Finish() = 0;
};

class Drive {
public:
    virtual ~Drive() = default;
    virtual char Letter() const = 0;
    virtual std::string Description() const = 0;
    virtual uint32_t MaxWriteSpeed() const = 0;  // 0: the drive cannot record
    virtual bool MediaPresent() = 0;
    virtual bool Ready() = 0;
    virtual bool ReadToc(Toc& toc) = 0;
    // count blocks from the block start into out (count * BLOCK_BYTES bytes).
    virtual bool ReadAudio(uint32_t start, uint32_t count, uint8_t* out) = 0;
    virtual bool Play(uint32_t start, uint32_t end) = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool Stop() = 0;
    virtual bool LockTray(bool lock) = 0;
    virtual bool Eject() = 0;
    // A new disc image at the speed given (1x = BLOCKS_PER_SECOND); nullptr when not a recorder.
    virtual std::unique_ptr<ImageWriter> OpenWriter(uint32_t speed) = 0;
    // The folder a recorder writes its disc into; empty when it has none (real drives).
    virtual std::string ImageFolder() const { return std::string(); }
};

enum class FaultKind { None, Fail, Status, Exception };

struct Fault {
    FaultKind kind = FaultKind::None;
    int32_t status = 1;  // for Status
    std::string text;    // for Exception
};

class Layer {
public:
    virtual ~Layer() = default;
    virtual size_t Count() const = 0;
    virtual Drive& At(size_t index) = 0;
    // The fault planned for a call name (e.g. "drive.tray"); none on real drives.
    virtual Fault Check(const char* call) = 0;
    // Appends a line to the call log (simulated drives only).
    virtual void Log(const std::string& line) = 0;
};

// The system calls a real drive makes: a device handle per drive letter and the ioctls on it.
// Tests put their own in place to watch which handle each call uses.
class DeviceCalls {
public:
    virtual ~DeviceCalls() = default;
    // A handle on the drive's device; nullptr when it cannot be opened.
    virtual void* Open(char letter) = 0;
    virtual bool Control(void* device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                         uint32_t* got) = 0;
    virtual void Close(void* device) = 0;
};

// One real drive over the given calls.
std::unique_ptr<Drive> OpenRealDrive(char letter, std::shared_ptr<DeviceCalls> calls);

// The layer for this process's environment (see above).
std::unique_ptr<Layer> Open();
std::unique_ptr<Layer> OpenReal();
std::unique_ptr<Layer> OpenSimulated(const std::string& iniPath);

// The deterministic audio of one simulated block.
void SimAudio(uint8_t track, uint32_t block, uint8_t out[BLOCK_BYTES]);

}  // namespace cddrive
