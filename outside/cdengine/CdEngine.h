// The CD engine: an in-process COM server for listing, playing, extracting and recording audio CDs.
// Contract shared by the engine and its callers. Interfaces are dual (IDispatch-based) and are
// called through their vtables; the slot of each call is given counted from 0 with the three
// IUnknown and four IDispatch calls included, and unused slots are held by Reserved calls.
//
// Results: S_OK, E_FAIL for a plain failure, or DISP_E_EXCEPTION with an IErrorInfo whose
// description is the engine's text. A call with a status output may succeed and still report a
// non-zero status. Objects handed out hold a reference on the engine; callers release them.
// The engine is thread-safe: a burn may run on one thread while another polls it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>

// {3663311B-6CAC-11D1-9296-444553540000}
constexpr CLSID CLSID_CdEngine = {0x3663311B, 0x6CAC, 0x11D1, {0x92, 0x96, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {3663311A-6CAC-11D1-9296-444553540000}
constexpr IID IID_ICdEngine = {0x3663311A, 0x6CAC, 0x11D1, {0x92, 0x96, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The engine's inner objects; fixed here, never asked for by callers of this system.
constexpr IID IID_ICdDrive = {0x3663311C, 0x6CAC, 0x11D1, {0x92, 0x96, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID IID_ICdDisc = {0x3663311D, 0x6CAC, 0x11D1, {0x92, 0x96, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID IID_ICdSettings = {0x3663311E, 0x6CAC, 0x11D1, {0x92, 0x96, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID IID_ICdLayout = {0x3663311F, 0x6CAC, 0x11D1, {0x92, 0x96, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

#define CDENGINE_RESERVED(n) virtual HRESULT STDMETHODCALLTYPE Reserved##n() = 0;

// A disc in a drive.
struct ICdDisc : IDispatch {
    // 7: roomToWrite is non-zero on a recordable disc with room left.
    virtual HRESULT STDMETHODCALLTYPE GetTableOfContents(int32_t* sessions, int32_t* lastTrack, int16_t* trackCount,
                                                         int32_t* firstTrack, int32_t* leadOut, int32_t* roomToWrite,
                                                         int32_t* discKind) = 0;
    CDENGINE_RESERVED(8)
    // 9: flags bit 0 is set for an audio track; start and length in blocks.
    virtual HRESULT STDMETHODCALLTYPE GetTrackInfo(int16_t trackNumber, int32_t* session, int32_t* flags,
                                                   int32_t* start, int32_t* length, int32_t* mode,
                                                   int32_t* preEmphasis, int32_t* copyPermitted) = 0;
};

// Numbers of ICdDrive::GetCapabilities, in order.
enum CdCapability {
    CD_CAP_MAX_READ_SPEED, CD_CAP_READ_SPEED, CD_CAP_BUFFER_KB, CD_CAP_PLAYS_AUDIO, CD_CAP_LOCKS_TRAY,
    CD_CAP_EJECTS, CD_CAP_READS_CDR, CD_CAP_MAX_WRITE_SPEED, CD_CAP_WRITES_CDR, CD_CAP_WRITES_CDRW,
    CD_CAP_DISC_AT_ONCE, CD_CAP_WRITE_SPEED, CD_CAP_COUNT
};
static_assert(CD_CAP_COUNT == 12 && CD_CAP_MAX_WRITE_SPEED == 7, "twelve numbers, the eighth the write speed");

// A drive (reader or recorder).
struct ICdDrive : IDispatch {
    CDENGINE_RESERVED(7)
    virtual HRESULT STDMETHODCALLTYPE GetLetter(char* letter) = 0;  // 8
    CDENGINE_RESERVED(9)
    CDENGINE_RESERVED(10)
    CDENGINE_RESERVED(11)
    CDENGINE_RESERVED(12)
    virtual HRESULT STDMETHODCALLTYPE GetDisc(ICdDisc** disc, int32_t mode, int32_t* status) = 0;  // 13
    // 14: vendor, product, revision and description (freed by the caller), then the numbers.
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(BSTR* vendor, BSTR* product, BSTR* revision, BSTR* description,
                                                      int32_t* n0, int32_t* n1, int32_t* n2, int32_t* n3, int32_t* n4,
                                                      int32_t* n5, int32_t* n6, int32_t* n7, int32_t* n8, int32_t* n9,
                                                      int32_t* n10, int32_t* n11) = 0;
    CDENGINE_RESERVED(15)
    CDENGINE_RESERVED(16)
    CDENGINE_RESERVED(17)
    virtual HRESULT STDMETHODCALLTYPE PlayRange(int32_t start, int32_t end, int32_t* status) = 0;  // 18
    virtual HRESULT STDMETHODCALLTYPE Pause(int32_t* status) = 0;                                  // 19
    virtual HRESULT STDMETHODCALLTYPE Resume(int32_t* status) = 0;                                 // 20
    virtual HRESULT STDMETHODCALLTYPE Stop(int32_t* status) = 0;                                   // 21
    virtual HRESULT STDMETHODCALLTYPE LockTray(int32_t lock, int32_t* status) = 0;                 // 22
    virtual HRESULT STDMETHODCALLTYPE AfterUnlock(int32_t* status) = 0;                            // 23
    CDENGINE_RESERVED(24)
    virtual HRESULT STDMETHODCALLTYPE IsReady(int32_t* ready) = 0;           // 25
    virtual HRESULT STDMETHODCALLTYPE IsMediaPresent(int32_t* present) = 0;  // 26
};

// Recording settings of a burn.
struct ICdSettings : IDispatch {
    // 7: speed (1x units), write mode (2 disc at once), sector kind (2 audio), test write, close the
    // disc, buffer-underrun protection.
    virtual HRESULT STDMETHODCALLTYPE SetWriteParameters(int32_t speed, int32_t writeMode, int32_t sectorKind,
                                                         int32_t testWrite, int32_t closeDisc, int32_t underrun) = 0;
    CDENGINE_RESERVED(8)
    CDENGINE_RESERVED(9)
    virtual HRESULT STDMETHODCALLTYPE GetRecorderCount(int16_t* count) = 0;  // 10
    CDENGINE_RESERVED(11)
    virtual HRESULT STDMETHODCALLTYPE GetRecorder(int32_t index, ICdDrive** drive) = 0;  // 12
    CDENGINE_RESERVED(13)
    CDENGINE_RESERVED(14)
    CDENGINE_RESERVED(15)
    CDENGINE_RESERVED(16)
    CDENGINE_RESERVED(17)
    CDENGINE_RESERVED(18)
    CDENGINE_RESERVED(19)
    CDENGINE_RESERVED(20)
    CDENGINE_RESERVED(21)
    CDENGINE_RESERVED(22)
    CDENGINE_RESERVED(23)
    virtual HRESULT STDMETHODCALLTYPE SetVerify(int32_t verify) = 0;  // 24
};

// The track layout of a burn; tracks are numbered from 1.
struct ICdLayout : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetTrackCount(int32_t count) = 0;  // 7
    CDENGINE_RESERVED(8)
    // 9: blockSize 2352 for audio, pregap in blocks.
    virtual HRESULT STDMETHODCALLTYPE DefineTrack(int16_t track, int32_t session, int32_t blockSize, int32_t pregap,
                                                  int32_t r1, int32_t r2, int32_t r3) = 0;
    // 10: size in bytes of the track's audio once laid out.
    virtual HRESULT STDMETHODCALLTYPE GetTrackSize(int16_t track, int16_t* blockSize, int32_t* size) = 0;
    // 11: the WAVE file whose audio the track holds (16-bit stereo 44.1 kHz).
    virtual HRESULT STDMETHODCALLTYPE SetTrackSource(int16_t track, BSTR path, int32_t offset, int32_t first,
                                                     int32_t last, int32_t sourceKind, int32_t blockSize,
                                                     int32_t bufferBlocks, int32_t r1, int32_t r2, int32_t r3,
                                                     int32_t r4) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseTrack(int16_t track, int32_t flags) = 0;  // 12
};

// The engine.
struct ICdEngine : IDispatch {
    CDENGINE_RESERVED(7)
    CDENGINE_RESERVED(8)
    CDENGINE_RESERVED(9)
    CDENGINE_RESERVED(10)
    CDENGINE_RESERVED(11)
    virtual HRESULT STDMETHODCALLTYPE GetBurnObjects(ICdSettings** settings, ICdLayout** layout) = 0;  // 12
    virtual HRESULT STDMETHODCALLTYPE PrepareDisc(int32_t* status) = 0;                                  // 13
    // 14: writes a laid-out track to the selected recorder; returns when written or aborted.
    virtual HRESULT STDMETHODCALLTYPE WriteTrack(int16_t track, int32_t mode, int32_t* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteTableOfContents(int32_t close, int32_t* status) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE OpenSession(BSTR client, HWND owner, int32_t reserved, int32_t* session) = 0;  // 16
    virtual HRESULT STDMETHODCALLTYPE GetDriveCount(int16_t* count) = 0;  // 17
    CDENGINE_RESERVED(18)
    virtual HRESULT STDMETHODCALLTYPE GetDrive(int32_t index, ICdDrive** drive) = 0;  // 19
    CDENGINE_RESERVED(20)
    virtual HRESULT STDMETHODCALLTYPE SelectDrive(ICdDrive* recorder) = 0;  // 21
    CDENGINE_RESERVED(22)
    CDENGINE_RESERVED(23)
    CDENGINE_RESERVED(24)
    virtual HRESULT STDMETHODCALLTYPE GetBlocksWritten(int32_t* blocks) = 0;  // 25
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;                            // 26
    CDENGINE_RESERVED(27)
    CDENGINE_RESERVED(28)
    // 29: extracts the tracks numbered in a VT_ARRAY|VT_I2 variant to WAVE files at path.
    virtual HRESULT STDMETHODCALLTYPE ExtractTracks(char letter, int32_t mode, VARIANT* tracks, BSTR path,
                                                    int32_t offset, int32_t format, int32_t* status) = 0;
};

#undef CDENGINE_RESERVED
