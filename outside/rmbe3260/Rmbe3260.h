// rmbe3260.dll: the RealProducer build engine. Contract shared by the engine and its caller.
// The engine's objects are COM-style: each interface is a vtable whose slots are fixed by number,
// QueryInterface, AddRef and Release being 0, 1 and 2. Slots this system never calls are kept as
// placeholders so the numbered ones stay where callers expect them.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace rmbe {

// Interface and class identifiers.
inline constexpr GUID IID_InputPin = {0x42481750, 0xB9F9, 0x11D1, {0x9A, 0xF8, 0x00, 0x60, 0x97, 0xB7, 0x6F, 0x50}};
inline constexpr GUID IID_TargetSettings = {0xFF8DA4C2, 0x00BC, 0x11D2, {0x89, 0xB3, 0x00, 0xC0, 0xF0, 0x17, 0x77, 0x20}};
inline constexpr GUID IID_EngineFactory = {0x935D1C40, 0x0F6E, 0x11D2, {0xB6, 0x57, 0x00, 0xC0, 0xF0, 0x31, 0x22, 0x53}};
inline constexpr GUID IID_PinAudioProperties = {0xF3D20CE2, 0x0611, 0x11D2, {0x89, 0xB6, 0x00, 0xC0, 0xF0, 0x17, 0x77, 0x20}};
inline constexpr GUID IID_PinProperties = {0xFDE92430, 0xC4F7, 0x11D1, {0x9A, 0xFD, 0x00, 0x60, 0x97, 0xB7, 0x6F, 0x50}};
inline constexpr GUID CLSID_MediaSample = {0x65CE70C0, 0x0F6B, 0x11D2, {0xB6, 0x57, 0x00, 0xC0, 0xF0, 0x31, 0x22, 0x53}};
inline constexpr GUID IID_MediaSample = {0xDD9A31C0, 0x06F8, 0x11D2, {0xB8, 0xB2, 0x00, 0x60, 0x97, 0xB7, 0x6F, 0x50}};

// The enumerator's "no more items" code: a success code, so callers test for it explicitly.
constexpr HRESULT kEnumerationEnd = 0x00040012;
// The MIME type of the RealAudio input pin.
constexpr const char* kRealAudioMimeType = "audio/x-pn-realaudio";
// Media sample flags.
constexpr uint32_t kSampleEndOfStream = 2;

#define RMBE_RESERVED(n) virtual HRESULT STDMETHODCALLTYPE Reserved##n() = 0;

struct IMediaSample : IUnknown {
    // 3: the caller's block; the engine copies it when the pin encodes.
    virtual HRESULT STDMETHODCALLTYPE SetBuffer(const void* buffer, uint32_t bytes, uint32_t timeMs, uint32_t flags) = 0;
};

struct IEnumerator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE First(IUnknown** item) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE Next(IUnknown** item) = 0;   // 4
};

struct IInputPin : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetOutputMimeType(char* text, uint32_t size) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE GetPinProperties(IUnknown** properties) = 0;      // 4
    RMBE_RESERVED(5)
    virtual HRESULT STDMETHODCALLTYPE Encode(IMediaSample* sample) = 0;                 // 6
};

struct IPinProperties : IUnknown {
    RMBE_RESERVED(3)
    virtual HRESULT STDMETHODCALLTYPE GetPreferredInputBufferSize(uint32_t* bytes) = 0;  // 4
};

struct IPinAudioProperties : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSampleRate(uint32_t* rate) = 0;      // 3
    virtual HRESULT STDMETHODCALLTYPE SetSampleRate(uint32_t rate) = 0;       // 4
    virtual HRESULT STDMETHODCALLTYPE GetSampleSize(uint32_t* bits) = 0;      // 5
    virtual HRESULT STDMETHODCALLTYPE SetSampleSize(uint32_t bits) = 0;       // 6
    virtual HRESULT STDMETHODCALLTYPE GetNumChannels(uint32_t* channels) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE SetNumChannels(uint32_t channels) = 0;  // 8
};

struct IClipProperties : IUnknown {
    RMBE_RESERVED(3)
    virtual HRESULT STDMETHODCALLTYPE SetDoOutputFile(int32_t on) = 0;  // 4
    RMBE_RESERVED(5)
    virtual HRESULT STDMETHODCALLTYPE SetDoOutputServer(int32_t on) = 0;  // 6
    RMBE_RESERVED(7)
    virtual HRESULT STDMETHODCALLTYPE SetOutputFilename(const char* path) = 0;  // 8
    RMBE_RESERVED(9)
    RMBE_RESERVED(10)
    RMBE_RESERVED(11)
    virtual HRESULT STDMETHODCALLTYPE SetTitle(const char* text) = 0;  // 12
    RMBE_RESERVED(13)
    virtual HRESULT STDMETHODCALLTYPE SetAuthor(const char* text) = 0;  // 14
    RMBE_RESERVED(15)
    virtual HRESULT STDMETHODCALLTYPE SetCopyright(const char* text) = 0;  // 16
    RMBE_RESERVED(17)
    RMBE_RESERVED(18)
    RMBE_RESERVED(19)
    virtual HRESULT STDMETHODCALLTYPE SetSelectiveRecord(int32_t on) = 0;  // 20
    RMBE_RESERVED(21)
    virtual HRESULT STDMETHODCALLTYPE SetMobilePlay(int32_t on) = 0;  // 22
    RMBE_RESERVED(23)
    virtual HRESULT STDMETHODCALLTYPE SetPerfectPlay(int32_t on) = 0;  // 24
};

