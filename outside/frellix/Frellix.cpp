// Frellix.dll over the CD drive layer (see Frellix.h).
#include "Frellix.h"

#include "CdDrive.h"
#include "WaveAudio.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A block count measured from the start of the disc: BurnAudio compares it with the existing
// lead-out plus the new audio, and GetCDInfo subtracts the lead-out from it. At the CD standard of
// 75 blocks a second it comes to 333,000.
constexpr uint32_t DISC_BLOCKS = 74 * 60 * cddrive::BLOCKS_PER_SECOND;  // a 74-minute disc
constexpr uint32_t DATA_BLOCK_BYTES = 2048;
constexpr uint32_t WRITE_BLOCKS = 8;
constexpr int32_t MAX_TRACKS = 99;  // blocks per write: small, so a stop is seen quickly

// A copy of one drive's texts, so an enumeration can outlive the layer it was read from. For drive
// E the name is "E:" and the id is "\\.\E:".
struct Recorder {
    char letter;
    std::string name, description, id;
};

std::mutex g_lock;  // enumerations and the active recorder
// Each handle maps to its recorder list and the index of the entry to hand out next. An entry
// stays until EndDeviceEnumerationXP erases it.
std::map<uint32_t, std::pair<std::vector<Recorder>, size_t>> g_enumerations;
uint32_t g_nextHandle = 1;
char g_active = 0;  // drive letter; 0 = the first recorder

// The status: every field a whole word; the name under its own lock.
std::atomic<int32_t> g_state{0}, g_track{0}, g_count{0}, g_error{0};
std::atomic<uint32_t> g_done{0}, g_total{0};
std::mutex g_nameLock;
char g_name[FRELLIX_TEXT_SIZE] = {};
std::atomic<bool> g_busy{false}, g_stop{false};

std::string Upper(std::string s) {
    // The cast matters because toupper is undefined for negative values, which a signed char gives
    // for ANSI characters above 127.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A drive counts as a recorder when its maximum write speed is not zero. The layer's order is
// kept.
std::vector<Recorder> Recorders(cddrive::Layer& layer) {
    std::vector<Recorder> out;
    for (size_t i = 0; i < layer.Count(); ++i) {
        cddrive::Drive& d = layer.At(i);
        if (d.MaxWriteSpeed() == 0) continue;
        char letter = d.Letter();
        out.push_back({letter, std::string(1, letter) + ":", d.Description(), std::string("\\\\.\\") + letter + ":"});
    }
    return out;
}

// Copies the chosen letter under the lock and searches without holding it. A chosen drive that is
// gone or cannot write gives null, with no fallback to another recorder. The result points at a
// drive reached through the layer, so callers keep the layer open while they use it.
cddrive::Drive* ActiveRecorder(cddrive::Layer& layer) {
    char active;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        active = g_active;
    }
    for (size_t i = 0; i < layer.Count(); ++i) {
        cddrive::Drive& d = layer.At(i);
        if (d.MaxWriteSpeed() > 0 && (active == 0 || d.Letter() == active)) return &d;
    }
    return nullptr;
}

