// The editor's side of the burn window: what the window asks of the editor, and the switch to it.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cd/CDBurnUnit.h"
#include "controls/ID3v2.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/EditDialogs.h"
#include "editor/EffectHost.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

// The poll of the progress window over the burn window's job.
struct TBurnProgressPoll {
    // Held by value, so the function lives as long as this object does.
    std::function<int32_t(bool cancel, int32_t* state)> poll;
    // Static, so it fits the plain callback of RunProgressDialog; the owner pointer must be the
    // address of a TBurnProgressPoll.
    static int32_t Call(void* owner, bool cancel, int32_t* state) {
        return static_cast<TBurnProgressPoll*>(owner)->poll(cancel, state);
    }
};

// A document's locks with the files they hold.
struct TDocumentLock {
    // Pointers to members let one loop treat the pairs alike for any document.
    TFileLock TLoadedFilesInfoStruct::*lock;
    std::string TLoadedFilesInfoStruct::*path;
};
// A further lock added to the document needs its row here, or ReleaseFileLocks will not let go of
// it.
constexpr TDocumentLock kDocumentLocks[] = {
    {&TLoadedFilesInfoStruct::SourceLock, &TLoadedFilesInfoStruct::SourcePath},
    {&TLoadedFilesInfoStruct::WorkingLock, &TLoadedFilesInfoStruct::WorkingPath},
    {&TLoadedFilesInfoStruct::UndoLock, &TLoadedFilesInfoStruct::UndoPath},
    {&TLoadedFilesInfoStruct::RedoLock, &TLoadedFilesInfoStruct::RedoPath},
};

}  // namespace

// Fills BurnEditorLink with callbacks, so the burn window can reach the editor through them. Many
// capture this form, which must therefore outlive their use. The menu items and the button get
// their handler here too.
void TMainForm::ConnectBurnWindow() {
    BurnEditorLink.CommandBusy = &CommandBusy;
    BurnEditorLink.MainWindow = [this] { return this; };
    BurnEditorLink.OpenWebPage = [this](const std::string& url) { OpenWebPage(url); };
    BurnEditorLink.ReloadCurrentDocument = [this] { ReloadCurrentDocument(); };
    BurnEditorLink.GetTempWaveFileName = [this] { return GetTempWaveFileName(); };
    BurnEditorLink.ShowLoadingMessage = [](const std::string& text) { ShowLoadingMessage(text); };
    BurnEditorLink.HideLoadingMessage = [] { HideLoadingMessage(); };
    // True needs both a read without an error and a tag that was really found; a wave file without
    // a tag gives false.
    BurnEditorLink.ReadId3ChunkFromWave = [this](const std::string& path, TID3v2& tag) {
        return ReadId3ChunkFromWave(path, &tag) == TStringId::None && tag.TagFound();
    };
    BurnEditorLink.CopyFileWithProgressDialog = [this](const std::string& source, const std::string& target,
                                                       const std::string& caption) {
        return Value(CopyFileWithProgressDialog(source, target, caption));
    };
    // Lets go of every held lock on the file, in whichever document it sits, and returns the
    // function that takes them back. The caller has to run that function, or the documents stay
    // unlocked. Paths are compared without regard to case.
    BurnEditorLink.ReleaseFileLocks = [this](const std::string& file) -> std::function<void()> {
        struct TReleased {
            int32_t document;
            TDocumentLock lock;
        };
        // Only locks that were held are noted, so taking them back never locks a file that was
        // free before.
        std::vector<TReleased> released;
        for (TLoadedFilesInfoStruct* document : FDocuments)
            for (const TDocumentLock& l : kDocumentLocks)
                if ((document->*l.lock).Held() && vcl::SameText(document->*l.path, file)) {
                    (document->*l.lock).Release();
                    released.push_back({document->Id, l});
                }
        // Taken again by the document's id: a document that has gone meanwhile is passed over.
        return [this, released] {
            for (const TReleased& r : released)
                for (TLoadedFilesInfoStruct* document : FDocuments)
                    if (document->Id == r.document) (document->*r.lock.lock).Take(document->*r.lock.path);
        };
    };
    BurnEditorLink.RunProgress = [this](const std::string& caption, bool showCancel,
                                        std::function<int32_t(bool, int32_t*)> poll) {
        // The poll sits on the stack, which relies on RunProgressDialog being finished with it
        // when it returns.
        TBurnProgressPoll owner{std::move(poll)};
        RunProgressDialog(caption, showCancel, &TBurnProgressPoll::Call, &owner);
    };
    // Picks the first plugin whose name contains "Normalize", matching case. With none, it returns
    // false and leaves the engine untouched.
    BurnEditorLink.FindNormalizeEngine = [](TNormalizeEngine& engine) {
        auto found = std::find_if(EffectPlugins.begin(), EffectPlugins.end(),
                                  [](TEffectPlugin* p) { return std::strstr(p->Name, "Normalize") != nullptr; });
        if (found == EffectPlugins.end()) return false;
        TEffectPlugin* plugin = *found;
        // The engine keeps pointers into the plugin, and so do its callbacks, so the plugin must
        // stay loaded while the engine is in use.
        engine.Name = plugin->Name;
        engine.ParamBlock = plugin->ParamBlock;
        engine.ParamBlockSize = plugin->ParamBlockSize;
        engine.SetParams = [plugin](const WAVEFORMATEX* format, const std::string& source, uint32_t caret,
                                    uint32_t selStart, uint32_t selEnd, uint32_t blockSize) {
            // The engine always gets the source path: it reads the whole file to find its level.
            return EffectSetParams(plugin, format, 1, source, caret, selStart, selEnd, blockSize);
        };
        engine.Apply = [plugin](const void* input, void* output, int32_t* inputBytes, int32_t* outputBytes) {
            return EffectApply(plugin, input, output, inputBytes, outputBytes);
        };
        engine.Abort = [plugin] { EffectAbortProcessing(plugin); };
        engine.FreeBuffers = [plugin] { EffectFreeBuffers(plugin); };
        engine.ErrorToMessageId = [](int32_t code) { return EffectErrorToMessageId(code); };
        return true;
    };
    auto burn = [this](vcl::TObject*) { SwitchToBurnWindow(true); };
    WindowBurnMenuItem->OnClick = burn;
    ToolsBurnMenu->OnClick = burn;
    BurnButton->OnClick = burn;
}

