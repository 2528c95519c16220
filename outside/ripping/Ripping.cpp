// The ripping library over the CD drive layer: one engine per process, one extraction at a time.
#include "Ripping.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CdDrive.h"
#include "PcmWaveWriter.h"

namespace {

// Blocks read per request: small enough that a stop lands within a third of a second on a drive
// reading at real speed, large enough that a fast drive spends its time on audio, not on requests.
constexpr uint32_t kReadBlocks = 25;
// Requests gathered into one write: about a megabyte, few writes and still warm in the cache.
constexpr uint32_t kBufferBlocks = 18 * kReadBlocks;

std::mutex engineLock;  // guards the layer and the extraction handle against the calling threads
std::unique_ptr<cddrive::Layer> layer;
std::string exceptionText;

struct Extraction {
    cddrive::Drive* drive = nullptr;
    cddrive::Track track;
    std::string target;
    std::atomic<bool> stop{false};
};

std::atomic<int32_t> status{RIPPING_STATUS_IDLE};
std::atomic<int32_t> progress{0};
// The extraction thread starts with the first rip and waits for the next one until the engine is
// cleaned up: a rip does not pay for a new thread.
HANDLE worker = nullptr;
HANDLE jobStart = nullptr;  // auto-reset: `running` holds a new job, or none when the thread is to end
HANDLE jobEnd = nullptr;    // manual-reset: the thread holds no job
std::unique_ptr<Extraction> running;
// Where the drive's blocks gather until they are written: one large write per buffer. Kept from
// rip to rip, since fresh memory costs a page fault a page.
std::vector<uint8_t> ripBuffer;

// The fault planned for this call, turned into the result the export gives (0 = go on).
int32_t Planned(const char* call) {
    cddrive::Fault f = layer->Check(call);
    switch (f.kind) {
    case cddrive::FaultKind::Fail:
        return RIPPING_DRIVE_FAILED;
    case cddrive::FaultKind::Status:
        return f.status;
    case cddrive::FaultKind::Exception:
        exceptionText = f.text;
        return RIPPING_ENGINE_EXCEPTION;
    default:
        return 0;
    }
}

cddrive::Drive* DriveAt(int32_t drive) {
    if (drive < 0 || size_t(drive) >= layer->Count()) return nullptr;
    return &layer->At(size_t(drive));
}

// The disc's table of contents, or a result code.
int32_t ReadToc(cddrive::Drive& d, cddrive::Toc& toc) {
    if (!d.MediaPresent() || !d.Ready() || !d.ReadToc(toc)) return RIPPING_NO_MEDIA;
    return RIPPING_OK;
}

// The drive and one track of its disc, or a result code.
int32_t FindTrack(int32_t drive, int32_t track, cddrive::Drive*& d, cddrive::Track& found) {
    d = DriveAt(drive);
    if (!d) return RIPPING_NO_DRIVE;
    cddrive::Toc toc;
    if (int32_t r = ReadToc(*d, toc)) return r;
    if (track < 1 || size_t(track) > toc.tracks.size()) return RIPPING_NO_TRACK;
    found = toc.tracks[size_t(track) - 1];
    return RIPPING_OK;
}

// The extraction of one track; returns its final status.
int32_t Extract(Extraction& job) {
    // The writer drops its temporary file when it goes: a stopped or failed rip leaves nothing behind.
    pcmwave::TPcmWaveWriter wave;
    if (!wave.Open(job.target, 44100, 2, 16)) return RIPPING_STATUS_WRITE_FAILED;
    const std::string readFault = "ripping.read." + std::to_string(job.track.number);
    if (layer->Check(readFault.c_str()).kind != cddrive::FaultKind::None) return RIPPING_STATUS_UNREADABLE;
    ripBuffer.resize(size_t(kBufferBlocks) * cddrive::BLOCK_BYTES);
    uint8_t* const buffer = ripBuffer.data();
    for (uint32_t done = 0; done < job.track.length;) {
        uint32_t used = 0;
        while (used < kBufferBlocks && done < job.track.length) {
            if (job.stop) return RIPPING_STATUS_STOPPED;
            const uint32_t count = std::min({kReadBlocks, kBufferBlocks - used, job.track.length - done});
            if (!job.drive->ReadAudio(job.track.start + done, count, buffer + size_t(used) * cddrive::BLOCK_BYTES))
                return RIPPING_STATUS_UNREADABLE;
            used += count;
            done += count;
            progress = int32_t(uint64_t(done) * 100 / job.track.length);
        }
        if (!wave.Write(buffer, size_t(used) * cddrive::BLOCK_BYTES)) return RIPPING_STATUS_WRITE_FAILED;
    }
    if (job.stop) return RIPPING_STATUS_STOPPED;
    return wave.Commit() ? RIPPING_STATUS_DONE : RIPPING_STATUS_WRITE_FAILED;
}

DWORD WINAPI ExtractionWorker(void* module) {
    for (;;) {
        WaitForSingleObject(jobStart, INFINITE);
        // Set under engineLock before the signal, and left alone until jobEnd is set.
        Extraction* job = running.get();
        if (!job) break;
        status = Extract(*job);
        SetEvent(jobEnd);
    }
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    return 0;
}

void CloseWorkerHandles() {
    for (HANDLE* h : {&worker, &jobStart, &jobEnd}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

// Starts the extraction thread unless it runs. Holds engineLock.
bool StartWorker() {
    if (worker) return true;
    jobStart = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    jobEnd = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // The thread keeps the library loaded until it has left it, even if the caller frees it first.
    HMODULE self = nullptr;
    if (!jobStart || !jobEnd ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ExtractionWorker), &self)) {
        CloseWorkerHandles();
        return false;
    }
    worker = CreateThread(nullptr, 0, ExtractionWorker, self, 0, nullptr);
    if (!worker) {
        FreeLibrary(self);
        CloseWorkerHandles();
        return false;
    }
    return true;
}

// Ends the extraction in hand, if any, and waits until the thread is done with it. Holds engineLock.
void FinishJob() {
    if (!running) return;
    running->stop = true;
    WaitForSingleObject(jobEnd, INFINITE);
    running.reset();
}

// Ends the extraction thread. Holds engineLock.
void EndWorker() {
    FinishJob();
    if (!worker) return;
    SetEvent(jobStart);  // with no job in hand: the thread ends
    WaitForSingleObject(worker, INFINITE);
    CloseWorkerHandles();
}

}  // namespace