// The destination must have room for FRELLIX_TEXT_SIZE bytes, which also binds the buffers passed
// to GetNextDeviceInfoXP. Longer text is cut to 259 bytes so that the terminator always fits.
void CopyText(char* out, const std::string& text) {
    size_t n = std::min<size_t>(text.size(), FRELLIX_TEXT_SIZE - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The colon counts as a separator, so "E:song.wav" gives "song.wav". A path that ends in a
// separator gives an empty name.
std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetName(const std::string& name) {
    std::lock_guard<std::mutex> hold(g_nameLock);
    CopyText(g_name, name);
}

// The state is stored last, and GetCDBurningStatusXP reads it first, so a poller that sees a new
// state also finds this item's fields. Between two tracks the state does not change, so a poll may
// briefly mix the old track number with the new counts.
void BeginItem(int32_t state, int32_t index, const std::string& name, uint32_t total) {
    g_done = 0;
    g_total = total;
    SetName(name);
    g_track = index;
    g_state = state;
}

// Speeds 1 and 2 are capped at what the drive can do: asking for 2 on a drive whose maximum is 1
// gives 1. Every other value, including 0, 99 and negative ones, selects the fastest.
uint32_t WriteSpeed(const cddrive::Drive& d, int32_t speed) {
    uint32_t fastest = d.MaxWriteSpeed();
    return speed == 1 || speed == 2 ? std::min<uint32_t>(uint32_t(speed), fastest) : fastest;
}

// The checks every burn makes of the recorder and its disc; 0 when a new session can be written.
int32_t CheckRecorder(cddrive::Drive* d) {
    // ActiveRecorder may return null, so this test comes first. StartCDBurningXP dereferences the
    // recorder only after this function has returned FRELLIX_OK.
    if (!d) return FRELLIX_NO_RECORDER;
    if (!d->MediaPresent() || !d->Ready()) return FRELLIX_NO_MEDIA;
    cddrive::Toc toc;
    if (!d->ReadToc(toc) || !toc.room) return FRELLIX_WRONG_DISC;
    return FRELLIX_OK;
}

// The audio of a WAVE file: where its data lies. Only CD audio can be burned as it is.
struct AudioSource {
    std::string path;
    uint64_t offset = 0;  // chunks before the audio can put it past 4 GiB
    uint32_t size = 0;
};

// Turns the outcome of the search into a burn code. The path is filled in only for usable CD
// audio, so an entry is complete only when this returns FRELLIX_OK.
int32_t ReadAudioSource(const char* path, AudioSource& out) {
    if (!path) return FRELLIX_INVALID_FILE;
    switch (cddrive::LocateWaveAudio(path, out.offset, out.size)) {
        case cddrive::WaveAudioFind::Found:
            out.path = path;
            return FRELLIX_OK;
        case cddrive::WaveAudioFind::NotCdAudio:
            return FRELLIX_BAD_FORMAT;
        default:
            return FRELLIX_INVALID_FILE;
    }
}

// Works in two passes: every source is located and the total length checked before the writer is
// opened, so a bad file or too much audio starts no image. The second pass streams the tracks in
// the order of the list.
int32_t BurnAudio(cddrive::Layer& layer, cddrive::Drive& recorder, int32_t count, char** paths, int32_t speed) {
    if (count > MAX_TRACKS) return FRELLIX_DISC_FULL;
    std::vector<AudioSource> sources(static_cast<size_t>(count));
    uint64_t blocks = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (int32_t code = ReadAudioSource(paths[i], sources[size_t(i)])) return code;
        // Each track is rounded up to whole blocks on its own, because a track starts on a block
        // boundary: one byte more than ten blocks takes eleven. The sum is 64-bit, so large files
        // cannot wrap it.
        blocks += (uint64_t(sources[size_t(i)].size) + cddrive::BLOCK_BYTES - 1) / cddrive::BLOCK_BYTES;
    }
    cddrive::Toc toc;
    if (!recorder.ReadToc(toc) || blocks + toc.leadOut > DISC_BLOCKS) return FRELLIX_DISC_FULL;
    std::unique_ptr<cddrive::ImageWriter> writer = recorder.OpenWriter(WriteSpeed(recorder, speed));
    if (!writer) return FRELLIX_IMAGE_FAILED;
    std::vector<uint8_t> buffer(WRITE_BLOCKS * cddrive::BLOCK_BYTES);
    for (int32_t i = 0; i < count; ++i) {
        const AudioSource& source = sources[size_t(i)];
        // 32-bit arithmetic is enough here: the capacity check above has already limited every
        // source to what fits on a 74-minute disc.
        uint32_t blocks = (source.size + cddrive::BLOCK_BYTES - 1) / cddrive::BLOCK_BYTES;
        BeginItem(FRELLIX_STATE_RECORDING, i, FileName(source.path), blocks);
        // Tracks are numbered from 1 in the image but from 0 in the status. The MAX_TRACKS check
        // keeps the number within the eight-bit cast.
        if (!writer->BeginTrack(uint8_t(i + 1))) return FRELLIX_CANNOT_RECORD;
        cddrive::TWaveFile in(source.path);
        uint64_t at = source.offset;
        uint32_t left = source.size;
        while (left > 0) {
            if (g_stop) return FRELLIX_ABORTED;  // the unfinished writer discards the image
            uint32_t bytes = std::min<uint32_t>(left, uint32_t(buffer.size()));
            std::fill(buffer.begin(), buffer.end(), uint8_t(0));  // the last block is padded with silence
            if (!in.ReadAt(at, buffer.data(), bytes)) return FRELLIX_INVALID_FILE;
            at += bytes;
            // Each pass but the last fills all 8 blocks. With two and a half blocks left, n
            // becomes 3 and the second half of the third block is the zeros filled in above.
            uint32_t n = (bytes + cddrive::BLOCK_BYTES - 1) / cddrive::BLOCK_BYTES;
            // A simulated fault is checked before the real write and ends the burn just as a
            // refused write does.
            if (layer.Check("frellix.write").kind != cddrive::FaultKind::None || !writer->Write(buffer.data(), n))
                return FRELLIX_CANNOT_RECORD;
            g_done += n;
            left -= bytes;
        }
    }
    // Catches a stop that arrives during the last write. Past this point the image is finished
    // whatever g_stop says.
    if (g_stop) return FRELLIX_ABORTED;
    g_state = FRELLIX_STATE_CLOSING;
    return writer->Finish() ? FRELLIX_OK : -29;  // the table of contents could not be written
}

// The name a file gets on a data disc: at most FRELLIX_DATA_NAME_MAX characters, the extension kept.
std::string DataName(const std::string& name) {
    if (name.size() <= FRELLIX_DATA_NAME_MAX) return name;
    size_t dot = name.rfind('.');
    // The extension includes its dot. One of 31 characters or more is dropped, so the subtraction
    // below cannot wrap and at least one leading character of the name survives. A 40-character
    // name ending in ".txt" becomes its first 27 characters plus ".txt".
    std::string ext = dot == std::string::npos || name.size() - dot >= FRELLIX_DATA_NAME_MAX ? std::string() : name.substr(dot);
    return name.substr(0, FRELLIX_DATA_NAME_MAX - ext.size()) + ext;
}

// Deletes only the files directly inside the folder. A subfolder is left alone, and then the
// folder itself stays too, since Windows removes only empty ones. A missing folder is no error,
// and failures are not reported.
void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(h, &found));
        // The search must be closed before the folder is removed, because an open search handle
        // keeps the folder in existence.
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// Copies a file in pieces so a stop is seen; false on a read or write error. A simulated machine may
// plan a stall: the recorder takes a file's first piece and then nothing until the burn is stopped.
int32_t CopyDataFile(cddrive::Layer& layer, const std::string& from, const std::string& to) {
    HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return FRELLIX_INVALID_FILE;
    HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return FRELLIX_ADD_FILE_FAILED;  // above all a second file with the same short name
    }
    // This is 8 * 2048 * 4 = 65,536 bytes, and g_stop is tested once for each such piece.
    std::vector<char> buffer(WRITE_BLOCKS * DATA_BLOCK_BYTES * 4);
    int32_t code = FRELLIX_OK;
    for (;;) {
        if (g_stop) {
            code = FRELLIX_ABORTED;
            break;
        }
        DWORD got = 0, put = 0;
        if (!ReadFile(in, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
            code = FRELLIX_INVALID_FILE;
            break;
        }
        // A successful read of zero bytes marks the end of the file, so an empty source gives an
        // empty copy and FRELLIX_OK.
        if (got == 0) break;
        if (g_done > 0 && layer.Check("frellix.data.stall").kind != cddrive::FaultKind::None) {
            // Bounded, so that a stall nobody stops ends as a plain burn instead of a hang.
            const ULONGLONG end = GetTickCount64() + 60000;
            while (!g_stop && GetTickCount64() < end) Sleep(1);
            // Goes back to the top of the loop, where the stop becomes FRELLIX_ABORTED. The piece
            // just read is dropped, which does not matter because BurnData then deletes the staged
            // folder.
            if (g_stop) continue;
        }
        if (!WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) {
            code = FRELLIX_ADD_FILE_FAILED;
            break;
        }
        g_done += got;
    }
    // Every way out of the loop is a break, so both handles are closed here. BurnData can delete
    // the partial copy only once its handle is closed.
    CloseHandle(in);
    CloseHandle(out);
    return code;
}

