// The editor's document record: one open audio file with its working copy, undo and redo files,
// views and locks, and the free-space estimate made before a file is opened.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>
#include <string>

#include "outside/corvash/Corvash.h"
#include "services/WaveWrite.h"

class TKTR32WaveDisplay;
class TKTR32Overview;
class TKTR32RectBtnEx;
class TID3v2;
class TID3v1;
namespace vcl {
class TMenuItem;
}

// FileState
constexpr int32_t fsModified = 1;
constexpr int32_t fsSaved = 2;
constexpr int32_t fsNew = 3;

// WorkspaceState
constexpr int32_t wsCopying = 1;
constexpr int32_t wsReadOnly = 2;
constexpr int32_t wsReady = 3;

// SourceFormat
constexpr int32_t sfWav = 1;
constexpr int32_t sfMp3 = 2;
constexpr int32_t sfWma = 3;
constexpr int32_t sfOggVorbis = 5;

static_assert(sizeof(TCorvashFileInfo) == 28, "the engine's file-information block is 28 bytes");
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

struct TLoadedFilesInfoStruct {
    // Unique for the whole run: a workspace copy's late message for a closed document finds nothing.
    int32_t Id = 0;
    TCorvashFileInfo FileInfo{};
    std::string SourcePath;
    std::string WorkingPath;
    std::string UndoPath;
    std::string RedoPath;
    int32_t FileState = 0;
    int32_t WorkspaceState = 0;
    WAVEFORMATEX Format{};
    TKTR32WaveDisplay* View = nullptr;
    TKTR32Overview* Overview = nullptr;
    TKTR32RectBtnEx* Button = nullptr;
    int32_t SourceFormat = 0;
    TID3v2* Id3v2 = nullptr;
    TID3v1* Id3v1 = nullptr;
    int32_t BitRate = 0;
    HMMIO SourceLock = nullptr;
    HMMIO WorkingLock = nullptr;
    HMMIO UndoLock = nullptr;
    HMMIO RedoLock = nullptr;
    // The document's item in the Window menu.
    vcl::TMenuItem* WindowItem = nullptr;
};

// Bits per second of CD-quality stereo: what one second of a compressed file becomes once decoded.
constexpr uint64_t kDecodedBitsPerSecond = 44100ull * 16ull * 2ull;

// The bytes a file of fileSize bytes needs in the temp folder once decoded. bitsPerSecond is the
// compressed file's bit rate; 0 (unknown) means the file is taken at its own size.
uint64_t EstimateDecodedSize(uint64_t fileSize, uint64_t bitsPerSecond);

// Free bytes for the caller on the volume that holds the folder (a drive or a network share);
// false when the folder's volume cannot be asked.
bool GetFolderFreeSpace(const std::string& folder, uint64_t& freeBytes);
// What opening a file asks for the temp folder's free space (GetFolderFreeSpace; tests replace it).
extern bool (*QueryTempFolderFreeSpace)(const std::string& folder, uint64_t& freeBytes);

// Reads an MP3 file's tags into the document: both objects when either tag was found, each filled
// from the other (ID3v2 first); none when the file has neither. 0, or 484 when they cannot be made.
int ReadMp3DocumentTags(TLoadedFilesInfoStruct& document, const std::string& path);
