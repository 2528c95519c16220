// State and helpers shared by the session, burn and silence parts of the library.
#pragma once

#include "CdEngine.h"
#include "Dovrik.h"

#include <atomic>
#include <string>

namespace dovrik {

// A released-on-scope-exit interface pointer.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    void Reset(T* p = nullptr) {
        if (p_) p_->Release();
        p_ = p;
    }
    T** Out() {
        Reset();
        return &p_;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

// The session's engine, with a reference for the caller; nullptr without a session.
ICdEngine* TakeEngine();

// A path for the engine. Precomposed: a decomposed name would be another file than the one named.
BSTR WidePath(const std::string& path);

// When hr is the engine's text exception, records "Exception <text> At location <n>" and returns true.
bool Threw(HRESULT hr, int location);
void RecordException(const std::string& text, int location);

// Index of the first drive that can record; -1 no engine, -3 no drive object, -4 no
// capabilities, -5 none can record.
int32_t FindFirstWriterDrive(ICdEngine* engine);

// Reads a drive's capabilities (freeing the texts); false when the call fails. On a text exception
// at a location other than 0 the text is recorded there and *threw is set.
bool ReadCapabilities(ICdDrive* drive, int32_t* maxWriteSpeed, std::string* description, int location,
                      bool* threw = nullptr);

struct BurnState {
    std::atomic<int32_t> state{0}, currentTrack{0}, trackCount{0}, blocksWritten{0}, trackBlocks{0}, errorCode{0},
        conversionPercent{0}, silencePercent{0};
};
extern BurnState g_burn;
extern std::atomic<bool> g_burnCancelRequested;
extern std::atomic<uint8_t> g_silenceOption;

// Releases what the burn part holds at unload.
void ShutdownBurn();

}  // namespace dovrik
