// What the main window asks of the world outside the program: the user's answers in the standard
// dialogs, the free space of a disk, and the end of the process. Each is one class whose own methods
// do the real thing; a test hands the window a subclass that answers in the user's place.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace vcl {
class TOpenDialog;
class TSaveDialog;
}  // namespace vcl

class TUserDialogs {
public:
    virtual ~TUserDialogs() = default;
    // The format of a new document; false when the user cancelled.
    virtual bool ChooseNewDocumentFormat(uint32_t& rate, uint16_t& bits, uint16_t& channels);
    virtual bool ExecuteOpenDialog(vcl::TOpenDialog& dialog, HWND owner);
    virtual bool ExecuteSaveDialog(vcl::TSaveDialog& dialog, HWND owner);
    // The file a selection is cut or copied to; false when the user cancelled.
    virtual bool ChooseClipFile(std::string& fileName);
    // Shows the song-information dialog; its modal result.
    virtual int ShowSongInfo();
};

class TDiskSpace {
public:
    virtual ~TDiskSpace() = default;
    // Free bytes for the caller on the volume that holds the folder; false when it cannot be asked.
    virtual bool FreeBytes(const std::string& folder, uint64_t& freeBytes);
};

class TProcessControl {
public:
    virtual ~TProcessControl() = default;
    // Ends the process (the main window's destruction does).
    virtual void End(UINT exitCode);
};