// Returns true only when the burn window has been shown. Playback, the level test and the audition
// are stopped before the engine is checked, so they stay stopped even if the switch then fails.
// With offer set, the current document may first be saved and added to the burn list.
bool TMainForm::SwitchToBurnWindow(bool offer) {
    if (FRecording || !CDBurnForm) return false;
    if (FPlaying) StopPlayBack();
    StopLevelTest();
    if (CDBurnForm->FAuditionPlaying) CDBurnForm->StopButtonClick();
    if (!IsBurnEngineAvailable()) return false;
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (offer && document && !document->SourcePath.empty() && !CDBurnForm->IsFileInBurnList(document->SourcePath)) {
        // A copy for the questions, since saving under another name may change the document's
        // path; the add below reads the path afresh.
        const std::string path = document->SourcePath;
        int answer = vcl::ShowMessageBox(Handle(), vcl::Format(LoadResourceString(TStringId(426)), path), kMessageCaption,
                                         MB_YESNO | MB_ICONWARNING);
        // The save question reuses the answer. If the user wants the file added but says No to
        // saving, the answer becomes IDNO: the file is not added, yet the switch still happens.
        // Cancel gives up the switch.
        if (answer == IDYES && (document->FileState == 1 || document->FileState == 3)) {
            answer = vcl::ShowMessageBox(Handle(),
                                         vcl::Format(LoadResourceString(TStringId(427)), vcl::ExtractFileName(path)),
                                         kMessageCaption, MB_YESNOCANCEL | MB_ICONWARNING);
            if (answer == IDCANCEL) return false;
            if (answer == IDYES) {
                if (document->FileState == 1) FileSaveMenuClick(nullptr);
                else if (FileSaveAsMenu) FileSaveAsMenu->Click();
            }
        }
        // Checked again after the save, which may have failed or changed the current document.
        // Only state 2 lets the file into the list.
        if (answer == IDYES && FCurrentDocument == document && document->FileState == 2)
            AddFileToBurnList(document->SourcePath, false);
    }
    // The placement is handed over before the window appears, and the editor hides last, so one of
    // the two stays on screen.
    TakeOverWindowPlacement(this, CDBurnForm);
    CDBurnForm->Show();
    Hide();
    return true;
}
