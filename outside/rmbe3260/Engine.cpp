// Stand-in for the RealProducer build engine: takes a PCM stream through the same objects and calls as
// the real engine and writes what it was given into an output file (see ReadOutput). Tests steer it with
// environment variables read when an engine is created:
//   KESTRUNE_RMBE_FAIL           the step that fails: create, pins, pin, factory, pinproperties,
//                                audioproperties, format, prepare, sample, buffersize, encode, filename
//   KESTRUNE_RMBE_BLOCK_MS       a pause per encoded block, so an export can be cancelled midway
//   KESTRUNE_RMBE_BUFFER_BYTES   the preferred input buffer size (default 8192)
#include "Rmbe3260.h"

#include <atomic>
#include <cstdlib>
#include <set>

using namespace rmbe;

namespace {

// Shared by the whole process, not held per engine: PrepareToEncode copies it into the header, so
// a path set after the engine was created still counts.
std::string g_accessPath;  // the entries of the last SetDLLAccessPath, joined by '|'

// Gives an empty string for a variable that is unset, empty or too long. 511 characters still fit;
// for 512 the system returns the size needed, 513, which fails the test against the buffer size.
std::string Environment(const char* name) {
    char value[512];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// A snapshot taken on construction: changing the environment later affects only engines created
// afterwards.
struct Settings {
    std::string fail = Environment("KESTRUNE_RMBE_FAIL");
    DWORD blockMs = static_cast<DWORD>(std::atoi(Environment("KESTRUNE_RMBE_BLOCK_MS").c_str()));
    // The default applies only when the variable is empty or unset. Text that is not a number
    // gives 0, as atoi does.
    uint32_t bufferBytes = Environment("KESTRUNE_RMBE_BUFFER_BYTES").empty()
                               ? 8192u
                               : static_cast<uint32_t>(std::atoi(Environment("KESTRUNE_RMBE_BUFFER_BYTES").c_str()));
    // Compares the whole string, so one engine can be given one failing step, not a list.
    bool Fails(const char* step) const { return fail == step; }
};

// Reference counting shared by every object; Owner keeps the engine alive while a child object lives.
template <class Interface>
class Object : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The result of the decrement is kept in a local because the object, and refs_ with it, is
        // gone after the delete.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        *out = Find(iid);
        // Find has already taken the caller's reference, so there is no AddRef here; a second one
        // would leak the object.
        return *out ? S_OK : E_NOINTERFACE;
    }

protected:
    // Virtual so that the delete in Release also runs the derived destructors, such as the one in
    // Child that lets go of the engine.
    virtual ~Object() = default;
    // The interface asked for, with a reference taken for the caller; nullptr when there is none.
    virtual void* Find(REFIID iid) { return IsEqualGUID(iid, IID_IUnknown) ? Keep(this) : nullptr; }
    // Callers turn the result into a void*, which loses the type. With more than one base, self
    // must therefore be cast to the interface asked for before it comes here.
    template <class T>
    T* Keep(T* self) {
        AddRef();
        return self;
    }

private:
    // Starts at 1: the reference belongs to whoever called new, and passing the new object to an
    // out parameter hands it on without an AddRef.
    std::atomic<ULONG> refs_{1};
};

// Fills one numbered slot of an interface. The override makes a number the interface does not
// declare a compile error.
#define RESERVED(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }

class Engine;

// Unlike the Child classes a sample holds no reference to an engine, so it can be kept after the
// engine is gone.
class MediaSample : public Object<IMediaSample> {
public:
    HRESULT STDMETHODCALLTYPE SetBuffer(const void* buffer, uint32_t bytes, uint32_t timeMs, uint32_t flags) override {
        // A null buffer passes only with a count of 0, as an empty sample.
        if (!buffer && bytes) return E_POINTER;
        // Copies the bytes, so the caller may reuse its buffer as soon as the call returns.
        data.assign(static_cast<const char*>(buffer), bytes);
        time = timeMs;
        this->flags = flags;
        return S_OK;
    }
    std::string data;
    uint32_t time = 0, flags = 0;

protected:
    void* Find(REFIID iid) override { return IsEqualGUID(iid, IID_MediaSample) ? Keep(this) : Object::Find(iid); }
};