// Data discs: the files go into "data" in the recorder's folder, staged in "data.part" until the
// last one is in; a single-session disc replaces what was there, a multisession one adds to it.
int32_t BurnData(cddrive::Layer& layer, cddrive::Drive& recorder, int32_t count, char** paths, bool multisession,
                 const char* label) {
    const std::string folder = recorder.ImageFolder();
    if (folder.empty()) return FRELLIX_IMAGE_FAILED;
    // The result is ignored because the folder may exist already; if it really cannot be made,
    // creating the staged folder below fails.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string staged = folder + "\\data.part", final = folder + "\\data";
    // Leftovers of an interrupted burn must go first: CopyDataFile refuses a name that already
    // exists in the staged folder.
    RemoveFolder(staged);
    if (!CreateDirectoryA(staged.c_str(), nullptr)) return FRELLIX_IMAGE_FAILED;
    std::vector<std::string> names;
    int32_t code = FRELLIX_OK;
    for (int32_t i = 0; i < count && code == FRELLIX_OK; ++i) {
        std::string name = DataName(FileName(paths[i]));
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (!GetFileAttributesExA(paths[i], GetFileExInfoStandard, &a) || (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            code = FRELLIX_INVALID_FILE;
            break;
        }
        // The status total has 32 bits, so a file of 4 GiB or more is shown with the largest value
        // instead of its low half.
        BeginItem(FRELLIX_STATE_FILE, i, name, a.nFileSizeHigh ? UINT32_MAX : a.nFileSizeLow);
        code = CopyDataFile(layer, paths[i], staged + "\\" + name);
        names.push_back(name);
    }
    if (code == FRELLIX_OK && g_stop) code = FRELLIX_ABORTED;
    if (code != FRELLIX_OK) {
        RemoveFolder(staged);
        return code;
    }
    g_state = FRELLIX_STATE_CLOSING;
    // The old contents are removed only now, with every new file staged, so a burn that fails or
    // is stopped while copying leaves the previous disc as it was.
    if (!multisession) RemoveFolder(final);
    CreateDirectoryA(final.c_str(), nullptr);
    // Both folders share a parent, so each move is a rename. In a multisession burn a file of the
    // same name is replaced. One failed move sets the code but does not keep the remaining files
    // from being moved.
    for (const std::string& name : names)
        if (!MoveFileExA((staged + "\\" + name).c_str(), (final + "\\" + name).c_str(), MOVEFILE_REPLACE_EXISTING))
            code = FRELLIX_ADD_FILE_FAILED;
    RemoveFolder(staged);
    std::ofstream(folder + "\\data.label", std::ios::binary) << (label ? label : "");
    return code;
}

}  // namespace