extern "C" {

int32_t WINAPI InitializeRippingEngine(HWND owner) {
    std::lock_guard<std::mutex> hold(engineLock);
    FinishJob();
    layer = cddrive::Open();
    int32_t planned = Planned("ripping.init");
    if (planned != 0) layer.reset();
    status = RIPPING_STATUS_IDLE;
    progress = 0;
    return planned;
}

int32_t WINAPI CleanupRippingEngine() {
    std::lock_guard<std::mutex> hold(engineLock);
    EndWorker();
    layer.reset();
    std::vector<uint8_t>().swap(ripBuffer);
    return RIPPING_OK;
}

int32_t WINAPI ASPIGetNumCDDrives() {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return 0;
    if (int32_t planned = Planned("ripping.drives")) return planned;
    return int32_t(layer->Count());
}

int32_t WINAPI ASPIGetDriveDetails(int32_t drive, char* description, char* letter) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return RIPPING_NOT_READY;
    if (int32_t planned = Planned("ripping.drivedetails")) return planned;
    cddrive::Drive* d = DriveAt(drive);
    if (!d) return RIPPING_NO_DRIVE;
    std::string text = d->Description();
    if (description) {
        size_t n = std::min<size_t>(text.size(), RIPPING_DESCRIPTION_SIZE - 1);
        std::memcpy(description, text.data(), n);
        description[n] = '\0';
    }
    if (letter) *letter = d->Letter();
    return RIPPING_OK;
}

int32_t WINAPI ASPIGetNumTracks(int32_t drive) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return 0;
    if (int32_t planned = Planned("ripping.tracks")) return planned;
    cddrive::Drive* d = DriveAt(drive);
    cddrive::Toc toc;
    if (!d || ReadToc(*d, toc) != RIPPING_OK) return 0;
    return int32_t(toc.tracks.size());
}

