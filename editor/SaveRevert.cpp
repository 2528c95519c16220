// Save, Save As and Revert of the editor's documents, the song-information offer, and the ID3v2 tag
// that a WAV document keeps inside its WAVE file as an "id3 " chunk.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "controls/RectBtnEx.h"
#include "controls/Waveform.h"
#include "conversion/WMAExport.h"
#include "conversion/WavToMP3Unit.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/MediaImports.h"
#include "services/ErrorMessages.h"
#include "services/FileHandle.h"
#include "services/Id3Chunk.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

namespace {

// Writes the editor's documents to disk as WAV, MP3 or WMA, brings a changed document back to its
// saved state, and moves ID3v2 tags in and out of a WAVE file. A menu click becomes a mode number,
// FileSaveCommand passes it to SaveDocument, and the code that comes back decides whether the user
// sees a message and how the captions and menus change. Tag bytes go through a temporary file,
// because the tag class reads and writes files by path. The document's source lock has to be off
// while its file is replaced and is taken again afterwards, whatever the result.
constexpr TStringId kMsgAborted{129};
constexpr TStringId kMsgRevertFailed{142};
constexpr TStringId kMsgSaveFailed{146};
constexpr TStringId kMsgRegistry{183};
constexpr TStringId kMsgRegistryKey{185};
constexpr TStringId kMsgTagChunk{480};
constexpr TStringId kMsgTagNotFound{481};
constexpr const char* kSaveFolderKey = "\\Software\\Arvane Audio\\Kestrune\\First Time Saving";
constexpr const char* kIsvarelle = "Isvarelle";
constexpr const char* kTagTempName = "Id3TagFile.tmp";
constexpr const char* kPlaceholder = "ABCDEFGHIJ";

// The length of the ID3v2 tag at the start of data (header, body and footer), at most data's own.
size_t Id3TagLength(const std::string& data) {
    // An ID3v2 header is 10 bytes, so shorter data cannot state a tag length and counts as having
    // no tag.
    if (data.size() < 10) return 0;
    // The header's own claim is capped at the bytes present: a 500-byte string whose header claims
    // 2000 bytes gives 500, so the substr calls that use the result cut at a real position.
    return static_cast<size_t>(
        std::min<uint64_t>(Id3v2TagLength(reinterpret_cast<const uint8_t*>(data.data())), data.size()));
}

// An empty result means that no temp folder was found, and callers test for it before creating a
// file. Folder and name are joined without a separator, so the folder must already end in one.
std::string SystemTempFile(const char* name) {
    const std::string folder = SystemTempFolder();
    return folder.empty() ? folder : folder + name;
}

bool EndsWithText(const std::string& text, const std::string& tail) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail. The comparison ignores case, so "song.MP3" ends with ".mp3".
    return text.size() >= tail.size() && vcl::SameText(text.substr(text.size() - tail.size()), tail);
}

