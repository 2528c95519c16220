// The engine's objects. One lock per engine guards the drive layer and the burn layout; the write
// loop runs outside it so that status polls and an abort reach the engine during a write.
#pragma once

#include "CdDrive.h"
#include "Com.h"

#include <mutex>
#include <string>
#include <vector>

namespace cdengine {

// Declares the COM objects of a CD engine, with Engine at the centre and the drive, disc, settings
// and layout objects each holding a pointer back to it. GetBurnObjects gives out the settings and
// the layout, GetDrive gives out a drive, and a drive's GetDisc gives out a disc that carries its
// own table of contents. The selected recorder, the speed, the laid tracks and the image writer
// live in Engine, so the satellite objects share one state instead of each keeping a part. Its
// fields are public for that reason, and whoever touches them has to follow the locking described
// above.
class Engine : public Object<ICdEngine> {
public:
    Engine();
    ~Engine() override;

    // The numbers run on through the named calls, so they show a call's place in the interface:
    // after 11 come GetBurnObjects as 12 up to GetDriveCount as 17, and the next placeholder is
    // therefore 18. Keep that count when a placeholder becomes a real call.
    CDENGINE_UNUSED(7) CDENGINE_UNUSED(8) CDENGINE_UNUSED(9) CDENGINE_UNUSED(10) CDENGINE_UNUSED(11)
    HRESULT STDMETHODCALLTYPE GetBurnObjects(ICdSettings** settings, ICdLayout** layout) override;
    HRESULT STDMETHODCALLTYPE PrepareDisc(int32_t* status) override;
    HRESULT STDMETHODCALLTYPE WriteTrack(int16_t track, int32_t mode, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE WriteTableOfContents(int32_t close, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE OpenSession(BSTR client, HWND owner, int32_t reserved, int32_t* session) override;
    HRESULT STDMETHODCALLTYPE GetDriveCount(int16_t* count) override;
    CDENGINE_UNUSED(18)
    HRESULT STDMETHODCALLTYPE GetDrive(int32_t index, ICdDrive** drive) override;
    CDENGINE_UNUSED(20)
    HRESULT STDMETHODCALLTYPE SelectDrive(ICdDrive* recorder) override;
    CDENGINE_UNUSED(22) CDENGINE_UNUSED(23) CDENGINE_UNUSED(24)
    HRESULT STDMETHODCALLTYPE GetBlocksWritten(int32_t* blocks) override;
    HRESULT STDMETHODCALLTYPE Abort() override;
    CDENGINE_UNUSED(27) CDENGINE_UNUSED(28)
    HRESULT STDMETHODCALLTYPE ExtractTracks(char letter, int32_t mode, VARIANT* tracks, BSTR path, int32_t offset,
                                            int32_t format, int32_t* status) override;

    // S_OK when no fault is planned for the call; S_FALSE with *status set for a status fault;
    // otherwise the failure to return.
    HRESULT Faulted(const char* call, int32_t* status);
    void Log(const std::string& line);

    // One entry of the burn layout. A default-made entry has defined false, which tells a slot
    // that exists in tracks_ from one that has been laid.
    struct LaidTrack {
        bool defined = false;
        std::string path;
        uint64_t offset = 0;  // of the WAVE file's audio
        uint32_t size = 0;
    };

    // Not recursive: a method that already holds it must not call another that takes it.
    std::mutex lock_;
    std::unique_ptr<cddrive::Layer> layer_;
    // Starts at -1, which is no valid index, so it has to be checked before it is used to pick a
    // recorder.
    int recorder_ = -1;  // selected recorder's layer index
    int32_t speed_ = 0;
    std::vector<LaidTrack> tracks_;
    std::unique_ptr<cddrive::ImageWriter> writer_;
    // A plain bool, so unlike the two atomics below it needs lock_ when several threads use it.
    bool writing_ = false;
    // Atomic because the write loop runs without lock_: a status poll on another thread can read
    // the count while it grows.
    std::atomic<int32_t> blocksWritten_{0};
    // Atomic for the same reason, so a request to stop reaches the loop without waiting for a
    // lock.
    std::atomic<bool> abort_{false};

protected:
    const IID& OwnIid() const override { return IID_ICdEngine; }
};

// A drive is only an engine pointer and an index; the drive layer itself stays in Engine, so two
// objects with the same index stand for the same drive.
class DriveObject : public Object<ICdDrive> {
public:
    DriveObject(Engine* engine, size_t index);
    ~DriveObject() override;
    CDENGINE_UNUSED(7)
    HRESULT STDMETHODCALLTYPE GetLetter(char* letter) override;
    CDENGINE_UNUSED(9) CDENGINE_UNUSED(10) CDENGINE_UNUSED(11) CDENGINE_UNUSED(12)
    HRESULT STDMETHODCALLTYPE GetDisc(ICdDisc** disc, int32_t mode, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetCapabilities(BSTR* vendor, BSTR* product, BSTR* revision, BSTR* description,
                                              int32_t* n0, int32_t* n1, int32_t* n2, int32_t* n3, int32_t* n4,
                                              int32_t* n5, int32_t* n6, int32_t* n7, int32_t* n8, int32_t* n9,
                                              int32_t* n10, int32_t* n11) override;
    CDENGINE_UNUSED(15) CDENGINE_UNUSED(16) CDENGINE_UNUSED(17)
    HRESULT STDMETHODCALLTYPE PlayRange(int32_t start, int32_t end, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE Pause(int32_t* status) override;
    HRESULT STDMETHODCALLTYPE Resume(int32_t* status) override;
    HRESULT STDMETHODCALLTYPE Stop(int32_t* status) override;
    HRESULT STDMETHODCALLTYPE LockTray(int32_t lock, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE AfterUnlock(int32_t* status) override;
    CDENGINE_UNUSED(24)
    HRESULT STDMETHODCALLTYPE IsReady(int32_t* ready) override;
    HRESULT STDMETHODCALLTYPE IsMediaPresent(int32_t* present) override;

protected:
    const IID& OwnIid() const override { return IID_ICdDrive; }

private:
    // Takes the call's name and status as Engine::Faulted does, with the work itself as a
    // callable. The template has no body here, so its definition must be visible in the source
    // file that uses it.
    template <class F>
    HRESULT Status(const char* call, int32_t* status, F action);
    // A raw pointer: the member itself neither adds nor releases a reference to the engine.
    Engine* engine_;
    size_t index_;
};

class DiscObject : public Object<ICdDisc> {
public:
    DiscObject(Engine* engine, cddrive::Toc toc);
    ~DiscObject() override;
    HRESULT STDMETHODCALLTYPE GetTableOfContents(int32_t* sessions, int32_t* lastTrack, int16_t* trackCount,
                                                 int32_t* firstTrack, int32_t* leadOut, int32_t* roomToWrite,
                                                 int32_t* discKind) override;
    CDENGINE_UNUSED(8)
    HRESULT STDMETHODCALLTYPE GetTrackInfo(int16_t trackNumber, int32_t* session, int32_t* flags, int32_t* start,
                                           int32_t* length, int32_t* mode, int32_t* preEmphasis,
                                           int32_t* copyPermitted) override;

protected:
    const IID& OwnIid() const override { return IID_ICdDisc; }

private:
    Engine* engine_;
    // Held by value, so the disc goes on describing the table it was made with even if the drive's
    // disc is changed.
    cddrive::Toc toc_;
};

class SettingsObject : public Object<ICdSettings> {
public:
    explicit SettingsObject(Engine* engine);
    ~SettingsObject() override;
    HRESULT STDMETHODCALLTYPE SetWriteParameters(int32_t speed, int32_t writeMode, int32_t sectorKind,
                                                 int32_t testWrite, int32_t closeDisc, int32_t underrun) override;
    CDENGINE_UNUSED(8) CDENGINE_UNUSED(9)
    HRESULT STDMETHODCALLTYPE GetRecorderCount(int16_t* count) override;
    CDENGINE_UNUSED(11)
    HRESULT STDMETHODCALLTYPE GetRecorder(int32_t index, ICdDrive** drive) override;
    CDENGINE_UNUSED(13) CDENGINE_UNUSED(14) CDENGINE_UNUSED(15) CDENGINE_UNUSED(16) CDENGINE_UNUSED(17)
    CDENGINE_UNUSED(18) CDENGINE_UNUSED(19) CDENGINE_UNUSED(20) CDENGINE_UNUSED(21) CDENGINE_UNUSED(22)
    CDENGINE_UNUSED(23)
    HRESULT STDMETHODCALLTYPE SetVerify(int32_t verify) override;

protected:
    const IID& OwnIid() const override { return IID_ICdSettings; }

private:
    Engine* engine_;
};

class LayoutObject : public Object<ICdLayout> {
public:
    explicit LayoutObject(Engine* engine);
    ~LayoutObject() override;
    HRESULT STDMETHODCALLTYPE SetTrackCount(int32_t count) override;
    CDENGINE_UNUSED(8)
    HRESULT STDMETHODCALLTYPE DefineTrack(int16_t track, int32_t session, int32_t blockSize, int32_t pregap,
                                          int32_t r1, int32_t r2, int32_t r3) override;
    HRESULT STDMETHODCALLTYPE GetTrackSize(int16_t track, int16_t* blockSize, int32_t* size) override;
    HRESULT STDMETHODCALLTYPE SetTrackSource(int16_t track, BSTR path, int32_t offset, int32_t first, int32_t last,
                                             int32_t sourceKind, int32_t blockSize, int32_t bufferBlocks, int32_t r1,
                                             int32_t r2, int32_t r3, int32_t r4) override;
    HRESULT STDMETHODCALLTYPE CloseTrack(int16_t track, int32_t flags) override;

protected:
    const IID& OwnIid() const override { return IID_ICdLayout; }

private:
    // The entries of tracks_ move when the vector is resized, so a pointer to one must not be kept
    // beyond the lock.
    Engine::LaidTrack* Track(int16_t track);  // under the engine's lock
    Engine* engine_;
};

}  // namespace cdengine
