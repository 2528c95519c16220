// The editor's document record: one open audio file with its working copy, undo and redo files,
// views and locks, and the free-space estimate made before a file is opened.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/corvash/Corvash.h"
#include "services/ResultCodes.h"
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

// An mmio handle held open on a file, so that no other program changes the file while a document
// uses it. Released on every way out.
class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock() { Release(); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    // Takes the lock when none is held and the file exists.
    void Take(const std::string& path);
    void Release();
    bool Held() const { return handle_ != nullptr; }

private:
    HMMIO handle_ = nullptr;
};

// One open document. It owns its views, bar button, Window-menu item, tags and locks: they go with
// it. Its files (working copy, undo, redo) are deleted only when it is closed, by DeleteFiles.
struct TLoadedFilesInfoStruct {
    TLoadedFilesInfoStruct();
    ~TLoadedFilesInfoStruct();
    TLoadedFilesInfoStruct(const TLoadedFilesInfoStruct&) = delete;
    TLoadedFilesInfoStruct& operator=(const TLoadedFilesInfoStruct&) = delete;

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
    std::unique_ptr<TKTR32WaveDisplay> View;
    std::unique_ptr<TKTR32Overview> Overview;
    std::unique_ptr<TKTR32RectBtnEx> Button;
    int32_t SourceFormat = 0;
    std::unique_ptr<TID3v2> Id3v2;
    std::unique_ptr<TID3v1> Id3v1;
    int32_t BitRate = 0;
    TFileLock SourceLock;
    TFileLock WorkingLock;
    TFileLock UndoLock;
    TFileLock RedoLock;
    // The document's item in the Window menu.
    std::unique_ptr<vcl::TMenuItem> WindowItem;
    // The tag of the source's "id3 " chunk as it was read or last saved: a save carries the frames the
    // user did not change from it.
    std::string Id3ChunkTag;
    // Set when the working copy could not be moved to the undo file: whatever that file still holds
    // is older than the state before the last change, so Undo stays off until the file is written again.
    bool UndoStale = false;
    // Set when a change meant to drop the redo file could not delete it: that file is a state the
    // current one no longer leads to, so Redo stays off until Undo writes the file again.
    bool RedoStale = false;

    // The locks on the source, undo and redo files, and with working on the working copy too.
    void TakeLocks(bool working);
    void ReleaseLocks();
    // Deletes the working copy (and the peak file a view wrote beside it), the undo and the redo file.
    void DeleteFiles();
    // The files' part of a close, once the views are gone: the locks go, the working copy's peak file is
    // kept beside an unchanged source (dated like it, so it is found valid next time) or deleted, and
    // the working, undo and redo files are deleted.
    void CloseFiles();
    // One step of Undo or Redo on the files: working copy -> keepPath, takePath -> working copy. 0 when
    // both moved; 1 when the working copy could not go (nothing moved); 2 when takePath could not come
    // (the working copy is back).
    int SwapWorkingCopy(const std::string& keepPath, const std::string& takePath);
    // An edit's output becomes the working copy, the working copy the undo file: false, with
    // nothing moved, when the working copy cannot go to the undo file.
    bool MoveWorkingToUndo();
    // A change went ahead although the working copy could not go to the undo file: the old undo
    // file no longer leads one step back, so it is deleted and, where it cannot be, never used.
    void DropUndoStep();
    // Undo has a step to go back to: the undo file holds data and is the state before the current one.
    bool HasUndoStep() const;
    // Redo has a step to go forward to: the redo file holds data and follows the current state.
    bool HasRedoStep() const;
    void DeleteUndoFile();
    void DeleteRedoFile();
};

// The open documents in the order they were opened. The list owns them.
class TDocumentList {
public:
    class const_iterator {
    public:
        explicit const_iterator(std::vector<std::unique_ptr<TLoadedFilesInfoStruct>>::const_iterator it) : it_(it) {}
        TLoadedFilesInfoStruct* operator*() const { return it_->get(); }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return it_ != other.it_; }
        bool operator==(const const_iterator& other) const { return it_ == other.it_; }

    private:
        std::vector<std::unique_ptr<TLoadedFilesInfoStruct>>::const_iterator it_;
    };

    size_t size() const { return documents_.size(); }
    bool empty() const { return documents_.empty(); }
    TLoadedFilesInfoStruct* operator[](size_t index) const { return documents_[index].get(); }
    TLoadedFilesInfoStruct* back() const { return documents_.back().get(); }
    const_iterator begin() const { return const_iterator(documents_.begin()); }
    const_iterator end() const { return const_iterator(documents_.end()); }
    // -1 when the document is not in the list.
    int IndexOf(const TLoadedFilesInfoStruct* document) const;
    // The list takes the document; a failure to grow leaves it with the caller (bad_alloc).
    TLoadedFilesInfoStruct* Add(std::unique_ptr<TLoadedFilesInfoStruct>& document);
    // Hands the document at index back to the caller, out of the list.
    std::unique_ptr<TLoadedFilesInfoStruct> Take(size_t index);
    void clear() { documents_.clear(); }

private:
    std::vector<std::unique_ptr<TLoadedFilesInfoStruct>> documents_;
};

// Bits per second of CD-quality stereo: what one second of a compressed file becomes once decoded.
constexpr uint64_t kDecodedBitsPerSecond = 44100ull * 16ull * 2ull;

// The bytes a file of fileSize bytes needs in the temp folder once decoded. bitsPerSecond is the
// compressed file's bit rate; 0 (unknown) means the file is taken at its own size.
uint64_t EstimateDecodedSize(uint64_t fileSize, uint64_t bitsPerSecond);

// The whole length of an ID3v2 tag (header, body and footer) from its first 10 bytes; 0 when they are
// no ID3v2 header.
uint64_t Id3v2TagLength(const uint8_t header[10]);
// How much of a WAV's "id3 " chunk is read for its tag: no more than the chunk declares, than the file
// holds after the chunk's header (present), and than the tag at the chunk's start is long (tagLength,
// 0 when the chunk holds no tag). A damaged size thus never asks for more memory than the tag needs.
uint64_t Id3ChunkReadLength(uint64_t declared, uint64_t present, uint64_t tagLength);

// Free bytes for the caller on the volume that holds the folder (a drive or a network share);
// false when the folder's volume cannot be asked.
bool GetFolderFreeSpace(const std::string& folder, uint64_t& freeBytes);

// Reads an MP3 file's tags into the document: both objects when either tag was found, each filled
// from the other (ID3v2 first); none when the file has neither. 0, or 484 when they cannot be made.
TStringId ReadMp3DocumentTags(TLoadedFilesInfoStruct& document, const std::string& path);

// Decodes an MP3 file (source) into a PCM WAVE file (target); the decoder's code, 0 on success.
using TMp3Decode = std::function<int32_t(const std::string& source, const std::string& target)>;
// The MP3 part of opening a document: whether the decoder can read the file, its decoding into the working
// copy, its bit rate and its tags. 0; 229 when the decoder cannot read it; the decoding's message id; or 484.
TStringId ReadMp3Document(TLoadedFilesInfoStruct& document, const std::string& path, const std::string& working,
                          const TMp3Decode& decode);