extern "C" {

// Takes a snapshot of the recorders and files it under a new handle. The handle is zeroed first,
// so it reads 0 after any failure. The drives are queried before g_lock is taken, which keeps
// other calls from waiting on the hardware.
int32_t WINAPI StartDeviceEnumerationXP(uint32_t* handle) {
    if (!handle) return FRELLIX_ENUM_MEMORY;
    *handle = 0;
    std::unique_ptr<cddrive::Layer> layer = cddrive::Open();
    // A simulated machine may plan the enumeration's failure (out of memory, say).
    const cddrive::Fault fault = layer->Check("frellix.enumerate");
    // A planned status is passed to the caller unchanged; any other kind of fault is reported as
    // lack of memory.
    if (fault.kind == cddrive::FaultKind::Status) return fault.status;
    if (fault.kind != cddrive::FaultKind::None) return FRELLIX_ENUM_MEMORY;
    std::vector<Recorder> recorders = Recorders(*layer);
    if (recorders.empty()) return FRELLIX_NO_RECORDER_LISTED;
    std::lock_guard<std::mutex> hold(g_lock);
    *handle = g_nextHandle++;
    g_enumerations[*handle] = {std::move(recorders), 0};
    return FRELLIX_OK;
}

int32_t WINAPI GetNextDeviceInfoXP(uint32_t handle, char* name, char* description, char* id) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_enumerations.find(handle);
    if (it == g_enumerations.end()) return FRELLIX_BAD_HANDLE;
    // The binding is by reference, so advancing next below moves the stored position and the
    // following call gets the next recorder.
    auto& [recorders, next] = it->second;
    if (next >= recorders.size()) return FRELLIX_NO_MORE;
    const Recorder& r = recorders[next++];
    if (name) CopyText(name, r.name);
    if (description) CopyText(description, r.description);
    if (id) CopyText(id, r.id);
    return FRELLIX_OK;
}

int32_t WINAPI EndDeviceEnumerationXP(uint32_t handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    // erase returns how many entries it removed, so ending an unknown or already ended handle
    // gives FRELLIX_BAD_HANDLE.
    return g_enumerations.erase(handle) ? FRELLIX_OK : FRELLIX_BAD_HANDLE;
}

int32_t WINAPI SetActiveDiskRecorderXP(const char* description, const char* id) {
    std::unique_ptr<cddrive::Layer> layer = cddrive::Open();
    // The id names a recorder exactly; the description is the fallback when the id is unknown.
    for (int pass = 0; pass < 2; ++pass) {
        const char* wanted = pass == 0 ? id : description;
        // A null or empty text skips its pass, as it could not name a recorder. When neither pass
        // matches, the earlier choice stays active.
        if (!wanted || !*wanted) continue;
        for (const Recorder& r : Recorders(*layer)) {
            if (Upper(pass == 0 ? r.id : r.description) != Upper(wanted)) continue;
            std::lock_guard<std::mutex> hold(g_lock);
            g_active = r.letter;
            return FRELLIX_OK;
        }
    }
    return FRELLIX_NO_RECORDER_LISTED;
}

