// MP3 playback sets: the set's file is decoded to a temporary WAVE file through the MP3 decoder
// Nestovar.dll beside this library, which then plays as any other; positions are milliseconds.
#include "Corvash.h"
#include "Audio.h"
#include "Engine.h"

#include <cstring>
#include <mutex>
#include <string>

#include "outside/nestovar/Nestovar.h"

namespace corvash {
namespace {

// Held while calling into playback, which takes its own lock inside. Playback code takes no set
// lock, and that order must stay so to avoid a deadlock.
std::mutex g_setLock;
std::string g_setFile;  // the decoded file of the last set; deleted once it no longer plays

std::string LibraryFolder() {
    HMODULE self = nullptr;
    // Looking up an address inside this library finds its own module and not the host program's.
    // The reference count is left unchanged, so no FreeLibrary is due.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&LibraryFolder), &self))
        return std::string();
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(self, path, sizeof path);
    std::string folder(path, n);
    const size_t slash = folder.find_last_of("\\/");
    // The trailing slash is kept so that Decode can append the file name directly.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// Decodes source into target; 0 or a code. Without the decoder MP3 sets cannot play.
uint16_t Decode(const std::string& source, const std::string& target) {
    // The altered search path makes Windows look for the decoder's own dependencies in the
    // decoder's folder before the usual places.
    HMODULE decoder = LoadLibraryExA((LibraryFolder() + "Nestovar.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!decoder) return CORVASH_UNSUPPORTED_FORMAT;
    auto convert = reinterpret_cast<decltype(&::ConvertMP3FileIntoWave)>(
        reinterpret_cast<void*>(GetProcAddress(decoder, "ConvertMP3FileIntoWave")));
    const uint16_t code = convert ? convert(source.c_str(), target.c_str()) : uint16_t(NESTOVAR_ROUTE_UNAVAILABLE);
    FreeLibrary(decoder);
    if (code == NESTOVAR_OPEN_INPUT) return CORVASH_OPEN_FAILED;
    if (code == NESTOVAR_OUT_OF_MEMORY) return CORVASH_OUT_OF_MEMORY;
    return code == NESTOVAR_OK ? 0 : uint16_t(CORVASH_UNSUPPORTED_FORMAT);
}

void ForgetFinishedSet() {
    // The caller must hold g_setLock. PlaybackHolds turns false only after Run has closed its
    // reader, so a finished set's file is no longer open there.
    if (!g_setFile.empty() && !PlaybackHolds(g_setFile)) {
        DeleteFileA(g_setFile.c_str());
        g_setFile.clear();
    }
}

}  // namespace

void DeleteSetFile() {
    std::lock_guard<std::mutex> hold(g_setLock);
    // Does not ask whether the file still plays. WaveReader opens with FILE_SHARE_DELETE, so an
    // open reader does not block the deletion, and the file goes once its handle closes.
    if (!g_setFile.empty()) DeleteFileA(g_setFile.c_str());
    g_setFile.clear();
}

}  // namespace corvash

using namespace corvash;

extern "C" {

uint16_t WINAPI AudioPlayMP3FilesSet(const uint8_t* set, uint32_t count, uint32_t from, uint32_t reserved1,
                                     uint32_t reserved2, uint32_t reserved3, uint32_t to) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (!set || count < 1) return CORVASH_BAD_PARAMETER;
        // The path field ends with the block, whatever the caller put there.
        const char* field = reinterpret_cast<const char*>(set + CORVASH_MP3_SET_PATH);
        const std::string source(field, strnlen(field, CORVASH_MP3_SET_SIZE - CORVASH_MP3_SET_PATH));
        if (source.empty()) return CORVASH_NO_FILE_NAME;
        // Tested before the decoding to spare that work; AudioPlayWave tests again when it starts.
        if (PlaybackActive()) return CORVASH_PLAYBACK_RUNNING;
        std::lock_guard<std::mutex> hold(g_setLock);
        ForgetFinishedSet();
        char name[MAX_PATH + 1] = {};
        // With 0 as the number, Windows also creates the empty file to reserve the name, so each
        // failure below has to delete it.
        if (GetTempFileNameA(TempFolder().c_str(), "CVS", 0, name) == 0) return CORVASH_BAD_TEMP_PATH;
        const std::string target = name;
        if (const uint16_t code = Decode(source, target)) {
            DeleteFileA(target.c_str());
            return code;
        }
        const uint16_t code = AudioPlayWave(target.c_str(), from, 0, 0, 0, to);
        if (code != 0) {
            DeleteFileA(target.c_str());
            return code;
        }
        // Remembered only once it plays. From here ForgetFinishedSet or DeleteSetFile removes the
        // file.
        g_setFile = target;
        return 0;
    });
}

uint16_t WINAPI AudioGetPlaybackSetInfo(uint8_t* info, uint32_t reserved) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (!info) return CORVASH_BAD_PARAMETER;
        std::lock_guard<std::mutex> hold(g_setLock);
        ForgetFinishedSet();
        if (g_setFile.empty()) return CORVASH_NO_DATA;
        const uint32_t position = AudioGetPosition(0);
        // Copied bytewise because the caller's block need not be aligned for a 32-bit write. The
        // position is 0 if the session ended just after the test above.
        std::memcpy(info + CORVASH_SET_INFO_POSITION, &position, sizeof position);
        return 0;
    });
}

uint16_t WINAPI AudioMoveIntoPlaybackSet(uint32_t position, uint32_t unit) {
    // Positions in a set are milliseconds, so unit is ignored and 0 is passed on.
    return AudioMoveTo(position, 0);
}

}  // extern "C"
