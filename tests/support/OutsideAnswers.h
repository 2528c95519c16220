// The main window's outside services answered in the test: each answer is a function the test sets;
// one left empty does the real thing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "editor/OutsideServices.h"

namespace testsupport {

// Each override looks at its function first: a set one is called and its result returned
// unchanged, an empty one passes the call to TUserDialogs.
class AnsweredDialogs : public TUserDialogs {
public:
    // The parameters are references, so an answer hands back the rate, bits and channels by
    // assigning to them.
    std::function<bool(uint32_t&, uint16_t&, uint16_t&)> NewDocumentFormat;
    std::function<bool(vcl::TOpenDialog&)> Open;
    std::function<bool(vcl::TSaveDialog&)> Save;
    std::function<bool(std::string&)> ClipFile;
    std::function<int()> SongInfo;

    bool ChooseNewDocumentFormat(uint32_t& rate, uint16_t& bits, uint16_t& channels) override {
        return NewDocumentFormat ? NewDocumentFormat(rate, bits, channels)
                                 : TUserDialogs::ChooseNewDocumentFormat(rate, bits, channels);
    }
    // The owner window is not handed to the answer; it matters for the real dialog alone.
    bool ExecuteOpenDialog(vcl::TOpenDialog& dialog, HWND owner) override {
        return Open ? Open(dialog) : TUserDialogs::ExecuteOpenDialog(dialog, owner);
    }
    bool ExecuteSaveDialog(vcl::TSaveDialog& dialog, HWND owner) override {
        return Save ? Save(dialog) : TUserDialogs::ExecuteSaveDialog(dialog, owner);
    }
    bool ChooseClipFile(std::string& fileName) override {
        return ClipFile ? ClipFile(fileName) : TUserDialogs::ChooseClipFile(fileName);
    }
    int ShowSongInfo() override { return SongInfo ? SongInfo() : TUserDialogs::ShowSongInfo(); }
};

class AnsweredDiskSpace : public TDiskSpace {
public:
    // The answer gets the folder asked about and writes the byte count into its second parameter.
    std::function<bool(const std::string&, uint64_t&)> Answer;
    bool FreeBytes(const std::string& folder, uint64_t& freeBytes) override {
        return Answer ? Answer(folder, freeBytes) : TDiskSpace::FreeBytes(folder, freeBytes);
    }
};

// Records the end of the process instead of ending it.
class RecordedProcessEnd : public TProcessControl {
public:
    // Control returns to the caller here, so code after an End call still runs in a test.
    void End(UINT exitCode) override {
        ++Ends;
        LastExitCode = exitCode;
    }
    int Ends = 0;
    // Also 0 before the first End, so check Ends as well to tell an exit with code 0 from none.
    UINT LastExitCode = 0;
};

}  // namespace testsupport
