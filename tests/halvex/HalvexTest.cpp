// Loading the library under test and reading what it recorded.
#include "HalvexTest.h"

#include "TestSupport.h"

#include <cstring>

namespace halvex_test {
namespace {

// A DLL that does not load gives back null pointers throughout. An export the DLL lacks also
// leaves its own pointer null without an error, so callers test a pointer, as Fake does with
// HalvexFakeSetup.
Library Load(const std::string& path) {
    Library l;
    l.module = LoadLibraryA(path.c_str());
    if (!l.module) return l;
#define HALVEX_TEST_BIND(ret, name, params) \
    l.name = reinterpret_cast<decltype(l.name)>(reinterpret_cast<void*>(GetProcAddress(l.module, #name)));
    HALVEX_EXPORTS(HALVEX_TEST_BIND)
    HALVEX_FAKE_EXPORTS(HALVEX_TEST_BIND)
#undef HALVEX_TEST_BIND
    return l;
}

// The copy avoids an unaligned read and takes the bytes in host order, little-endian like RIFF.
// The caller checks the length first.
uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    memcpy(&v, s.data() + at, 4);
    return v;
}

uint16_t U16(const std::string& s, size_t at) {
    uint16_t v = 0;
    memcpy(&v, s.data() + at, 2);
    return v;
}

}  // namespace

const Library& Fake() {
    static const Library l = Load(testsupport::BinFolder() + "halvex-fake\\Halvex.dll");
    if (!l.module || !l.HalvexFakeSetup) ADD_FAILURE() << "the test build of Halvex.dll did not load";
    return l;
}

const Library& Product() {
    static const Library l = Load(testsupport::BinFolder() + "Halvex.dll");
    if (!l.module) ADD_FAILURE() << "Halvex.dll did not load";
    return l;
}

Recorded ReadRecorded(const std::string& path) {
    Recorded r;
    const std::string f = testsupport::ReadAll(path);
    // 46 is the smallest layout accepted: 12 bytes of RIFF header, 26 of fmt chunk and 8 of data
    // header.
    if (f.size() < 46 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) return r;
    if (U32(f, 4) + 8 != f.size()) return r;
    if (f.compare(12, 4, "fmt ") != 0 || U32(f, 16) != 18 || U16(f, 20) != 1 || U16(f, 36) != 0) return r;
    r.channels = U16(f, 22);
    r.rate = U32(f, 24);
    r.bits = U16(f, 34);
    const uint32_t align = r.channels * r.bits / 8;
    if (U16(f, 32) != align || U32(f, 28) != r.rate * align) return r;
    if (f.compare(38, 4, "data") != 0) return r;
    const uint32_t size = U32(f, 42);
    // An odd data size is followed by one pad byte that the size leaves out: 5 bytes of data make
    // a file of 52.
    if (46 + size + (size & 1) != f.size() || size % align != 0) return r;
    r.data.assign(f.begin() + 46, f.begin() + 46 + size);
    r.complete = true;
    return r;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The first try comes before the bound is looked at. Sharing nothing makes the open fail while
// another handle exists; a missing file waits out the bound too. The unsigned difference survives
// a wrap of the tick count.
bool WaitUntilReleased(const std::string& path, DWORD boundMs) {
    const DWORD begin = GetTickCount();
    do {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        Sleep(10);
    } while (GetTickCount() - begin < boundMs);
    return false;
}

}  // namespace halvex_test