int32_t WINAPI ASPIGetTrackDetails(int32_t drive, int32_t track, uint8_t* isAudio, int32_t* length, int32_t* start) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return RIPPING_NOT_READY;
    if (int32_t planned = Planned("ripping.trackdetails")) return planned;
    cddrive::Drive* d;
    cddrive::Track t;
    if (int32_t r = FindTrack(drive, track, d, t)) return r;
    if (isAudio) *isAudio = t.audio ? 1 : 0;
    if (length) *length = int32_t(t.length);
    if (start) *start = int32_t(t.start);
    return RIPPING_OK;
}

int32_t WINAPI ASPISaveTrackToFile(int32_t drive, int32_t track, const char* path) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return RIPPING_NOT_READY;
    // A job that has set its final status is only ending: wait for it rather than refuse.
    if (running && status == RIPPING_STATUS_RUNNING) return RIPPING_BUSY;
    FinishJob();
    if (int32_t planned = Planned("ripping.save")) return planned;
    auto job = std::make_unique<Extraction>();
    if (int32_t r = FindTrack(drive, track, job->drive, job->track)) return r;
    if (!path || !*path) return RIPPING_CANNOT_CREATE;
    cddrive::Drive* d = job->drive;
    job->target = path;
    if (!job->track.audio) return RIPPING_DATA_TRACK;
    if (!StartWorker()) return RIPPING_BUSY;
    progress = 0;
    status = RIPPING_STATUS_RUNNING;
    ResetEvent(jobEnd);
    running = std::move(job);
    SetEvent(jobStart);
    layer->Log(std::string(1, d->Letter()) + " rip " + std::to_string(track));
    return RIPPING_OK;
}

int32_t WINAPI ASPIGetRippingProgress() { return progress; }

int32_t WINAPI ASPIGetCDRippingStatus() { return status; }

int32_t WINAPI ASPIStopRipping() {
    std::lock_guard<std::mutex> hold(engineLock);
    // The thread sets the status: a finished extraction keeps its file and its "done".
    FinishJob();
    return RIPPING_OK;
}

int32_t WINAPI ASPIPlayAudioTrack(int32_t drive, int32_t track) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return RIPPING_NOT_READY;
    if (int32_t planned = Planned("ripping.play")) return planned;
    cddrive::Drive* d;
    cddrive::Track t;
    if (int32_t r = FindTrack(drive, track, d, t)) return r;
    if (!t.audio) return RIPPING_DATA_TRACK;
    return d->Play(t.start, t.start + t.length) ? RIPPING_OK : RIPPING_DRIVE_FAILED;
}

int32_t WINAPI ASPIStopAudioPlayback(int32_t drive) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return RIPPING_NOT_READY;
    if (int32_t planned = Planned("ripping.stop")) return planned;
    cddrive::Drive* d = DriveAt(drive);
    if (!d) return RIPPING_NO_DRIVE;
    return d->Stop() ? RIPPING_OK : RIPPING_DRIVE_FAILED;
}

int32_t WINAPI ASPIPauseResumeAudioTrack(int32_t drive, int32_t resume) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return RIPPING_NOT_READY;
    cddrive::Drive* d = DriveAt(drive);
    if (!d) return RIPPING_NO_DRIVE;
    return (resume ? d->Resume() : d->Pause()) ? RIPPING_OK : RIPPING_DRIVE_FAILED;
}

int32_t WINAPI LockUnlock(int32_t drive, int32_t lock) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!layer) return RIPPING_NOT_READY;
    cddrive::Drive* d = DriveAt(drive);
    if (!d) return RIPPING_NO_DRIVE;
    return d->LockTray(lock != 0) ? RIPPING_OK : RIPPING_DRIVE_FAILED;
}

int32_t WINAPI ASPIGetExceptionText(char* text, uint32_t size) {
    std::lock_guard<std::mutex> hold(engineLock);
    if (!text || size == 0) return 0;
    size_t n = std::min<size_t>(exceptionText.size(), size - 1);
    std::memcpy(text, exceptionText.data(), n);
    text[n] = '\0';
    return int32_t(n);
}

}  // extern "C"