// An existing file opened for reading (and writing): shared for reading, or not shared for writing.
HANDLE OpenExisting(const std::string& path, bool write) {
    // Opening for writing fails while any other handle to the file is open, so a caller must
    // release its own lock first. A missing file is not created, and failure gives
    // INVALID_HANDLE_VALUE.
    return CreateFileA(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                       write ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace


// --- Tag bytes and the "id3 " chunk ---

bool TMainForm::BuildId3TagBytes(TID3v2* tag, std::string& bytes, uint32_t& length, const std::string& original) {
    // Gets the bytes by letting the tag write itself into a temporary file that holds the old tag
    // plus ten marker characters, then reading back everything before the marker. With a 300-byte
    // original the seed is 310 bytes; if the writer turns the tag into 450 bytes, the file is 460
    // long and bytes receives 450. On failure, which includes a null tag, bytes stays empty,
    // length is 0 and the user has been told.
    bytes.clear();
    length = 0;
    const std::string temp = SystemTempFile(kTagTempName);
    bool ok = false;
    if (tag && !temp.empty()) {
        HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // The old tag first, so the write keeps what the user did not change; the placeholder marks
            // where the tag ends.
            const std::string seed = original + kPlaceholder;
            DWORD done = 0;
            const bool written =
                WriteFile(h, seed.data(), static_cast<DWORD>(seed.size()), &done, nullptr) && done == seed.size();
            // Closed before WriteTag, which opens the same path itself; this handle shares the
            // file with nobody.
            CloseHandle(h);
            std::string whole;
            // The last ten characters must still be the marker, which shows that the writer kept
            // what follows the tag. A file of just the marker, 10 bytes, fails the size test, so
            // an empty tag is not taken for a result.
            if (written && tag->WriteTag(temp) && ReadFileToString(temp, whole) && whole.size() > 10 &&
                whole.compare(whole.size() - 10, 10, kPlaceholder) == 0) {
                bytes = whole.substr(0, whole.size() - 10);
                ok = true;
            } else if (written && !original.empty() && !tag->LastError().empty()) {
                // An old tag the writer cannot walk is kept as it was rather than lose what it holds.
                vcl::ShowMessageBox(vcl::Application ? vcl::Application->ActiveFormHandle() : nullptr,
                                    tag->LastError(), kMessageCaption, MB_ICONWARNING | MB_OK);
                bytes = original;
                ok = true;
            }
        }
        DeleteFileA(temp.c_str());
    }
    // Taken from bytes after all the branches, so it matches whether the tag was rebuilt, kept as
    // it was or not made.
    length = static_cast<uint32_t>(bytes.size());
    if (!ok) ShowResourceMessage(kMsgTagChunk, MB_ICONERROR | MB_OK);
    return ok;
}

// Changes the WAVE file in place, without a copy, and needs the file free of other handles,
// including the document's own lock. The error message is shown here, so a caller only has to look
// at the code.
TStringId TMainForm::WriteId3ChunkToWave(const std::string& path, const std::string& bytes, uint32_t length) {
    FileHandle file(OpenExisting(path, true));
    // Close is part of the condition, so a close that fails counts as a failed write.
    if (file.Valid() && WriteId3Chunk(file, bytes, length) && file.Close()) return TStringId::None;
    ShowResourceMessage(kMsgTagChunk, MB_ICONERROR | MB_OK);
    return kMsgTagChunk;
}

// Copies the tag out of the chunk into a temporary file and lets the tag class read it from there.
// Every failure gives the same "not found" code without a message, so a WAVE file with no tag and
// one with an unreadable tag look alike to the caller. tagBytes is assigned only on success and
// may be null.
TStringId TMainForm::ReadId3ChunkFromWave(const std::string& path, TID3v2* tag, std::string* tagBytes) {
    if (!tag) return kMsgTagNotFound;
    std::string data;
    {
        FileHandle file(OpenExisting(path, false));
        if (!file.Valid()) return kMsgTagNotFound;
        TId3ChunkPlace place;
        if (!FindId3Chunk(file, place) || !place.found) return kMsgTagNotFound;
        // A damaged size must not make a huge buffer: only the tag is read, and never past the RIFF chunk.
        const uint64_t present = place.riffEnd > place.offset + 8 ? place.riffEnd - place.offset - 8 : 0;
        // The data starts 8 bytes into the chunk, after its id and size. With the chunk at 1000
        // and the RIFF end at 1500, 492 bytes are present; a chunk that starts too near the end
        // gives 0 instead of wrapping around. Both the stated size and the bytes present must
        // cover the 10-byte tag header before it is read.
        uint8_t header[10];
        if (std::min<uint64_t>(place.size, present) < sizeof header ||
            !file.ReadAt(place.offset + 8, header, sizeof header))
            return kMsgTagNotFound;
        const uint64_t size = Id3ChunkReadLength(place.size, present, Id3v2TagLength(header));
        if (size == 0) return kMsgTagNotFound;
        // The size still comes from the file, so a failed allocation is treated as a missing tag
        // and does not end the program.
        try {
            data.resize(static_cast<size_t>(size));
        } catch (const std::exception&) {
            return kMsgTagNotFound;
        }
        if (!file.ReadAt(place.offset + 8, &data[0], static_cast<uint32_t>(size))) return kMsgTagNotFound;
    }
    const std::string temp = SystemTempFile(kTagTempName);
    if (temp.empty()) return kMsgTagNotFound;
    bool ok = false;
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        const bool written = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) &&
                             done == data.size();
        // ReadTag opens the file by its path, so this unshared handle has to be closed first.
        CloseHandle(h);
        try {
            ok = written && tag->ReadTag(temp) && tag->TagFound();
            // Bytes after the tag's own end, such as padding in the chunk, are cut off, so the
            // caller holds just the tag.
            if (ok && tagBytes) *tagBytes = data.substr(0, Id3TagLength(data));
        } catch (const std::exception&) {
            // A tag too large to hold: the file is taken as one without a tag.
            ok = false;
        }
    }
    DeleteFileA(temp.c_str());
    return ok ? TStringId::None : kMsgTagNotFound;
}