// The count is zeroed up front, so it holds 0 whenever an error code is returned.
int32_t WINAPI GetCDInfo(int64_t* freeBytes, int32_t*, int32_t*) {
    if (freeBytes) *freeBytes = 0;
    std::unique_ptr<cddrive::Layer> layer = cddrive::Open();
    cddrive::Drive* d = ActiveRecorder(*layer);
    if (!d) return FRELLIX_INFO_NO_RECORDER;
    if (!d->MediaPresent()) return FRELLIX_INFO_NO_MEDIA;
    cddrive::Toc toc;
    if (!d->Ready() || !d->ReadToc(toc)) return FRELLIX_INFO_NOT_READY;
    if (!toc.room || toc.leadOut >= DISC_BLOCKS) return FRELLIX_INFO_NO_ROOM;
    // The check above guarantees that leadOut is below DISC_BLOCKS, so the unsigned subtraction
    // cannot wrap. The result counts 2048 data bytes a block, not the larger audio payload.
    if (freeBytes) *freeBytes = int64_t(DISC_BLOCKS - toc.leadOut) * DATA_BLOCK_BYTES;
    return FRELLIX_OK;
}

// Looks only at the recorder and its disc; the paths and the speed are ignored, so FRELLIX_OK says
// nothing about the files.
int32_t WINAPI IsCDBurningXPPossible(int32_t count, char**, int32_t) {
    if (g_busy) return FRELLIX_CANNOT_RECORD;
    if (count < 0) return FRELLIX_INVALID_FILE;
    std::unique_ptr<cddrive::Layer> layer = cddrive::Open();
    return CheckRecorder(ActiveRecorder(*layer));
}

int32_t WINAPI StartCDBurningXP(int32_t count, char** paths, int32_t speed, int32_t dataDisc, int32_t multisession,
                                const char* volumeLabel, int32_t) {
    // The exchange tests and claims the flag in one step, so of two simultaneous callers only one
    // burns. The other returns before it can disturb the running burn's status.
    if (g_busy.exchange(true)) return FRELLIX_CANNOT_RECORD;
    g_error = 0;
    g_count = count;
    BeginItem(FRELLIX_STATE_STARTING, 0, std::string(), 0);
    int32_t code = FRELLIX_OK;
    if (count < 1 || !paths) code = FRELLIX_INVALID_FILE;
    // Rejects null entries before any drive is opened, since BurnData uses the paths without
    // checking them.
    for (int32_t i = 0; code == FRELLIX_OK && i < count; ++i)
        if (!paths[i]) code = FRELLIX_INVALID_FILE;
    if (code == FRELLIX_OK) {
        std::unique_ptr<cddrive::Layer> layer = cddrive::Open();
        cddrive::Drive* recorder = ActiveRecorder(*layer);
        code = CheckRecorder(recorder);
        if (code == FRELLIX_OK)
            code = dataDisc ? BurnData(*layer, *recorder, count, paths, multisession != 0, volumeLabel)
                            : BurnAudio(*layer, *recorder, count, paths, speed);
    }
    // The result is stored before the end state, so a poller that sees FRELLIX_STATE_END can
    // already read the code.
    g_error = code;
    g_state = FRELLIX_STATE_END;
    // The stop is cleared while g_busy is still set. In the other order a new burn could start and
    // be asked to stop, and this line would erase that request.
    g_stop = false;
    g_busy = false;
    return code;
}

int32_t WINAPI GetCDBurningStatusXP(TBurnStatusXP* status) {
    if (!status) return FRELLIX_INVALID_FILE;
    std::memset(status, 0, sizeof *status);
    status->State = g_state;
    status->CurrentTrack = g_track;
    status->TrackCount = g_count;
    status->Done = g_done;
    status->Total = g_total;
    status->ErrorCode = g_error;
    // The name is copied under its lock, so it is never torn, but it is read after the numbers and
    // may already belong to the next item.
    std::lock_guard<std::mutex> hold(g_nameLock);
    std::memcpy(status->Name, g_name, sizeof g_name);
    return FRELLIX_OK;
}

// Only raises a flag and returns at once. The burn notices it between pieces, so a caller that
// needs the burn to be over must wait for the end state.
int32_t WINAPI StopCDBurningXP() {
    // Only a running burn stops: the progress window also calls this after the end.
    if (g_busy) g_stop = true;
    return FRELLIX_OK;
}

}  // extern "C"