struct ITargetSettings : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddTargetAudience(uint32_t audience) = 0;  // 3
    RMBE_RESERVED(4)
    virtual HRESULT STDMETHODCALLTYPE RemoveAllTargetAudiences() = 0;  // 5
    RMBE_RESERVED(6)
    RMBE_RESERVED(7)
    RMBE_RESERVED(8)
    virtual HRESULT STDMETHODCALLTYPE SetAudioContent(uint32_t content) = 0;  // 9
};

struct IEngineFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(const GUID& classId, IUnknown* outer, const GUID& interfaceId,
                                                     void** object) = 0;  // 3
};

struct IBuildEngine : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPinEnumerator(IEnumerator** pins) = 0;            // 3
    virtual HRESULT STDMETHODCALLTYPE GetClipProperties(IClipProperties** properties) = 0;  // 4
    RMBE_RESERVED(5)
    virtual HRESULT STDMETHODCALLTYPE GetTargetSettings(IUnknown** settings) = 0;  // 6
    RMBE_RESERVED(7)
    RMBE_RESERVED(8)
    virtual HRESULT STDMETHODCALLTYPE SetRealTimeEncoding(int32_t on) = 0;  // 9
    RMBE_RESERVED(10)
    virtual HRESULT STDMETHODCALLTYPE SetDoMultiRateEncoding(int32_t on) = 0;  // 11
    RMBE_RESERVED(12)
    virtual HRESULT STDMETHODCALLTYPE SetDoOutputMimeType(const char* mimeType, int32_t on) = 0;  // 13
    RMBE_RESERVED(14)
    RMBE_RESERVED(15)
    RMBE_RESERVED(16)
    virtual HRESULT STDMETHODCALLTYPE PrepareToEncode() = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE DoneEncoding() = 0;     // 18
};

#undef RMBE_RESERVED

// X(return type, name, parameter list)
#define RMBE_EXPORTS(X) \
    X(HRESULT, SetDLLAccessPath, (const char* block)) \
    X(HRESULT, RMACreateRMBuildEngine, (rmbe::IBuildEngine** engine))

// The engine's output file: a text header of "key=value" lines ended by an empty line, then one record per
// encoded block (bytes, time in ms, flags as little-endian uint32, then the bytes). DoneEncoding appends a
// record with no bytes and the flags kRecordDone.
constexpr const char* kOutputMagic = "RMBE-STAND-IN 1";
constexpr uint32_t kRecordDone = 0x80000000u;

struct OutputBlock {
    uint32_t timeMs = 0;
    uint32_t flags = 0;
    std::string bytes;
};

struct OutputFile {
    bool valid = false;
    std::map<std::string, std::string> header;
    std::vector<OutputBlock> blocks;  // the encoded blocks, without the closing record
    bool done = false;                // DoneEncoding was called
};

// Reads an output file written by the stand-in engine; valid is false when it is missing or malformed.
inline OutputFile ReadOutput(const std::string& path) {
    OutputFile out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    std::string all;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) all.append(chunk, n);
    std::fclose(file);
    size_t at = 0;
    bool first = true;
    for (;;) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) return out;
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != kOutputMagic) return out;
            first = false;
            continue;
        }
        if (line.empty()) break;
        size_t equals = line.find('=');
        if (equals == std::string::npos) return out;
        out.header[line.substr(0, equals)] = line.substr(equals + 1);
    }
    auto word = [&](size_t offset) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(all[offset + i]);
        return value;
    };
    while (at + 12 <= all.size()) {
        OutputBlock block;
        uint32_t bytes = word(at);
        block.timeMs = word(at + 4);
        block.flags = word(at + 8);
        at += 12;
        if (block.flags == kRecordDone && bytes == 0) {
            out.done = true;
            break;
        }
        if (all.size() - at < bytes) return out;
        block.bytes = all.substr(at, bytes);
        at += bytes;
        out.blocks.push_back(std::move(block));
    }
    out.valid = at == all.size();
    return out;
}

}  // namespace rmbe

#define RMBE_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
RMBE_EXPORTS(RMBE_DECLARE_EXPORT)
}
#undef RMBE_DECLARE_EXPORT