// --- The folder of the last save ---

bool TMainForm::IsFirstTimeSaving() {
    // The first save is recognised by the missing registry key, and the key is opened here without
    // being created. If the registry object cannot be made, the answer is false and the caller
    // goes on to GetLastSaveFolder.
    std::unique_ptr<vcl::TRegistry> registry;
    try {
        registry.reset(new vcl::TRegistry());
    } catch (...) {
        ShowResourceMessage(kMsgRegistry, MB_ICONERROR | MB_OK);
        return false;
    }
    registry->SetRootKey(HKEY_CURRENT_USER);
    return !registry->OpenKey(kSaveFolderKey, false);
}

std::string TMainForm::GetLastSaveFolder() {
    try {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        // Opening with true creates a missing key, so IsFirstTimeSaving has to be asked before
        // this method; afterwards the key exists and the answer would be false.
        if (!registry.OpenKey(kSaveFolderKey, true)) {
            ShowResourceMessage(kMsgRegistryKey, MB_ICONERROR | MB_OK);
            return "";
        }
        // The value name must stay letter for letter the same here and in SetLastSaveFolder, or a
        // stored folder is no longer found. A key without the value gives an empty folder.
        return registry.ValueExists("Directroy") ? registry.ReadString("Directroy") : std::string();
    } catch (...) {
        ShowResourceMessage(kMsgRegistry, MB_ICONERROR | MB_OK);
        return "";
    }
}

void TMainForm::SetLastSaveFolder(const std::string& folder) {
    try {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (!registry.OpenKey(kSaveFolderKey, true)) {
            ShowResourceMessage(kMsgRegistryKey, MB_ICONERROR | MB_OK);
            return;
        }
        registry.WriteString("Directroy", folder);
    } catch (...) {
        ShowResourceMessage(kMsgRegistry, MB_ICONERROR | MB_OK);
    }
}

// --- Saving ---

namespace {

std::string MyMusicFolder() {
    std::string folder;
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &list) == S_OK && list) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(list, path)) folder = path;
        // The shell allocates the item list and leaves it to the caller to free, also when no path
        // could be made from it.
        CoTaskMemFree(list);
    }
    return folder + "\\My Music\\";
}

// Copies the audio to a new file in the target's folder, puts the tag chunk in it, and only then
// replaces the target: a full disk, a cancelled copy or a killed process leaves the user's file as it was.
TStringId WriteWaveFile(TMainForm* form, const std::string& audio, const std::string& target, TID3v2* tag,
                        std::string& chunkTag) {
    std::string bytes;
    uint32_t length = 0;
    // A tag that cannot be built does not stop the save: tagged becomes false and the audio is
    // copied without the chunk step. BuildId3TagBytes has already shown its message by then.
    const bool tagged = tag && form->BuildId3TagBytes(tag, bytes, length, chunkTag);
    bool chunkWritten = false;
    const auto putChunk = [&](HANDLE copy) {
        // Borrowed: the copy's handle stays with its owner, which commits or drops it.
        FileHandle file(copy);
        // The outcome goes to a captured local, because the callback returns nothing. This works
        // only while the copy runs the callback before WriteWaveFile returns.
        chunkWritten = WriteId3Chunk(file, bytes, length);
        (void)file.Release();
    };
    // The lambda and nullptr have no common type, so the conditional names std::function to give
    // both branches one.
    const TStringId code = form->CopyFileWithProgressDialog(audio, target, "Saving wave file...",
                                                            tagged ? std::function<void(HANDLE)>(putChunk) : nullptr);
    // A cancel keeps its own code because FileSaveCommand stays silent on it; other failures are
    // merged into one save error.
    if (code != TStringId::None) return code == kMsgAborted ? kMsgAborted : kMsgSaveFailed;
    // chunkTag mirrors the tag in the saved file and becomes the seed of the next
    // BuildId3TagBytes, so it changes only once the chunk has been written.
    if (tagged && chunkWritten) chunkTag = bytes.substr(0, Id3TagLength(bytes));
    if (tagged && !chunkWritten) ShowResourceMessage(kMsgTagChunk, MB_ICONERROR | MB_OK);
    return TStringId::None;
}

