/*
 * Runs one export from a PCM WAVE file to an output file. The exported function first gives the
 * engine its access paths, then builds a session of engine objects, opens the wave, names the
 * output and starts the block loop. In that loop the reader fills a media sample and the engine's
 * audio pin encodes it, until the samples run out or the cancel flag is seen. Failures inside the
 * steps leave their code in the shared last-error variable, which becomes the result once encoding
 * has been tried. The session must end before a cancelled output file is deleted.
 */
#include "Encoder.h"

#include <commctrl.h>

#include "Resource.h"
#include "Rmbe3260.h"
#include "WaveReader.h"

namespace pentaro {

// Atomic because two threads use it while an export runs: the dialog's thread sets it and the
// worker polls it.
std::atomic<int32_t> ExportCancelled{0};
std::atomic<int32_t> ExportRunning{0};
int32_t LastExportError = 0;
// The index is the audience number handed to AddTargetAudience; nonzero means selected.
int32_t AudienceFlags[9] = {};
HINSTANCE Instance = nullptr;

namespace {

// Releases an engine object when it goes out of scope.
template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // Releases the held object before handing out the address, so one Ref can be refilled in a
    // loop without leaking.
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    // Adopts the caller's reference without an AddRef, so the caller must own one to give away.
    void Take(T* p) {
        Reset();
        p_ = p;
    }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

// The engine objects of one export, released in reverse order when it ends.
struct Session {
    Ref<rmbe::IBuildEngine> engine;
    Ref<rmbe::IClipProperties> clip;
    Ref<rmbe::ITargetSettings> target;
    Ref<rmbe::IInputPin> pin;
    bool encodingStarted = false;  // the engine has created the output file
};

// Records the code of the failed step and passes the HRESULT through, so one return statement does
// both.
HRESULT Fail(int32_t code, HRESULT result) {
    LastExportError = code;
    return result;
}

// Returns the folder with its trailing backslash, which AccessPathBlock expects, or an empty
// string when the module's name cannot be read.
std::string ModuleFolder() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(Instance, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        // A truncated name returns the full buffer size, so only a smaller count proves the path
        // is whole; otherwise the buffer doubles, from 260 to 520 and on.
        if (n < path.size()) break;
        path.resize(path.size() * 2);
    }
    std::string folder(path.data());
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

void SetEngineAccessPaths() {
    std::vector<char> block = AccessPathBlock(ModuleFolder());
    SetDLLAccessPath(block.data());
}

// Any failure here reaches the caller of the export as kEngineSetup.
HRESULT SetupBuildEngine(Session& s, const ExportChoices& choices) {
    HRESULT hr = RMACreateRMBuildEngine(s.engine.Out());
    // Success with a null object is turned into E_FAIL, so the caller's FAILED test catches it as
    // well.
    if (FAILED(hr) || !s.engine.Get()) return Fail(kCreateEngine, FAILED(hr) ? hr : E_FAIL);

    Ref<rmbe::IEnumerator> pins;
    hr = s.engine->GetPinEnumerator(pins.Out());
    if (SUCCEEDED(hr) && pins.Get()) {
        Ref<IUnknown> item;
        HRESULT itemResult = pins->First(item.Out());
        while (SUCCEEDED(itemResult) && itemResult != rmbe::kEnumerationEnd && item.Get()) {
            Ref<rmbe::IInputPin> pin;
            hr = item->QueryInterface(rmbe::IID_InputPin, pin.OutVoid());
            if (FAILED(hr)) return Fail(kPinInterface, hr);
            char mimeType[256] = {};
            if (SUCCEEDED(pin->GetOutputMimeType(mimeType, sizeof mimeType)) &&
                lstrcmpA(mimeType, rmbe::kRealAudioMimeType) == 0 && !s.pin.Get()) {
                // The local Ref releases its reference at the end of this round, so the session
                // needs the AddRef to keep the pin. The first matching pin wins; later ones are
                // passed over.
                s.pin.Take(pin.Get());
                s.pin->AddRef();
            }
            itemResult = pins->Next(item.Out());
        }
    }
    // Also catches a failed enumerator, whose own result is not returned.
    if (!s.pin.Get()) return Fail(kNoAudioPin, E_NOINTERFACE);

    s.engine->SetDoOutputMimeType(rmbe::kRealAudioMimeType, 1);
    s.engine->SetRealTimeEncoding(0);
    s.engine->SetDoMultiRateEncoding(1);
    hr = s.engine->GetClipProperties(s.clip.Out());
    if (FAILED(hr) || !s.clip.Get()) return FAILED(hr) ? hr : E_FAIL;
    s.clip->SetTitle(choices.title.c_str());
    s.clip->SetAuthor(choices.author.c_str());
    s.clip->SetCopyright(choices.copyright.c_str());
    if (choices.selectiveRecord) s.clip->SetSelectiveRecord(1);
    if (choices.perfectPlay) s.clip->SetPerfectPlay(1);
    s.clip->SetMobilePlay(1);
    s.clip->SetDoOutputServer(0);
    s.clip->SetDoOutputFile(1);

    Ref<IUnknown> object;
    hr = s.engine->GetTargetSettings(object.Out());
    if (FAILED(hr) || !object.Get()) return FAILED(hr) ? hr : E_FAIL;
    hr = object->QueryInterface(rmbe::IID_TargetSettings, s.target.OutVoid());
    if (FAILED(hr)) return hr;
    s.target->SetAudioContent(0);
    // Cleared first, so that just the audiences flagged below remain.
    s.target->RemoveAllTargetAudiences();
    for (uint32_t n = 0; n < 9; ++n)
        if (AudienceFlags[n]) s.target->AddTargetAudience(n);
    return hr;
}

// Queues the change instead of waiting for the dialog's thread, which may itself be waiting in
// RAExport for this worker. Once the dialog is gone no bar is found and nothing happens.
void ShowProgress(HWND dialog, bool show) {
    if (HWND bar = GetDlgItem(dialog, IDC_PROGRESS)) ShowWindowAsync(bar, show ? SW_SHOWNA : SW_HIDE);
}

void SetProgress(HWND dialog, uint32_t percent) {
    // Posted: the dialog's thread may be waiting for this one.
    if (HWND bar = GetDlgItem(dialog, IDC_PROGRESS)) PostMessageA(bar, PBM_SETPOS, percent, 0);
}

HRESULT EncodeWaveFile(Session& s, WaveReader& reader, HWND dialog) {
    if (ExportCancelled) return E_FAIL;

    Ref<rmbe::IEngineFactory> factory;
    HRESULT hr = s.engine->QueryInterface(rmbe::IID_EngineFactory, factory.OutVoid());
    if (FAILED(hr)) return Fail(kFactory, hr);
    uint32_t lengthMs = 0, total = 0;
    hr = reader.GetInfo(&lengthMs, &total);
    if (FAILED(hr)) return Fail(kWaveInfo, hr);
    {
        Ref<IUnknown> properties;
        hr = s.pin->GetPinProperties(properties.Out());
        if (FAILED(hr) || !properties.Get()) return Fail(kPinProperties, FAILED(hr) ? hr : E_FAIL);
        Ref<rmbe::IPinAudioProperties> audio;
        hr = properties->QueryInterface(rmbe::IID_PinAudioProperties, audio.OutVoid());
        if (FAILED(hr)) return Fail(kAudioProperties, hr);
        uint32_t channels = 0, rate = 0, bits = 0;
        // Valid only after GetInfo above, which fills in the format.
        reader.GetFormat(&channels, &rate, &bits);
        audio->SetNumChannels(channels);
        audio->SetSampleRate(rate);
        hr = audio->SetSampleSize(bits);
        if (FAILED(hr)) return Fail(kFormat, hr);
    }
    hr = s.engine->PrepareToEncode();
    if (FAILED(hr)) return Fail(kPrepare, hr);
    // From here on a cancel has an output file to remove.
    s.encodingStarted = true;

    Ref<rmbe::IMediaSample> sample;
    hr = factory->CreateInstance(rmbe::CLSID_MediaSample, nullptr, rmbe::IID_MediaSample, sample.OutVoid());
    if (FAILED(hr) || !sample.Get()) return Fail(kMediaSample, FAILED(hr) ? hr : E_FAIL);
    {
        Ref<rmbe::IPinProperties> pinProperties;
        uint32_t bufferBytes = 0;
        hr = s.pin->QueryInterface(rmbe::IID_PinProperties, pinProperties.OutVoid());
        if (SUCCEEDED(hr)) hr = pinProperties->GetPreferredInputBufferSize(&bufferBytes);
        if (FAILED(hr) || bufferBytes == 0) return Fail(kBufferSize, FAILED(hr) ? hr : E_FAIL);
        // Fills the sample with the first block, so the loop can begin by encoding.
        hr = reader.Start(sample.Get(), bufferBytes);
        if (FAILED(hr)) return Fail(kWaveRead, hr);
    }

    HRESULT last = S_OK;
    bool progressShown = false;
    uint32_t shownPercent = 0;
    // Each round encodes the block already in the sample, then reads the next. With 10000 samples
    // in blocks of 4096, the positions seen after Encode are 4096, 8192 and 10000, and the third
    // round ends the loop. An empty wave still gets one round.
    for (;;) {
        last = s.pin->Encode(sample.Get());
        if (FAILED(last)) return Fail(kEncode, last);
        uint32_t position = 0;
        last = reader.GetPosition(&position);
        if (FAILED(last)) return Fail(kEncode, last);
        // Leaves the loop rather than the function, so DoneEncoding still runs and no failure code
        // is recorded.
        if (ExportCancelled) {
            if (position < total) reader.ReadLast(sample.Get());
            break;
        }
        const bool lastRound = position >= total;
        if (!lastRound) {
            hr = reader.ReadNext(sample.Get());
            if (FAILED(hr)) return Fail(kWaveRead, hr);
        }
        // Only changes reach the dialog: a long file has many blocks to a percent.
        const uint32_t percent = ProgressPercent(position, total);
        if (!progressShown) ShowProgress(dialog, true);
        // The first round sends its percentage even when it is 0, as nothing has been shown yet.
        if (!progressShown || percent != shownPercent) SetProgress(dialog, percent);
        progressShown = true;
        shownPercent = percent;
        if (lastRound) break;
    }
    s.engine->DoneEncoding();
    ShowProgress(dialog, false);
    return S_OK;
}

}  // namespace

std::vector<char> AccessPathBlock(const std::string& folder) {
    static const char* const kNames[] = {"DT_Plugins", "DT_Codecs", "DT_EncSDK", "DT_Common"};
    // Sized from the folder: a fixed block would overflow for a long program folder.
    std::vector<char> block;
    // For the folder "C:\App\" the entries take 19, 18, 18 and 18 bytes with their zero bytes, and
    // the closing zero makes 74.
    for (const char* name : kNames) {
        std::string entry = std::string(name) + "=" + folder;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

int32_t ExportToRealAudio(const ExportJob& job) {
    LastExportError = 0;
    SetEngineAccessPaths();
    for (int32_t& flag : AudienceFlags) flag = 0;
    WaveReader reader;
    AudienceFlags[0] = 1;

    int32_t result = 0;
    bool encodingStarted = false;
    {
        Session s;
        if (FAILED(SetupBuildEngine(s, job.choices))) {
            result = kEngineSetup;
        } else if (FAILED(reader.Open(job.wavePath.c_str()))) {
            result = kWaveOpen;
        } else if (FAILED(s.clip->SetOutputFilename(job.outputPath.c_str()))) {
            result = kOutputName;
        } else {
            // The HRESULT is not needed: failing steps have left their code in LastExportError,
            // and a cancel leaves it 0.
            EncodeWaveFile(s, reader, job.dialog);
            reader.Release();
            result = LastExportError;
        }
        // Copied out because the session no longer exists when the deletion is decided.
        encodingStarted = s.encodingStarted;
        reader.Close();
    }  // the engine objects go here, so the engine has let go of the output file
    ShowProgress(job.dialog, false);
    // A cancel before encoding started leaves an older file of the same name in place.
    if (ExportCancelled && encodingStarted) DeleteFileA(job.outputPath.c_str());
    return result;
}

}  // namespace pentaro
