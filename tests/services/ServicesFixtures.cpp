// Helpers of the services tests: private temp folders, file bytes and WAVE files built byte by byte.
#include "ServicesFixtures.h"

#include <atomic>
#include <fstream>
#include <iterator>

// The process id keeps test programs running side by side apart, and the counter does so for
// folders within one process, giving names such as "kestrune-services-1234-0\".
TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    char base[MAX_PATH + 1] = {};
    GetTempPathA(sizeof(base), base);
    for (;;) {
        path_ = std::string(base) + "kestrune-services-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(counter++) + "\\";
        // Creation fails when the name is taken, for instance by leftovers of an earlier process
        // with the same id. The next number is then tried, so the folder is always new and empty.
        if (CreateDirectoryA(path_.c_str(), nullptr))
            break;
    }
}

TempFolder::~TempFolder() {
    RemoveTree(path_);
}

// Accepts the folder with or without its final "\". Errors are ignored, so a file still held open
// stays behind together with its folders.
void RemoveTree(const std::string& folder) {
    std::string base = folder;
    if (!base.empty() && base.back() != '\\')
        base += '\\';
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((base + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            // Without this the recursion would enter the folder itself and its parent. The
            // continue still goes through FindNextFileA in the loop condition.
            if (name == "." || name == "..")
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(base + name);
            } else {
                // DeleteFileA refuses read-only files.
                SetFileAttributesA((base + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA((base + name).c_str());
            }
        } while (FindNextFileA(find, &data));
        // Closed before the removal below, as an open search can keep the folder in use.
        FindClose(find);
    }
    RemoveDirectoryA(base.c_str());
}

void WriteBytes(const std::string& fileName, const Bytes& bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& fileName, const std::string& text) {
    WriteBytes(fileName, Bytes(text.begin(), text.end()));
}

// A missing file gives the same empty result as an empty one; use Exists to tell them apart.
Bytes ReadBytes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& fileName) {
    return GetFileAttributesA(fileName.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder must end in "\", since "*" is appended directly. Subfolders are listed too.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// Low byte first, as RIFF needs: 0x1234 is stored as 34 12.
void PutU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, static_cast<uint16_t>(v));
    PutU16(b, static_cast<uint16_t>(v >> 16));
}

uint16_t GetU16(const Bytes& b, size_t at) {
    // at() throws when the bytes are too few, so a short file fails the test.
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

uint32_t GetU32(const Bytes& b, size_t at) {
    // Widened before the shift, because a high half of 0x8000 or more would overflow a signed int.
    return GetU16(b, at) | uint32_t(GetU16(b, at + 2)) << 16;
}

Chunk FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int size, int blockAlignOverride) {
    // Only negative means "work it out", so 0 can be forced. Two channels of 16 bits give 4.
    uint16_t align = blockAlignOverride >= 0 ? static_cast<uint16_t>(blockAlignOverride)
                                             : static_cast<uint16_t>(channels * (bits / 8));
    Bytes b;
    PutU16(b, tag);
    PutU16(b, channels);
    PutU32(b, rate);
    PutU32(b, rate * align);
    PutU16(b, align);
    PutU16(b, bits);
    PutU16(b, 0x5A5A);  // an extra-byte count that must not be taken from a shorter chunk
    // Eighteen bytes were written: 16 drops the extra-byte count, 14 the bit depth as well.
    b.resize(static_cast<size_t>(size));
    if (size >= 18) {
        b[16] = 0;
        b[17] = 0;
    }
    return Chunk{"fmt ", b};
}

Chunk DataChunk(const Bytes& samples, int64_t declaredSize) {
    return Chunk{"data", samples, declaredSize};
}

Chunk OtherChunk(const std::string& id, size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(0xC0 + i % 7);
    return Chunk{id, b};
}

Bytes RiffFile(const std::vector<Chunk>& chunks, const std::string& form) {
    Bytes body(form.begin(), form.end());
    for (const Chunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        // A declared size changes this field only. The body and its pad byte follow the real size.
        PutU32(body, static_cast<uint32_t>(c.declaredSize >= 0 ? c.declaredSize : int64_t(c.body.size())));
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2)
            body.push_back(0);
    }
    Bytes file = {'R', 'I', 'F', 'F'};
    PutU32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes Ramp(size_t count) {
    Bytes b(count);
    for (size_t i = 0; i < count; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}