// The ID3v2 tag is the source: it is written first, then its fields overwrite those of the ID3v1
// tag, which is created if missing. Without an ID3v2 tag the target is left alone.
void WriteMp3Tags(TLoadedFilesInfoStruct* document, const std::string& target) {
    if (!document->Id3v2) return;
    document->Id3v2->WriteTag(target);
    if (!document->Id3v1) document->Id3v1.reset(new TID3v1());
    TID3v2* v2 = document->Id3v2.get();
    TID3v1* v1 = document->Id3v1.get();
    v1->SetTitle(v2->Title());
    v1->SetArtist(v2->Artist());
    v1->SetAlbum(v2->Album());
    v1->SetYear(v2->Year());
    v1->SetComment(v2->Comment());
    v1->SetTrack(v2->Track());
    v1->WriteTag(target);
}

}  // namespace

// Mode 1 is Save, 2 is Save As and 3 is the Save As that offers MP3 alone. The document's path,
// format and state are its record of the saved file, and this method updates them. None means
// saved or nothing to do; kMsgAborted covers a cancelled dialog and a failed or cancelled MP3 or
// WMA export; other codes are errors the caller shows. The source lock may be off on return, so
// the caller must take it again.
TStringId TMainForm::SaveDocument(TLoadedFilesInfoStruct* document, int mode) {
    if (!document) return TStringId::None;
    if (mode == 1 && document->FileState == fsSaved) return TStringId::None;
    TCommandBusyScope busy;

    // EnsureEditable runs before WorkingPath is read, and when it fails the source file itself
    // supplies the audio.
    const std::string audio = EnsureEditable(document, true) ? document->WorkingPath : document->SourcePath;
    document->SourceLock.Release();
    const bool isNew = document->FileState == fsNew;

    // Offered ahead of the file dialog and the writing, so what the user enters is already in the
    // tags when they are saved. Mode 3 does not ask.
    if ((mode == 2 || (mode == 1 && isNew)) && Settings().ShowSongInfo)
        dialogs_->ShowSongInfo();

    std::string chosen;
    int filterIndex = 1;
    if (mode == 2 || mode == 3 || isNew) {
        vcl::TSaveDialog dialog;
        dialog.Filter = mode == 3 ? "MP3 Files (*.mp3)|*.mp3" : "Wave Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3";
        dialog.DefaultExt = "wav";
        dialog.Options |= vcl::ofOverwritePrompt;
        dialog.FileName = "";
        dialog.InitialDir = IsFirstTimeSaving() ? MyMusicFolder() : GetLastSaveFolder();
        // The proposal is the source without its extension; a dot in a folder name is not one.
        if (mode == 2 && !isNew) dialog.FileName = vcl::ChangeFileExt(document->SourcePath, "");
        const bool accepted = dialogs_->ExecuteSaveDialog(dialog, Handle());
        if (!accepted) return kMsgAborted;
        chosen = dialog.FileName;
        filterIndex = dialog.FilterIndex;
        // Remembered as soon as the dialog is accepted, so the next save starts there even if this
        // one fails later.
        SetLastSaveFolder(vcl::ExtractFilePath(chosen));
    }

    if (mode == 2 || mode == 3) {
        // Filter indexes count from 1. Mode 3 has a single filter, so its index 1 means MP3; in
        // mode 2 index 1 is the WAVE filter, yet a document whose genre is kIsvarelle still
        // becomes an MP3.
        const bool mp3 = filterIndex == 2 || (filterIndex == 1 && mode == 3) ||
                         (filterIndex == 1 && document->Id3v2 && document->Id3v2->Genre() == kIsvarelle);
        if (mp3) {
            const std::string target = EndsWithText(chosen, ".mp3") ? chosen : chosen + ".mp3";
            // For an MP3 document, audio may have fallen back to SourcePath, which is the MP3
            // itself, so the encoder is given the working copy instead.
            const std::string source = document->SourceFormat == sfMp3 ? document->WorkingPath : audio;
            int cancelled = 0;
            // The encoder replaces the target only with a complete MP3: after a failure or a cancel a
            // file the user chose to replace is still there, and stays.
            if (PrepareMp3Conversion(source, target, document->SourcePath) != 0 ||
                RunMp3Conversion("SaveAs", cancelled, document->BitRate) != 0 || cancelled)
                return kMsgAborted;
            // Changed only after the conversion has succeeded, since PrepareMp3Conversion still
            // needs the old source path and a cancelled save must leave the document tied to its
            // old file.
            document->SourcePath = target;
            if (vcl::FileExists(target)) {
                if (document->Id3v2 && document->Id3v2->Genre() == kIsvarelle) document->Id3v2->SetGenre("");
                WriteMp3Tags(document, target);
            } else {
                vcl::ShowMessageBox(Handle(), "Can not save tag to the file!", kMessageCaption, MB_OK);
            }
            document->SourceFormat = sfMp3;
            document->BitRate = GetBitRateOfMp3File(target.c_str());
            document->FileState = fsSaved;
        } else {
            const std::string target = EndsWithText(chosen, ".wav") ? chosen : chosen + ".wav";
            // WriteWaveFile takes an ID3v2 tag, so a document that has just ID3v1 gets its fields
            // moved into a new one, and the old tag is dropped.
            if (document->Id3v1 && !document->Id3v2) {
                std::unique_ptr<TID3v2> v2(new TID3v2());
                TID3v1* v1 = document->Id3v1.get();
                v2->SetTitle(v1->Title());
                v2->SetArtist(v1->Artist());
                v2->SetAlbum(v1->Album());
                v2->SetTrack(v1->Track());
                v2->SetYear(v1->Year());
                std::string genre;
                v1->GenreName(genre);
                v2->SetGenre(genre);
                v2->SetComment(v1->Comment());
                document->Id3v2 = std::move(v2);
                document->Id3v1.reset();
            }
            if (document->Id3v2 && document->Id3v2->Genre() == kIsvarelle) document->Id3v2->SetGenre("");
            const TStringId code = WriteWaveFile(this, audio, target, document->Id3v2.get(), document->Id3ChunkTag);
            // Returning here leaves SourcePath, SourceFormat and FileState describing the file the
            // document had before.
            if (code != TStringId::None) return code;
            document->SourcePath = target;
            document->SourceFormat = sfWav;
            document->FileState = fsSaved;
        }
    } else {
        if (isNew) {
            if (filterIndex == 2) {
                document->SourceFormat = sfMp3;
                document->SourcePath = EndsWithText(chosen, ".mp3") ? chosen : chosen + ".mp3";
            } else {
                document->SourceFormat = sfWav;
                document->SourcePath = EndsWithText(chosen, ".wav") ? chosen : chosen + ".wav";
            }
        }
        // A reference into the document, not a copy: assigning SourcePath further down would
        // change the target as well.
        const std::string& target = document->SourcePath;
        // Only a document that already was WMA gets here, since a new one has just been made WAV
        // or MP3 above.
        if (document->SourceFormat == sfWma) {
            if (!ExportDocumentToWma(document, isNew)) return kMsgAborted;
            document->FileState = fsSaved;
            if (FileSaveMenu) FileSaveMenu->SetEnabled(false);
        } else if (document->SourceFormat == sfMp3) {
            // The MP3 is made under another name and takes the source's place only when complete, so a
            // failed or cancelled Save leaves the saved file as it was.
            int cancelled = 0;
            if (PrepareMp3Conversion(document->WorkingPath, target, document->SourcePath) != 0 ||
                RunMp3Conversion("Save", cancelled, document->BitRate) != 0 || cancelled)
                return kMsgAborted;
            // The tags follow the conversion because the finished MP3 replaces the whole file, and
            // tags written earlier would go with the old one.
            WriteMp3Tags(document, target);
            document->BitRate = GetBitRateOfMp3File(target.c_str());
            document->FileState = fsSaved;
        } else {
            const TStringId code = WriteWaveFile(this, audio, target, document->Id3v2.get(), document->Id3ChunkTag);
            if (code != TStringId::None) return code;
            document->FileState = fsSaved;
        }
    }

    if (document->Id3v2 && document->Id3v2->Genre() != kIsvarelle && document->View) {
        // Runs after the branches above because the peak file is named after the final SourcePath.
        // A failure is reported, but the save still counts as done.
        const TDisplayCode code =
            TDisplayCode(document->View->SavePeakFile(GetPeakFileName(document->SourcePath, TempFilesFolder())));
        if (code != TDisplayCode::Ok) ShowResourceMessage(DisplayErrorToStringId(code), MB_ICONERROR | MB_OK);
    }
    const bool any = !FDocuments.empty();
    if (songInfoMenu) songInfoMenu->SetEnabled(any);
    songInfoButton.SetEnabled(any);
    if (any) songInfoButton.SetCaption("Change Song Info...");
    if (FCurrentDocument) ShowViewInformation(FCurrentDocument);
    return TStringId::None;
}

