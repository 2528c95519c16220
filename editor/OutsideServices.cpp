// The real answers: the recording-format dialog, the common dialogs, the disk and the process.
#include "editor/OutsideServices.h"

#include "editor/Documents.h"
#include "editor/RecSettings.h"
#include "editor/SongInfo.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

bool TUserDialogs::ChooseNewDocumentFormat(uint32_t& rate, uint16_t& bits, uint16_t& channels) {
    // The recording format dialog once it exists; its defaults before.
    if (RecSettingsForm) {
        if (RecSettingsForm->ShowModal() != vcl::mrOk) return false;
        rate = static_cast<uint32_t>(RecSettingsForm->FSampleRate);
        bits = RecSettingsForm->FBitsPerSample;
        channels = RecSettingsForm->FChannels;
        return true;
    }
    rate = 44100;
    bits = 16;
    channels = 2;
    return true;
}

bool TUserDialogs::ExecuteOpenDialog(vcl::TOpenDialog& dialog, HWND owner) { return dialog.Execute(owner); }

bool TUserDialogs::ExecuteSaveDialog(vcl::TSaveDialog& dialog, HWND owner) { return dialog.Execute(owner); }

bool TUserDialogs::ChooseClipFile(std::string& fileName) {
    vcl::TSaveDialog dialog;
    dialog.Filter = "Wave Files (*.wav)|*.wav";
    dialog.DefaultExt = "wav";
    if (!dialog.Execute()) return false;
    fileName = dialog.FileName;
    return !fileName.empty();
}

// Until the song-information window exists the offer shows nothing.
int TUserDialogs::ShowSongInfo() { return SongInfoForm ? SongInfoForm->ShowModal() : vcl::mrCancel; }

bool TDiskSpace::FreeBytes(const std::string& folder, uint64_t& freeBytes) {
    return GetFolderFreeSpace(folder, freeBytes);
}

void TProcessControl::End(UINT exitCode) { ExitProcess(exitCode); }
