/*
 * Builds the big test file from a header and five loud frames written at explicit offsets, leaving
 * the gigabytes between them unwritten. MakeBigWave chains the writes with &&, so the first
 * failure stops the rest and becomes its error text. BigFolder supplies the place for the file,
 * and whether FTemp is set tells its destructor who must clean up.
 */
#include "BigWaveFile.h"

#include <cstring>

namespace bigwave {

bool WriteAt(HANDLE f, uint64_t at, const void* data, DWORD size) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD done = 0;
    // A short write counts as a failure, even when the call itself succeeds.
    return WriteFile(f, data, size, &done, &where) && done == size;
}

namespace {

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Frame f of the file: (left, right).
bool WriteFrame(HANDLE f, uint32_t frame, int16_t left, int16_t right) {
    const int16_t both[2] = {left, right};
    // Four bytes a frame after the 44-byte header: FarFrame lands at 0xC0000000 + 44.
    return WriteAt(f, 44 + static_cast<uint64_t>(frame) * 4, both, 4);
}

}  // namespace

std::string MakeBigWave(const std::string& path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "cannot create";
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0,   0,
                          1,   0,   2,   0,   0, 0, 0, 0, 0,   0,   0,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a'};
    // The RIFF size leaves out its own first 8 bytes; the sum, 0xFFFFFFF4, still fits in 32 bits.
    Put32(header + 4, 36 + DataBytes);
    Put32(header + 24, 44100);
    Put32(header + 28, 44100 * 4);
    Put32(header + 40, DataBytes);
    bool ok = WriteAt(f, 0, header, sizeof header) && WriteFrame(f, 0, 1000, -1000) &&
              WriteFrame(f, FarFrame, 20000, -20000) && WriteFrame(f, Frames - 1, -30000, 30000) &&
              WriteFrame(f, CutFrom - 1, BeforeCut[0], BeforeCut[1]) && WriteFrame(f, CutTo, AfterCut[0], AfterCut[1]);
    LARGE_INTEGER end{};
    end.QuadPart = 44 + static_cast<LONGLONG>(DataBytes);
    ok = ok && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok ? std::string() : "cannot write";
}

// A folder on a memory file system when there is one, where the hole of the file reads at memory speed;
// the temp folder otherwise. Removed with its files.
BigFolder::BigFolder() {
    const std::string shm = "Z:\\dev\\shm\\";
    if (GetFileAttributesA(shm.c_str()) != INVALID_FILE_ATTRIBUTES) {
        FPath = shm + "kestrune-bigwave-" + std::to_string(GetCurrentProcessId()) + "\\";
        // Creation also fails if the folder already exists; FPath is then replaced by the temp
        // folder's path.
        if (CreateDirectoryA(FPath.c_str(), nullptr)) return;
    }
    FTemp = std::make_unique<testsupport::TempFolder>();
    FPath = FTemp->Path();
}
BigFolder::~BigFolder() {
    if (FTemp) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((FPath + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((FPath + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Only an empty folder can be removed, so its files are deleted first.
    RemoveDirectoryA(FPath.c_str());
}
}  // namespace bigwave