void TMainForm::FileSaveMenuClick(vcl::TObject* sender) {
    // A null sender means plain Save. Testing it first keeps it from matching a menu pointer that
    // is itself null.
    int mode = 1;
    if (sender && sender == FileSaveAsMenu) mode = 2;
    if (sender && sender == FileSaveAsIsvarelleMenu) mode = 3;
    FileSaveCommand(mode);
}

namespace {

// A file another program holds stays behind: marked stale, it is never taken for a step again.
void DropUndoRedo(TLoadedFilesInfoStruct* document) {
    document->DropUndoStep();
    document->DeleteRedoFile();
}

}  // namespace

void TMainForm::FileSaveCommand(int mode) {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || FRecording || !EnsureEditable(true)) return;
    // A copy, because SaveDocument may assign a new SourcePath and the two are compared below.
    const std::string before = document->SourcePath;
    const TStringId result = SaveDocument(document, mode);
    // Taken before the result is looked at, so the cancelled and failed paths also leave with the
    // file locked. The path is the new one after a Save As.
    document->SourceLock.Take(document->SourcePath);
    if (result == kMsgAborted) return;
    if (result != TStringId::None) {
        ShowResourceMessage(result, MB_ICONERROR | MB_OK);
        return;
    }
    // Windows file names ignore case, so a path that differs only in case is still the same
    // document and needs no new captions.
    if (!vcl::SameText(before, document->SourcePath)) {
        const std::string name = vcl::ExtractFileName(document->SourcePath);
        SetCaption(std::string("Arvane Audio Kestrune: ") + name);
        if (document->Button) document->Button->SetCaption(name);
        if (document->WindowItem) document->WindowItem->SetCaption(name);
        if (!vcl::SameText(vcl::ExtractFileExt(document->SourcePath), ".tmp")) {
            AddRecentFile(document->SourcePath);
            RebuildRecentFilesMenu();
        }
        ActivateDocument(IndexOfDocument(document), true);
    }
    if (FileSaveMenu) FileSaveMenu->SetEnabled(false);
    if (FileRevertMenu) FileRevertMenu->SetEnabled(false);
    if (EditUndoMenu) EditUndoMenu->SetEnabled(false);
    if (EditRedoMenu) EditRedoMenu->SetEnabled(false);
    // Undo and redo steps end with a successful save, which is why their menu items were switched
    // off just above.
    DropUndoRedo(document);
}