// The engine's state, shared by its objects.
struct State {
    Settings settings;
    // Fields for the text header, written in key order by PrepareToEncode. Setting a key again
    // replaces its value; a change made after PrepareToEncode reaches the file only through
    // another one.
    std::map<std::string, std::string> header;
    std::set<uint32_t> audiences;
    std::string outputPath;
    HANDLE output = INVALID_HANDLE_VALUE;

    void Write(const std::string& bytes) {
        DWORD written = 0;
        WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    // A record is three 32-bit words, lowest byte first, followed by the data. A size of 8192
    // (0x2000) is written as the bytes 00 20 00 00.
    void WriteRecord(uint32_t bytes, uint32_t time, uint32_t flags, const std::string& data) {
        std::string record;
        for (uint32_t word : {bytes, time, flags})
            for (int i = 0; i < 4; ++i) record += static_cast<char>(word >> (8 * i) & 0xFF);
        Write(record + data);
    }
    // Resets the handle, so that a repeated call does nothing and Encode and DoneEncoding can tell
    // that no output is open.
    void Close() {
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        output = INVALID_HANDLE_VALUE;
    }
};

// Children hold a reference to the engine so the state outlives them.
template <class Interface>
class Child : public Object<Interface> {
public:
    explicit Child(Engine* engine);
    ~Child() override;

protected:
    Engine* engine_;
    State& S();
};

// Holds no values itself: they live in the engine's header, so objects obtained separately, even
// from different pins, read and change the same format. A value that was never set reads as 0.
class PinAudioProperties : public Child<IPinAudioProperties> {
public:
    using Child::Child;
    HRESULT STDMETHODCALLTYPE GetSampleRate(uint32_t* v) override { return Get("SampleRate", v); }
    HRESULT STDMETHODCALLTYPE SetSampleRate(uint32_t v) override { return Set("SampleRate", v); }
    HRESULT STDMETHODCALLTYPE GetSampleSize(uint32_t* v) override { return Get("Bits", v); }
    HRESULT STDMETHODCALLTYPE SetSampleSize(uint32_t v) override {
        // The format fault strikes here only; the sample rate and the channel count are still
        // accepted.
        return S().settings.Fails("format") ? E_INVALIDARG : Set("Bits", v);
    }
    HRESULT STDMETHODCALLTYPE GetNumChannels(uint32_t* v) override { return Get("Channels", v); }
    HRESULT STDMETHODCALLTYPE SetNumChannels(uint32_t v) override { return Set("Channels", v); }

protected:
    void* Find(REFIID iid) override {
        if (IsEqualGUID(iid, IID_PinAudioProperties)) return Keep(static_cast<IPinAudioProperties*>(this));
        return Object::Find(iid);
    }

private:
    HRESULT Get(const char* key, uint32_t* v) {
        if (!v) return E_POINTER;
        *v = static_cast<uint32_t>(std::atoi(S().header[key].c_str()));
        return S_OK;
    }
    HRESULT Set(const char* key, uint32_t v) {
        S().header[key] = std::to_string(v);
        return S_OK;
    }
};

// What the pin's GetPinProperties hands out: a plain object that gives the audio properties.
class PinPropertyObject : public Child<IUnknown> {
public:
    using Child::Child;

protected:
    void* Find(REFIID iid) override;
};

class PinBufferProperties : public Child<IPinProperties> {
public:
    using Child::Child;
    RESERVED(3)
    HRESULT STDMETHODCALLTYPE GetPreferredInputBufferSize(uint32_t* bytes) override {
        if (!bytes) return E_POINTER;
        *bytes = S().settings.Fails("buffersize") ? 0 : S().settings.bufferBytes;
        // The buffersize fault also ends in S_OK, with a size of 0, so the caller has to check the
        // value and not just the result.
        return S_OK;
    }

protected:
    void* Find(REFIID iid) override {
        return IsEqualGUID(iid, IID_PinProperties) ? Keep(static_cast<IPinProperties*>(this)) : Object::Find(iid);
    }
};

class InputPin : public Child<IInputPin> {
public:
    InputPin(Engine* engine, std::string mimeType) : Child(engine), mimeType_(std::move(mimeType)) {}
    HRESULT STDMETHODCALLTYPE GetOutputMimeType(char* text, uint32_t size) override {
        // The size must leave room for the terminator: "video/x-pn-realvideo" has 20 characters,
        // so 20 is refused and 21 is enough.
        if (!text || size <= mimeType_.size()) return E_INVALIDARG;
        lstrcpynA(text, mimeType_.c_str(), static_cast<int>(size));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPinProperties(IUnknown** properties) override {
        if (!properties) return E_POINTER;
        *properties = nullptr;
        if (S().settings.Fails("pinproperties")) return E_FAIL;
        *properties = new PinPropertyObject(engine_);
        return S_OK;
    }
    RESERVED(5)
    HRESULT STDMETHODCALLTYPE Encode(IMediaSample* sample) override {
        // Encode needs the data behind the interface, so it accepts only this library's own sample
        // class; a null or foreign sample gives a null pointer here.
        auto* own = dynamic_cast<MediaSample*>(sample);
        if (!own) return E_INVALIDARG;
        if (S().output == INVALID_HANDLE_VALUE) return E_UNEXPECTED;  // PrepareToEncode first
        if (S().settings.Fails("encode")) return E_FAIL;
        // Sleeps on the caller's thread before the record is written, so the pause is part of the
        // Encode call.
        if (S().settings.blockMs) Sleep(S().settings.blockMs);
        S().WriteRecord(static_cast<uint32_t>(own->data.size()), own->time, own->flags, own->data);
        return S_OK;
    }

protected:
    void* Find(REFIID iid) override;

private:
    std::string mimeType_;
};

// Stores what it is given in the engine's state, so the object can be released before encoding
// begins. It has no Find of its own: QueryInterface on it answers only IUnknown.
class ClipProperties : public Child<IClipProperties> {
public:
    using Child::Child;
    RESERVED(3) RESERVED(5) RESERVED(7) RESERVED(9) RESERVED(10) RESERVED(11) RESERVED(13) RESERVED(15)
    RESERVED(17) RESERVED(18) RESERVED(19) RESERVED(21) RESERVED(23)
    HRESULT STDMETHODCALLTYPE SetDoOutputFile(int32_t on) override { return Flag("DoOutputFile", on); }
    HRESULT STDMETHODCALLTYPE SetDoOutputServer(int32_t on) override { return Flag("DoOutputServer", on); }
    HRESULT STDMETHODCALLTYPE SetOutputFilename(const char* path) override {
        if (!path || !*path || S().settings.Fails("filename")) return E_INVALIDARG;
        // Only remembered here; the file is created by PrepareToEncode, which fails while this is
        // empty.
        S().outputPath = path;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTitle(const char* text) override { return Text("Title", text); }
    HRESULT STDMETHODCALLTYPE SetAuthor(const char* text) override { return Text("Author", text); }
    HRESULT STDMETHODCALLTYPE SetCopyright(const char* text) override { return Text("Copyright", text); }
    HRESULT STDMETHODCALLTYPE SetSelectiveRecord(int32_t on) override { return Flag("SelectiveRecord", on); }
    HRESULT STDMETHODCALLTYPE SetMobilePlay(int32_t on) override { return Flag("MobilePlay", on); }
    HRESULT STDMETHODCALLTYPE SetPerfectPlay(int32_t on) override { return Flag("PerfectPlay", on); }

private:
    HRESULT Flag(const char* key, int32_t on) {
        S().header[key] = std::to_string(on);
        return S_OK;
    }
    HRESULT Text(const char* key, const char* text) {
        if (!text) return E_POINTER;
        std::string value(text);
        // The header is one "key=value" per line and ends at an empty line, so a line break inside
        // a value would start a false field or end the header early.
        if (value.find('\n') != std::string::npos) return E_INVALIDARG;
        S().header[key] = value;
        return S_OK;
    }
};

class TargetSettings : public Child<ITargetSettings> {
public:
    using Child::Child;
    RESERVED(4) RESERVED(6) RESERVED(7) RESERVED(8)
    HRESULT STDMETHODCALLTYPE AddTargetAudience(uint32_t audience) override {
        if (audience > 8) return E_INVALIDARG;
        // The set drops duplicates and keeps the numbers in ascending order, whatever the order of
        // the calls.
        S().audiences.insert(audience);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAllTargetAudiences() override {
        S().audiences.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAudioContent(uint32_t content) override {
        S().header["AudioContent"] = std::to_string(content);
        return S_OK;
    }

protected:
    void* Find(REFIID iid) override {
        return IsEqualGUID(iid, IID_TargetSettings) ? Keep(static_cast<ITargetSettings*>(this)) : Object::Find(iid);
    }
};

// Takes over one reference to each item passed in and gives it back in the destructor. Items
// handed out carry a reference of their own, so they may outlive the enumerator.
class Enumerator : public Child<IEnumerator> {
public:
    Enumerator(Engine* engine, std::vector<IUnknown*> items) : Child(engine), items_(std::move(items)) {}
    ~Enumerator() override {
        for (IUnknown* item : items_) item->Release();
    }
    HRESULT STDMETHODCALLTYPE First(IUnknown** item) override {
        next_ = 0;
        return Next(item);
    }
    HRESULT STDMETHODCALLTYPE Next(IUnknown** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        // At the end the caller gets a null item along with kEnumerationEnd, and further calls
        // repeat that until First starts over.
        if (next_ >= items_.size()) return kEnumerationEnd;
        *item = items_[next_++];
        (*item)->AddRef();
        return S_OK;
    }

private:
    std::vector<IUnknown*> items_;
    size_t next_ = 0;
};

// Owns the state that the child objects work on. Each child holds a reference to the engine, so it
// is destroyed only after its last child has gone, even if the caller released it earlier.
class Engine : public Object<IBuildEngine>, public IEngineFactory {
public:
    State state;

    // Closes an output that DoneEncoding never finished; such a file lacks the closing record.
    ~Engine() override { state.Close(); }

    // These three overrides send calls through either base interface to the single counter and
    // lookup in Object.
    ULONG STDMETHODCALLTYPE AddRef() override { return Object::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Object::Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return Object::QueryInterface(iid, out); }

    HRESULT STDMETHODCALLTYPE GetPinEnumerator(IEnumerator** pins) override {
        if (!pins) return E_POINTER;
        // A video pin first, so a caller must pick the audio pin by its type.
        std::vector<IUnknown*> items{new InputPin(this, "video/x-pn-realvideo")};
        // With the pins fault the call still succeeds, but the enumeration holds the video pin
        // alone.
        if (!state.settings.Fails("pins")) items.push_back(new InputPin(this, kRealAudioMimeType));
        *pins = new Enumerator(this, std::move(items));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClipProperties(IClipProperties** properties) override {
        if (!properties) return E_POINTER;
        *properties = new ClipProperties(this);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTargetSettings(IUnknown** settings) override {
        if (!settings) return E_POINTER;
        *settings = static_cast<ITargetSettings*>(new TargetSettings(this));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRealTimeEncoding(int32_t on) override { return Flag("RealTime", on); }
    HRESULT STDMETHODCALLTYPE SetDoMultiRateEncoding(int32_t on) override { return Flag("MultiRate", on); }
    HRESULT STDMETHODCALLTYPE SetDoOutputMimeType(const char* mimeType, int32_t on) override {
        if (!mimeType) return E_POINTER;
        state.header["MimeType"] = mimeType;
        return S_OK;
    }
    RESERVED(5) RESERVED(7) RESERVED(8) RESERVED(10) RESERVED(12) RESERVED(14) RESERVED(15) RESERVED(16)

    HRESULT STDMETHODCALLTYPE PrepareToEncode() override {
        if (state.settings.Fails("prepare") || state.outputPath.empty()) return E_FAIL;
        // Ends the output of an earlier PrepareToEncode, whose handle would otherwise be lost when
        // the next one is stored.
        state.Close();
        state.output = CreateFileA(state.outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (state.output == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        std::string audiences;
        // The comma goes before each number but the first: audiences added as 5, 0, 3 become
        // "0,3,5".
        for (uint32_t a : state.audiences) audiences += (audiences.empty() ? "" : ",") + std::to_string(a);
        state.header["Audiences"] = audiences;
        state.header["AccessPath"] = g_accessPath;
        std::string text = std::string(kOutputMagic) + "\n";
        for (const auto& [key, value] : state.header) text += key + "=" + value + "\n";
        // The second line break makes the empty line that separates the text header from the
        // binary records.
        state.Write(text + "\n");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DoneEncoding() override {
        if (state.output == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
        // An empty record flagged kRecordDone marks an output that was finished, as opposed to one
        // cut off by a cancelled export.
        state.WriteRecord(0, 0, kRecordDone, std::string());
        state.Close();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(const GUID& classId, IUnknown* outer, const GUID& interfaceId,
                                             void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The sample fault looks to the caller like a class that is not registered.
        if (state.settings.Fails("sample") || !IsEqualGUID(classId, CLSID_MediaSample)) return REGDB_E_CLASSNOTREG;
        auto* sample = new MediaSample;
        HRESULT hr = sample->QueryInterface(interfaceId, object);
        // Drops the reference from new. After a successful QueryInterface the caller's is left, 2
        // - 1 = 1; after a failed one the count reaches 0 and the sample is deleted.
        sample->Release();
        return hr;
    }

protected:
    void* Find(REFIID iid) override {
        if (IsEqualGUID(iid, IID_EngineFactory)) {
            // The cast picks the address of the second base; without it the caller would use the
            // IBuildEngine part as a factory.
            return state.settings.Fails("factory") ? nullptr : Keep(static_cast<IEngineFactory*>(this));
        }
        return Object::Find(iid);
    }

private:
    HRESULT Flag(const char* key, int32_t on) {
        state.header[key] = std::to_string(on);
        return S_OK;
    }
};

// The members of Child are defined down here because they use Engine, which is only declared where
// Child is.
template <class Interface>
Child<Interface>::Child(Engine* engine) : engine_(engine) {
    engine_->AddRef();
}
template <class Interface>
Child<Interface>::~Child() {
    // This can be the last reference, which deletes the engine and closes its output. It runs
    // after the derived destructors, so Enumerator has released its items by then.
    engine_->Release();
}
template <class Interface>
State& Child<Interface>::S() {
    return engine_->state;
}

void* PinPropertyObject::Find(REFIID iid) {
    if (IsEqualGUID(iid, IID_PinAudioProperties)) {
        if (S().settings.Fails("audioproperties")) return nullptr;
        // A tear-off: callers release what QueryInterface gave them, as COM allows.
        return static_cast<IPinAudioProperties*>(new PinAudioProperties(engine_));
    }
    return Object::Find(iid);
}

void* InputPin::Find(REFIID iid) {
    // The pin fault applies to the video pin as well as the audio pin.
    if (IsEqualGUID(iid, IID_InputPin)) return S().settings.Fails("pin") ? nullptr : Keep(static_cast<IInputPin*>(this));
    // Creates a separate object on each request; its first reference goes to the caller, so Keep
    // is not needed. It refers to the engine, not to this pin, and may outlive the pin.
    if (IsEqualGUID(iid, IID_PinProperties)) return static_cast<IPinProperties*>(new PinBufferProperties(engine_));
    return Object::Find(iid);
}

}  // namespace

// Takes a block of zero-terminated entries that ends with an empty one, and replaces the previous
// path. The entries "a" and "b" give "a|b"; a block that starts with a zero leaves the path empty.
extern "C" HRESULT WINAPI SetDLLAccessPath(const char* block) {
    if (!block) return E_POINTER;
    g_accessPath.clear();
    for (const char* entry = block; *entry; entry += lstrlenA(entry) + 1) {
        if (!g_accessPath.empty()) g_accessPath += "|";
        g_accessPath += entry;
    }
    return S_OK;
}

extern "C" HRESULT WINAPI RMACreateRMBuildEngine(IBuildEngine** engine) {
    if (!engine) return E_POINTER;
    *engine = nullptr;
    // A temporary snapshot, since no engine exists yet; the engine created below reads the
    // environment again for itself.
    if (Settings().Fails("create")) return E_FAIL;
    *engine = new Engine;
    return S_OK;
}
