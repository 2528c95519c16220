// The engine object and its drive, disc, settings and layout objects over the CD drive layer.
#include "Engine.h"
#include "WaveAudio.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace cdengine {
namespace {

// Converts to the ANSI code page, since the file calls made with the result are the A versions.
// Null and empty input both give an empty string, and so does a failed conversion: n is then 0,
// the buffer stays a single NUL, and the resize cuts it to nothing.
std::string Narrow(const wchar_t* text) {
    if (!text || !*text) return std::string();
    // The length of -1 makes the count include the terminating NUL, which the resize below takes
    // off again.
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(strlen(out.c_str()));
    return out;
}

// Makes a BSTR the caller frees with SysFreeString; null if the allocation fails. For "1.0" the
// count n is 4 with the NUL, so 3 characters are allocated. SysAllocStringLen adds room for a
// terminator of its own, which is where the fourth one written goes.
BSTR Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, UINT(n > 0 ? n - 1 : 0));
    if (out && n > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out, n);
    return out;
}

// Lets callers pass null for outputs they don't want.
void Put(int32_t* out, int32_t value) {
    if (out) *out = value;
}

}  // namespace

// ---- engine ----

Engine::Engine() : layer_(cddrive::Open()) {}
Engine::~Engine() = default;

// Asks the drive layer whether the named call is to fail, and turns the answer into a result. S_OK
// means carry on. S_FALSE means the status has been written and the method must stop there and
// return S_OK to its own caller. Anything else is returned as it is. It takes lock_, which is not
// recursive, so call it before locking; with the lock held it would deadlock.
HRESULT Engine::Faulted(const char* call, int32_t* status) {
    cddrive::Fault f;
    {
        std::lock_guard<std::mutex> hold(lock_);
        f = layer_->Check(call);
    }
    switch (f.kind) {
        case cddrive::FaultKind::Fail: return E_FAIL;
        case cddrive::FaultKind::Exception: return Throw(f.text.c_str());
        case cddrive::FaultKind::Status:
            // Without a status output there is nowhere to report the number, so it becomes a plain
            // failure. Methods that pass nullptr therefore never see S_FALSE and can return hr
            // unchanged.
            if (!status) return E_FAIL;
            *status = f.status;
            return S_FALSE;
        default: return S_OK;
    }
}

void Engine::Log(const std::string& line) { layer_->Log(line); }

// The client name is only logged, and the session number handed back is always 1.
HRESULT Engine::OpenSession(BSTR client, HWND owner, int32_t, int32_t* session) {
    if (HRESULT hr = Faulted("engine.session", nullptr); hr != S_OK) return hr;
    Log("session " + Narrow(client));
    Put(session, 1);
    return S_OK;
}