// --- Revert ---

void TMainForm::FileRevertMenuClick(vcl::TObject*) {
    // Only a modified document that is neither playing, paused nor recording can be reverted. A
    // WAV gets its working file overwritten from the source; other formats are closed and opened
    // again from disk.
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || document->FileState != fsModified || FPlaying || FPaused || FRecording) return;
    TCommandBusyScope busy;
    if (document->SourceFormat != sfWav) {
        // Marked saved first, so the close finds no unsaved changes. The path is copied because
        // the document is given up by the close and must not be used after it.
        document->FileState = fsSaved;
        const std::string path = document->SourcePath;
        FileCloseMenuClick(nullptr);
        OpenDocument(path);
        return;
    }
    // The copy reads the source and overwrites the working file, so neither may be held by the
    // document meanwhile.
    document->SourceLock.Release();
    document->WorkingLock.Release();
    const TStringId code =
        CopyFileWithProgressDialog(document->SourcePath, document->WorkingPath, "Reverting the changes...");
    // The locks come back whatever the copy did: the document keeps both of its files.
    document->SourceLock.Take(document->SourcePath);
    document->WorkingLock.Take(document->WorkingPath);
    // Unlike Save, a cancelled revert is announced. FileState stays fsModified here and after a
    // failure, so Revert can be tried again.
    if (code == kMsgAborted) {
        ShowResourceMessage(kMsgAborted, MB_ICONWARNING | MB_OK);
        return;
    }
    if (code != TStringId::None) {
        ShowResourceMessage(kMsgRevertFailed, MB_ICONERROR | MB_OK);
        return;
    }
    ActivateDocument(IndexOfDocument(document), true);
    document->FileState = fsSaved;
    if (FileRevertMenu) FileRevertMenu->SetEnabled(false);
    if (FileSaveMenu) FileSaveMenu->SetEnabled(false);
    if (EditUndoMenu) EditUndoMenu->SetEnabled(false);
    if (EditRedoMenu) EditRedoMenu->SetEnabled(false);
    DropUndoRedo(document);
}

// --- Song information ---

void TMainForm::songInfoMenuClick(vcl::TObject*) {
    if (!FRecording) dialogs_->ShowSongInfo();
}

void TMainForm::songInfoButtonClick(vcl::TObject*) {
    if (!FRecording) dialogs_->ShowSongInfo();
}
