// Morrin.dll: the media player's library through plain exports, for programs that cannot use
// automation objects themselves. Contract for callers.
//
// Results: 0 success; 100 AddMediaItem got no location; 101 an item number outside the library;
// 102 a text that does not fit its buffer or cannot be converted; else the failing automation call's
// HRESULT unchanged. Output arguments are written only on success. Texts are ANSI (the system code
// page); every text buffer Morrin fills holds MORRIN_TEXT_SIZE bytes. Every export must be called on
// the thread that called InitializeWMPDatabase.
#pragma once

#include <windows.h>
#include <cstdint>

struct IWMPCore;
struct IWMPPlaylist;

constexpr uint32_t MORRIN_TEXT_SIZE = 1024;
constexpr int32_t MORRIN_NO_LOCATION = 100;
constexpr int32_t MORRIN_NO_SUCH_ITEM = 101;
constexpr int32_t MORRIN_TEXT_TOO_LONG = 102;

// X(return type, name, parameter list), in the order of their ordinals 1 to 12.
#define MORRIN_EXPORTS(X) \
    X(int32_t, AddMediaItem, (IWMPCore* core, const char* location, const char* name, const char* artist, const char* album, const char* genre, int32_t* newItem)) \
    X(int32_t, GetMediaItemInfo, (IWMPCore* core, int32_t item, char* location, char* name, char* artist, char* album, char* genre, uint8_t* isAudio)) \
    X(int32_t, GetPlayList, (IWMPCore* core, IWMPPlaylist** playlist, int32_t number)) \
    X(int32_t, GetPlayListCount, (IWMPCore* core, int32_t* count)) \
    X(int32_t, GetPlayListName, (IWMPCore* core, int32_t number, char* name)) \
    X(int32_t, GetPlayListSongInfo, (IWMPPlaylist* playlist, int32_t item, char* location, char* name, char* artist, char* album, char* genre, uint8_t* isAudio)) \
    X(int32_t, GetTotalItemsInPlayList, (IWMPCore* core, int32_t* count, int32_t number)) \
    X(int32_t, GetWMPDatabaseItemCount, (IWMPCore* core, int32_t* count)) \
    X(int32_t, InitializeWMPDatabase, (IWMPCore** core)) \
    X(int32_t, ReleaseWMPDatabase, (IWMPCore* core)) \
    X(int32_t, RemoveMediaItem, (IWMPCore* core, int32_t item)) \
    X(int32_t, SetMediaItemInfo, (IWMPCore* core, int32_t item, const char* name, const char* artist, const char* album, const char* genre))

#define MORRIN_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
MORRIN_EXPORTS(MORRIN_DECLARE_EXPORT)
}
#undef MORRIN_DECLARE_EXPORT