HRESULT Engine::GetDriveCount(int16_t* count) {
    if (!count) return E_POINTER;
    if (HRESULT hr = Faulted("engine.count", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    *count = int16_t(layer_->Count());
    return S_OK;
}

// The index counts all drives from 0, readers included; SettingsObject::GetRecorder counts
// recorders only. The output is cleared first, so it is null on each failure after that.
HRESULT Engine::GetDrive(int32_t index, ICdDrive** drive) {
    if (!drive) return E_POINTER;
    *drive = nullptr;
    if (HRESULT hr = Faulted("engine.drive", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    if (index < 0 || size_t(index) >= layer_->Count()) return E_INVALIDARG;
    *drive = new DriveObject(this, size_t(index));
    return S_OK;
}

// Finds the drive by its letter rather than by object, so any ICdDrive that reports the letter of
// a recorder will do. If nothing matches, the earlier selection stays.
HRESULT Engine::SelectDrive(ICdDrive* recorder) {
    if (!recorder) return E_POINTER;
    if (HRESULT hr = Faulted("engine.select", nullptr); hr != S_OK) return hr;
    char letter = 0;
    // Must come before lock_ is taken: for the engine's own drive objects GetLetter locks the same
    // mutex.
    if (FAILED(recorder->GetLetter(&letter))) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < layer_->Count(); ++i) {
        if (layer_->At(i).Letter() == letter && layer_->At(i).MaxWriteSpeed() > 0) {
            recorder_ = int(i);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// Both objects keep their data in the engine, not in themselves. Objects from a second call
// therefore see and change the same speed and the same track list.
HRESULT Engine::GetBurnObjects(ICdSettings** settings, ICdLayout** layout) {
    if (!settings || !layout) return E_POINTER;
    *settings = nullptr;
    *layout = nullptr;
    if (HRESULT hr = Faulted("engine.burnobjects", nullptr); hr != S_OK) return hr;
    *settings = new SettingsObject(this);
    *layout = new LayoutObject(this);
    return S_OK;
}

// Opens the writer that WriteTrack and WriteTableOfContents need, at the speed last given to
// SetWriteParameters. The status is 1 until a writer is open, so having no recorder or no usable
// disc shows up as S_OK with status 1.
HRESULT Engine::PrepareDisc(int32_t* status) {
    if (HRESULT hr = Faulted("engine.prepare", status); hr != S_OK) return hr == S_FALSE ? S_OK : hr;
    std::lock_guard<std::mutex> hold(lock_);
    // An abort stays in force until here. If it were left set, the next WriteTrack would stop
    // before its first chunk and return E_ABORT.
    abort_ = false;
    writer_.reset();
    Put(status, 1);
    // Works on a copy, so that falling back to the first recorder is not remembered as a
    // selection.
    int recorder = recorder_;
    // Without a selection the first recorder is the settings' recorder.
    for (size_t i = 0; recorder < 0 && i < layer_->Count(); ++i)
        if (layer_->At(i).MaxWriteSpeed() > 0) recorder = int(i);
    if (recorder < 0) return S_OK;
    cddrive::Drive& d = layer_->At(size_t(recorder));
    // Zero or less asks for the drive's top speed, and a higher request is cut to it: on a drive
    // with a maximum of 16, a speed of 0 or 48 gives 16 and a speed of 8 gives 8.
    uint32_t speed = speed_ <= 0 ? d.MaxWriteSpeed() : std::min<uint32_t>(uint32_t(speed_), d.MaxWriteSpeed());
    writer_ = d.OpenWriter(speed);
    if (writer_) Put(status, 0);
    return S_OK;
}

// Copies the track's layout under the lock, then streams the audio with the lock released, so that
// GetBlocksWritten and Abort can be served from another thread during the write. The lock is taken
// again at the end to settle the outcome.
HRESULT Engine::WriteTrack(int16_t track, int32_t, int32_t* status) {
    if (HRESULT hr = Faulted("engine.write", status); hr != S_OK) return hr == S_FALSE ? S_OK : hr;
    Put(status, 1);
    cddrive::ImageWriter* writer;
    LaidTrack laid;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Needs a writer from PrepareDisc and a source from SetTrackSource; a track that was only
        // defined has an empty path and is refused.
        if (!writer_ || track < 1 || size_t(track) > tracks_.size() || tracks_[track - 1].path.empty()) return E_FAIL;
        // Tested and set under one hold of the lock, so two threads cannot both start a write.
        if (writing_) return E_UNEXPECTED;
        writer = writer_.get();
        laid = tracks_[track - 1];
        writing_ = true;
        // The count starts again with each track.
        blocksWritten_ = 0;
    }
    bool ok = writer->BeginTrack(uint8_t(track));
    cddrive::TWaveFile in(laid.path);
    uint64_t at = laid.offset;
    const uint32_t chunk = 8;
    std::vector<uint8_t> buffer(chunk * cddrive::BLOCK_BYTES);
    uint32_t left = laid.size;
    // The abort flag is looked at before each chunk, so an abort lets at most the eight blocks in
    // hand finish. A track with no audio bytes skips the loop and succeeds.
    while (ok && left > 0 && !abort_) {
        uint32_t bytes = std::min<uint32_t>(left, uint32_t(buffer.size()));
        // Clears what the last chunk left behind, so that the end of a partly filled block goes
        // out as silence and not as old audio.
        std::fill(buffer.begin(), buffer.end(), uint8_t(0));
        ok = in.ReadAt(at, buffer.data(), bytes);
        at += bytes;
        // Rounds up to whole blocks. With blocks of 2352 bytes a full chunk of 18816 gives 8, and
        // a last chunk of 5000 gives 3, of which the final 2056 bytes are the zeros filled in
        // above.
        uint32_t blocks = (bytes + cddrive::BLOCK_BYTES - 1) / cddrive::BLOCK_BYTES;
        ok = ok && writer->Write(buffer.data(), blocks);
        // Counted only once the blocks are written, so a polling thread is not told of blocks that
        // failed.
        if (ok) blocksWritten_ += int32_t(blocks);
        left -= bytes;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Reached after success, failure and abort alike. If it stayed set, every later WriteTrack
    // would return E_UNEXPECTED.
    writing_ = false;
    // Tested before ok, so an abort is reported as E_ABORT even if a read or write failed too. It
    // also drops the writer, which means PrepareDisc has to be called before another track; a
    // plain failure keeps the writer.
    if (abort_) {
        writer_.reset();
        return E_ABORT;
    }
    if (!ok) return E_FAIL;
    Put(status, 0);
    return S_OK;
}

// Finishes the disc and ends the burn. With no writer, or while a track is still being written,
// nothing is done and the status stays 1.
HRESULT Engine::WriteTableOfContents(int32_t, int32_t* status) {
    if (HRESULT hr = Faulted("engine.toc", status); hr != S_OK) return hr == S_FALSE ? S_OK : hr;
    std::lock_guard<std::mutex> hold(lock_);
    Put(status, 1);
    if (!writer_ || writing_) return S_OK;
    bool ok = writer_->Finish();
    // Dropped whether or not Finish succeeded, so a second call reports status 1 until PrepareDisc
    // opens a new writer.
    writer_.reset();
    if (ok) Put(status, 0);
    return S_OK;
}

// Gives the blocks of the track being written, or of the last one started, not a total for the
// disc. A caller showing progress over several tracks adds up the finished ones itself.
HRESULT Engine::GetBlocksWritten(int32_t* blocks) {
    if (!blocks) return E_POINTER;
    if (HRESULT hr = Faulted("engine.blocks", nullptr); hr != S_OK) return hr;
    *blocks = blocksWritten_;
    return S_OK;
}

HRESULT Engine::Abort() {
    if (HRESULT hr = Faulted("engine.abort", nullptr); hr != S_OK) return hr;
    // Set before waiting for the lock, so that the loop in WriteTrack, which runs without it, can
    // see the flag as early as possible.
    abort_ = true;
    std::lock_guard<std::mutex> hold(lock_);
    // Between writes the disc is given up at once; during one, the writing thread does it.
    if (!writing_) writer_.reset();
    return S_OK;
}

// Copies one audio track of the disc in the given drive to a WAVE file. Status 1 with S_OK means
// the track is missing, is not audio or could not be copied; a drive or table of contents that
// can't be had is E_FAIL.
HRESULT Engine::ExtractTracks(char letter, int32_t, VARIANT* tracks, BSTR path, int32_t, int32_t, int32_t* status) {
    if (!tracks || tracks->vt != (VT_ARRAY | VT_I2) || !tracks->parray || !path) return E_INVALIDARG;
    if (HRESULT hr = Faulted("engine.extract", status); hr != S_OK) return hr == S_FALSE ? S_OK : hr;
    Put(status, 1);
    SAFEARRAY* list = tracks->parray;
    LONG low = 0, high = -1;
    // Only the number of elements matters, not where the array starts: bounds 0 to 0 and 1 to 1
    // pass, while 0 to 1 and the empty 0 to -1 are refused.
    if (SafeArrayGetDim(list) != 1 || FAILED(SafeArrayGetLBound(list, 1, &low)) ||
        FAILED(SafeArrayGetUBound(list, 1, &high)) || high != low)
        return E_INVALIDARG;  // one track to one file
    int16_t number = 0;
    // The lower bound serves as the index, which is what lets arrays that don't start at 0 work.
    if (FAILED(SafeArrayGetElement(list, &low, &number))) return E_INVALIDARG;
    std::string file = Narrow(path);
    Log(std::string(1, letter) + " extract " + std::to_string(number) + " " + file);

    // Held to the end, through the disc reads and file writes, so other calls that check for
    // faults or take the lock wait until the track is done.
    std::lock_guard<std::mutex> hold(lock_);
    cddrive::Drive* drive = nullptr;
    for (size_t i = 0; i < layer_->Count(); ++i)
        if (layer_->At(i).Letter() == letter) drive = &layer_->At(i);
    cddrive::Toc toc;
    if (!drive || !drive->ReadToc(toc)) return E_FAIL;
    auto it = std::find_if(toc.tracks.begin(), toc.tracks.end(), [&](const cddrive::Track& t) { return t.number == number; });
    if (it == toc.tracks.end() || !it->audio) return S_OK;  // status 1: nothing to extract

    // CREATE_ALWAYS replaces an existing file, so the file is opened only after the track is known
    // to exist and to be audio. An unsuitable track number leaves an old file as it was.
    HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return E_FAIL;
    uint32_t bytes = it->length * cddrive::BLOCK_BYTES;
    // Describes the same format LocateWaveAudio accepts: 16-bit stereo 44.1 kHz PCM. The two
    // length fields are zero here and are filled in below, at bytes 4 and 40.
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                          1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a'};
    // The RIFF length counts what follows its own field: the 44 header bytes less the first 8,
    // plus the audio. For 75 blocks of 2352 bytes that is 176400 + 36 = 176436.
    uint32_t riff = bytes + 36;
    memcpy(header + 4, &riff, 4);
    memcpy(header + 40, &bytes, 4);
    DWORD written = 0;
    bool ok = WriteFile(out, header, sizeof header, &written, nullptr) && written == sizeof header;
    const uint32_t chunk = 75;
    std::vector<uint8_t> buffer(chunk * cddrive::BLOCK_BYTES);
    for (uint32_t done = 0; ok && done < it->length;) {
        // The last read may be shorter: a track of 200 blocks is copied as 75, 75 and 50.
        uint32_t n = std::min(chunk, it->length - done);
        // The count written is compared as well as the result, so a short write is treated as a
        // failure.
        ok = drive->ReadAudio(it->start + done, n, buffer.data()) &&
             WriteFile(out, buffer.data(), n * cddrive::BLOCK_BYTES, &written, nullptr) &&
             written == n * cddrive::BLOCK_BYTES;
        done += n;
    }
    // The file was opened without sharing, so it has to be closed before DeleteFileA can remove a
    // partial copy.
    CloseHandle(out);
    if (!ok) {
        DeleteFileA(file.c_str());
        return S_OK;  // status 1: read error
    }
    Put(status, 0);
    return S_OK;
}

// ---- drive ----

DriveObject::DriveObject(Engine* engine, size_t index) : engine_(engine), index_(index) { engine_->AddRef(); }
// Gives back the reference taken in the constructor, which keeps the engine and its drive layer
// alive for as long as a caller holds the drive.
DriveObject::~DriveObject() { engine_->Release(); }

// The common body of the calls that act on the drive and report through a status. The action runs
// with lock_ held, so it must not call Faulted or another method that locks. If it returns false
// the call still succeeds, with status 1.
template <class F>
HRESULT DriveObject::Status(const char* call, int32_t* status, F action) {
    if (HRESULT hr = engine_->Faulted(call, status); hr != S_OK) return hr == S_FALSE ? S_OK : hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    Put(status, action(engine_->layer_->At(index_)) ? 0 : 1);
    return S_OK;
}

HRESULT DriveObject::GetLetter(char* letter) {
    if (!letter) return E_POINTER;
    if (HRESULT hr = engine_->Faulted("drive.letter", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    *letter = engine_->layer_->At(index_).Letter();
    return S_OK;
}

HRESULT DriveObject::GetDisc(ICdDisc** disc, int32_t, int32_t* status) {
    if (!disc) return E_POINTER;
    *disc = nullptr;
    if (HRESULT hr = engine_->Faulted("drive.disc", status); hr != S_OK) return hr == S_FALSE ? S_OK : hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    cddrive::Toc toc;
    // The table of contents is read once, here, and moved into the disc object. If it can't be
    // read the call fails with no status written.
    if (!engine_->layer_->At(index_).ReadToc(toc)) return E_FAIL;
    *disc = new DiscObject(engine_, std::move(toc));
    Put(status, 0);
    return S_OK;
}

HRESULT DriveObject::GetCapabilities(BSTR* vendor, BSTR* product, BSTR* revision, BSTR* description, int32_t* n0,
                                     int32_t* n1, int32_t* n2, int32_t* n3, int32_t* n4, int32_t* n5, int32_t* n6,
                                     int32_t* n7, int32_t* n8, int32_t* n9, int32_t* n10, int32_t* n11) {
    // Cleared before the fault check, so that after a failure the caller finds null strings to
    // free, not leftover values.
    BSTR* texts[] = {vendor, product, revision, description};
    for (BSTR* t : texts)
        if (t) *t = nullptr;
    if (HRESULT hr = engine_->Faulted("drive.caps", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    cddrive::Drive& d = engine_->layer_->At(index_);
    uint32_t write = d.MaxWriteSpeed();
    // Kept in the order of CdCapability. A recorder with a maximum of 16 gets 16 in places 7 and
    // 11 and 1 in places 8 to 10; a reader gets 0 in all five.
    int32_t values[CD_CAP_COUNT] = {32, 32, 2048, 1, 1, 1, 1, int32_t(write), write > 0, write > 0, write > 0,
                                    int32_t(write)};
    int32_t* numbers[CD_CAP_COUNT] = {n0, n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11};
    for (int i = 0; i < CD_CAP_COUNT; ++i) Put(numbers[i], values[i]);
    if (vendor) *vendor = Wide("Kestrune");
    if (product) *product = Wide(write ? "Simulated recorder" : "Simulated reader");
    if (revision) *revision = Wide("1.0");
    if (description) *description = Wide(d.Description());
    return S_OK;
}

HRESULT DriveObject::PlayRange(int32_t start, int32_t end, int32_t* status) {
    return Status("drive.play", status, [&](cddrive::Drive& d) {
        // The signs are tested before the casts, as a negative position would otherwise turn into
        // a very large unsigned one.
        return start >= 0 && end > start && d.Play(uint32_t(start), uint32_t(end));
    });
}
HRESULT DriveObject::Pause(int32_t* status) {
    return Status("drive.pause", status, [](cddrive::Drive& d) { return d.Pause(); });
}
HRESULT DriveObject::Resume(int32_t* status) {
    return Status("drive.resume", status, [](cddrive::Drive& d) { return d.Resume(); });
}
HRESULT DriveObject::Stop(int32_t* status) {
    return Status("drive.stop", status, [](cddrive::Drive& d) { return d.Stop(); });
}
HRESULT DriveObject::LockTray(int32_t lock, int32_t* status) {
    return Status("drive.tray", status, [&](cddrive::Drive& d) { return d.LockTray(lock != 0); });
}
HRESULT DriveObject::AfterUnlock(int32_t* status) {
    // Nothing to undo on these drives beyond the lock itself; kept so callers may rely on the call.
    return Status("drive.afterunlock", status, [&](cddrive::Drive& d) {
        engine_->layer_->Log(std::string(1, d.Letter()) + " after unlock");
        return true;
    });
}
HRESULT DriveObject::IsReady(int32_t* ready) {
    if (!ready) return E_POINTER;
    if (HRESULT hr = engine_->Faulted("drive.ready", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    *ready = engine_->layer_->At(index_).Ready() ? 1 : 0;
    return S_OK;
}
HRESULT DriveObject::IsMediaPresent(int32_t* present) {
    if (!present) return E_POINTER;
    if (HRESULT hr = engine_->Faulted("drive.media", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    *present = engine_->layer_->At(index_).MediaPresent() ? 1 : 0;
    return S_OK;
}

// ---- disc ----

DiscObject::DiscObject(Engine* engine, cddrive::Toc toc) : engine_(engine), toc_(std::move(toc)) { engine_->AddRef(); }
DiscObject::~DiscObject() { engine_->Release(); }

// Answers from the copy taken by GetDisc, so a disc changed since then does not show until GetDisc
// is called again.
HRESULT DiscObject::GetTableOfContents(int32_t* sessions, int32_t* lastTrack, int16_t* trackCount,
                                       int32_t* firstTrack, int32_t* leadOut, int32_t* roomToWrite, int32_t* discKind) {
    if (HRESULT hr = engine_->Faulted("disc.toc", nullptr); hr != S_OK) return hr;
    Put(sessions, 1);
    // The number of the last track, not the count: a first track of 1 with 12 tracks gives 12, and
    // with no tracks it gives 0.
    Put(lastTrack, int32_t(toc_.firstTrack + toc_.tracks.size()) - 1);
    if (trackCount) *trackCount = int16_t(toc_.tracks.size());
    Put(firstTrack, toc_.firstTrack);
    Put(leadOut, int32_t(toc_.leadOut));
    Put(roomToWrite, toc_.room ? 1 : 0);
    Put(discKind, toc_.room ? 1 : 0);
    return S_OK;
}

// Looks the track up by its number and not by its place in the list, so discs whose first track
// isn't 1 work. For an unknown number the outputs are left untouched.
HRESULT DiscObject::GetTrackInfo(int16_t trackNumber, int32_t* session, int32_t* flags, int32_t* start,
                                 int32_t* length, int32_t* mode, int32_t* preEmphasis, int32_t* copyPermitted) {
    if (HRESULT hr = engine_->Faulted("disc.track", nullptr); hr != S_OK) return hr;
    for (const cddrive::Track& t : toc_.tracks) {
        if (t.number != trackNumber) continue;
        Put(session, 1);
        Put(flags, t.audio ? 1 : 0);
        Put(start, int32_t(t.start));
        Put(length, int32_t(t.length));
        Put(mode, t.audio ? 0 : 1);
        Put(preEmphasis, 0);
        Put(copyPermitted, 1);
        return S_OK;
    }
    return E_INVALIDARG;
}

// ---- settings ----

SettingsObject::SettingsObject(Engine* engine) : engine_(engine) { engine_->AddRef(); }
SettingsObject::~SettingsObject() { engine_->Release(); }

// Only the speed is kept. PrepareDisc reads it when it opens a writer, so a change made later has
// no effect on a burn already prepared.
HRESULT SettingsObject::SetWriteParameters(int32_t speed, int32_t, int32_t, int32_t, int32_t, int32_t) {
    if (HRESULT hr = engine_->Faulted("settings.write", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    engine_->speed_ = speed;
    return S_OK;
}

HRESULT SettingsObject::GetRecorderCount(int16_t* count) {
    if (!count) return E_POINTER;
    if (HRESULT hr = engine_->Faulted("settings.recorders", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    int16_t n = 0;
    for (size_t i = 0; i < engine_->layer_->Count(); ++i)
        if (engine_->layer_->At(i).MaxWriteSpeed() > 0) ++n;
    *count = n;
    return S_OK;
}

// The index counts recorders only, from 0. With a reader followed by two recorders, index 1 skips
// the reader, passes the first recorder and returns the third drive.
HRESULT SettingsObject::GetRecorder(int32_t index, ICdDrive** drive) {
    if (!drive) return E_POINTER;
    *drive = nullptr;
    if (HRESULT hr = engine_->Faulted("settings.recorder", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    for (size_t i = 0; i < engine_->layer_->Count(); ++i) {
        if (engine_->layer_->At(i).MaxWriteSpeed() == 0) continue;
        if (index-- == 0) {
            *drive = new DriveObject(engine_, i);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT SettingsObject::SetVerify(int32_t) { return engine_->Faulted("settings.verify", nullptr) == S_OK ? S_OK : E_FAIL; }

// ---- layout ----

LayoutObject::LayoutObject(Engine* engine) : engine_(engine) { engine_->AddRef(); }
LayoutObject::~LayoutObject() { engine_->Release(); }

// Starts a new layout: every track's earlier definition and source is dropped. For each track
// DefineTrack, SetTrackSource and CloseTrack then follow in that order.
HRESULT LayoutObject::SetTrackCount(int32_t count) {
    if (HRESULT hr = engine_->Faulted("layout.count", nullptr); hr != S_OK) return hr;
    if (count < 1 || count > 99) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    engine_->tracks_.assign(size_t(count), Engine::LaidTrack());
    return S_OK;
}

// Call with lock_ held, and don't keep the pointer past it: SetTrackCount may replace the list it
// points into. Null means the number is out of range.
Engine::LaidTrack* LayoutObject::Track(int16_t track) {
    if (track < 1 || size_t(track) > engine_->tracks_.size()) return nullptr;
    return &engine_->tracks_[size_t(track) - 1];
}

// Defining a track again also clears its source, so SetTrackSource has to be repeated.
HRESULT LayoutObject::DefineTrack(int16_t track, int32_t, int32_t blockSize, int32_t, int32_t, int32_t, int32_t) {
    if (HRESULT hr = engine_->Faulted("layout.define", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    Engine::LaidTrack* t = Track(track);
    if (!t || blockSize != int32_t(cddrive::BLOCK_BYTES)) return E_INVALIDARG;
    *t = Engine::LaidTrack();
    t->defined = true;
    return S_OK;
}

// Reports the audio rounded up to whole blocks, which is what WriteTrack puts on the disc: 5000
// bytes of audio give 7056 with blocks of 2352. The cast holds because SetTrackSource refuses
// larger tracks.
HRESULT LayoutObject::GetTrackSize(int16_t track, int16_t* blockSize, int32_t* size) {
    if (!blockSize || !size) return E_POINTER;
    if (HRESULT hr = engine_->Faulted("layout.size", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    Engine::LaidTrack* t = Track(track);
    if (!t || t->path.empty()) return E_INVALIDARG;
    *blockSize = int16_t(cddrive::BLOCK_BYTES);
    *size = int32_t(cddrive::TrackBytes(t->size, cddrive::BLOCK_BYTES));
    return S_OK;
}

HRESULT LayoutObject::SetTrackSource(int16_t track, BSTR path, int32_t, int32_t, int32_t, int32_t, int32_t blockSize,
                                     int32_t, int32_t, int32_t, int32_t, int32_t) {
    if (HRESULT hr = engine_->Faulted("layout.source", nullptr); hr != S_OK) return hr;
    std::string file = Narrow(path);
    uint64_t offset = 0;
    uint32_t size = 0;
    // The file is searched before the lock is taken, so slow file access doesn't hold up other
    // calls. Where the audio starts comes from the file itself, not from the caller's offset.
    if (file.empty() || blockSize != int32_t(cddrive::BLOCK_BYTES) || !cddrive::FindWaveAudio(file, offset, size)) return E_FAIL;
    // The track's size is reported in 32 bits: a track past them is not laid out (no disc holds one).
    if (cddrive::TrackBytes(size, cddrive::BLOCK_BYTES) > uint64_t(INT32_MAX)) return E_FAIL;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    Engine::LaidTrack* t = Track(track);
    if (!t || !t->defined) return E_INVALIDARG;
    // Only the place and size are kept, and WriteTrack opens the file again. If it has become too
    // short by then, the read fails and so does the write. The three fields change together, after
    // all checks, so a refused source leaves the earlier one in force.
    t->path = file;
    t->offset = offset;
    t->size = size;
    return S_OK;
}

// Changes nothing; it only confirms that the track has a source.
HRESULT LayoutObject::CloseTrack(int16_t track, int32_t) {
    if (HRESULT hr = engine_->Faulted("layout.close", nullptr); hr != S_OK) return hr;
    std::lock_guard<std::mutex> hold(engine_->lock_);
    Engine::LaidTrack* t = Track(track);
    return t && !t->path.empty() ? S_OK : E_INVALIDARG;
}

}  // namespace cdengine
