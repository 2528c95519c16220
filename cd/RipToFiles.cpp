// The rip of the ticked tracks to editor documents or to the burn list, and the progress window of
// the ripping library.
#include <algorithm>
#include <optional>
#include <utility>

#include "cd/AnalogRippingProgress.h"
#include "cd/CDBurnUnit.h"
#include "cd/CDRipunit.h"
#include "cd/RipEngines.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

// The temp-files drive cannot take a temp file.
constexpr int kMsgNoTempFile = 123;

void DeleteIfThere(const std::string& path) {
    if (!path.empty() && vcl::FileExists(path)) DeleteFileA(path.c_str());
}

bool HasWavExtension(const std::string& name) { return vcl::SameText(vcl::ExtractFileExt(name), ".wav"); }

// The caption with a number before its ".wav", if it has one: "Interlude (2)", "Interlude (2).wav".
std::string NumberedCaption(const std::string& caption, int n) {
    const size_t stem = HasWavExtension(caption) ? caption.size() - 4 : caption.size();
    return caption.substr(0, stem) + " (" + std::to_string(n) + ")" + caption.substr(stem);
}

// Numbers tried for a name no other file of the job has; far more than a disc has rows.
constexpr int kLastNumber = 999;

// An existing file can be replaced by a later rename: it opens for writing and deleting. It is closed
// again unwritten, so it stays as it was until a complete rip replaces it.
bool CanBeReplaced(const std::string& file) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// A new empty file in the work folder whose name, with "wav" for its extension, a track is written
// under beside the file it is to replace; empty when the folder takes no file.
std::string BesideTempName() {
    char name[MAX_PATH + 1] = {};
    if (GetTempFileNameA(WorkFolder.c_str(), "KTR", 0, name) == 0 || !vcl::FileExists(name)) return std::string();
    return name;
}

// The wave name beside a temp file: its extension made "wav".
std::string WaveBeside(const std::string& temp) {
    std::string ext = vcl::ExtractFileExt(temp);
    if (ext.empty()) return temp + ".wav";
    return temp.substr(0, temp.size() - 3) + "wav";
}

}  // namespace

std::string BurnTarget(const std::string& caption) {
    std::string f = WorkFolder + caption;
    return HasWavExtension(f) ? f : f + ".wav";
}

TRippingProgressFrm::TRippingProgressFrm(vcl::TComponent* owner) : vcl::TForm(owner, "TRippingProgressFrm") {
    Name = "RippingProgressFrm";
    SetBorderStyle(vcl::bsDialog);
    SetBorderIcons(0);
    Position = vcl::poScreenCenter;
    SetClientSize(360, 90);
    RippingProgressBar = new vcl::TProgressBar(this);
    RippingProgressBar->SetParent(this);
    RippingProgressBar->SetRange(0, 100);
    RippingProgressBar->SetSmooth(true);
    RippingProgressBar->SetBounds(12, 14, 336, 18);
    CancelButton = new vcl::TButton(this);
    CancelButton->Name = "CancelButton";
    CancelButton->SetParent(this);
    CancelButton->SetCaption("&Cancel");
    CancelButton->SetBounds(142, 50, 75, 25);
    CancelButton->TabStop = true;
    CancelButton->OnClick = [this](vcl::TObject*) { CancelButtonClick(); };
    RippingTimer32 = new vcl::TTimer(this);
    RippingTimer32->SetEnabled(false);
    RippingTimer32->SetInterval(500);
    RippingTimer32->OnTimer = [this](vcl::TObject*) { RippingTimer32Timer(); };
    OnShow = [this](vcl::TObject*) { RippingProgressBar->SetBarColor(vcl::TColor(0x008000)); };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction&) {
        RippingTimer32->SetEnabled(false);
        RippingProgressBar->SetPosition(0);
        if (RipStatus == kRipRunning) RipStatus = kRipCancelled;
        if (RipStatus == kRipLibraryDone) RipStatus = kRipOk;
        if (RippingLibrary.ASPIStopRipping) RippingLibrary.ASPIStopRipping();
    };
}

void TRippingProgressFrm::RippingTimer32Timer() {
    RippingProgressBar->SetPosition(RippingLibrary.ASPIGetRippingProgress ? RippingLibrary.ASPIGetRippingProgress() : 0);
    CancelButton->SetEnabled(true);
    RipStatus = RippingLibrary.ASPIGetCDRippingStatus ? RippingLibrary.ASPIGetCDRippingStatus() : kRipUnreadable;
    if (RipStatus == 0 || RipStatus == kRipRunning) {
        RipStatus = kRipRunning;
        return;
    }
    RippingTimer32->SetEnabled(false);
    RippingProgressBar->SetPosition(0);
    if (RipStatus == kRipLibraryDone) RipStatus = kRipOk;
    Close();
}

void TRippingProgressFrm::CancelButtonClick() {
    RippingTimer32->SetEnabled(false);
    RippingProgressBar->SetPosition(0);
    if (RippingLibrary.ASPIStopRipping) RippingLibrary.ASPIStopRipping();
    RipStatus = kRipCancelled;
    Close();
}

std::optional<int32_t> TCDRipForm::RipTrackDigitally(int drive, int index, int row, const std::string& path,
                                                     const std::string& caption) {
    std::unique_ptr<TRippingProgressFrm> form;
    try {
        form.reset(new TRippingProgressFrm(this));
    } catch (const std::exception&) {
        ShowResourceMessage(TStringId(158), MB_ICONERROR);
        // Not the status of an earlier track: nothing was ripped.
        return std::nullopt;
    }
    RipStatus = kRipRunning;
    form->RippingTimer32->SetEnabled(true);
    form->SetCaption("Arvane Audio CD Ripping (" + caption + ")");
    int32_t code = RipCall(RippingLibrary.ASPISaveTrackToFile, drive, index + 1, path.c_str());
    if (code != 0) {
        form->RippingTimer32->SetEnabled(false);
        char hex[16];
        snprintf(hex, sizeof hex, "%08X", unsigned(code));
        std::string text = vcl::Format(LoadResourceString(TStringId(196)), code) + "\rError Code: " + hex;
        vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_OK);
        return std::nullopt;
    }
    if (RipStatus == kRipRunning) {
        progress_ = form.get();
        form->ShowModal();
        progress_ = nullptr;
    }
    form->RippingTimer32->SetEnabled(false);
    form->RippingProgressBar->SetPosition(0);
    return RipStatus;
}

bool TCDRipForm::TakenByAnotherRow(int row, const std::string& file, bool laterRows) {
    const int rows = laterRows ? TrackListView->Items().Count() : std::min(row, TrackListView->Items().Count());
    for (int r = 0; r < rows; ++r) {
        vcl::TListItem* other = TrackListView->Items()[r];
        if (r != row && other->Checked() && vcl::SameText(BurnTarget(CleanTrackCaption(other->Caption())), file))
            return true;
    }
    return false;
}

bool TCDRipForm::PrepareTrackFileName(int row) {
    if (row < 0 || row >= TrackListView->Items().Count()) return false;
    vcl::TListItem* item = TrackListView->Items()[row];
    if (!item->Checked()) return true;
    item->SetCaption(CleanTrackCaption(item->Caption()));
    if (!FRipToWorkFolder) return true;
    // Rows that clean to one file name (two tracks a lookup named alike, "Intro/Outro" and "IntroOutro",
    // names that differ in case only) would write one file twice: the first keeps the name, a later one
    // is numbered with a name that no other row and no file in the folder has, so the user is not asked
    // about overwriting a name they never gave.
    if (TakenByAnotherRow(row, BurnTarget(item->Caption()), false)) {
        std::string numbered;
        for (int n = 2; n <= kLastNumber && numbered.empty(); ++n) {
            const std::string candidate = NumberedCaption(item->Caption(), n);
            const std::string f = BurnTarget(candidate);
            if (!TakenByAnotherRow(row, f, true) && !vcl::FileExists(f)) numbered = candidate;
        }
        if (numbered.empty()) return false;
        item->SetCaption(numbered);
    }
    const std::string f = BurnTarget(item->Caption());
    if (vcl::FileExists(f)) {
        std::string text = vcl::Format(LoadResourceString(TStringId(199)), std::to_string(row + 1));
        if (vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_YESNO | MB_ICONWARNING) != IDYES) return false;
        // The old file stays until its track is ripped whole: the track is written beside it, under a
        // name made now, and takes the file's name only then.
        if (jobTemps_.size() <= size_t(row)) jobTemps_.resize(size_t(row) + 1);
        std::string& beside = jobTemps_[size_t(row)];
        DeleteIfThere(beside);
        beside = CanBeReplaced(f) ? BesideTempName() : std::string();
        return !beside.empty();
    }
    HMMIO h = mmioOpenA(const_cast<char*>(f.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!h) return false;
    mmioClose(h, 0);
    DeleteFileA(f.c_str());
    return true;
}

void TCDRipForm::ShowRipMessage(bool toEdit, int id, const std::vector<vcl::FormatArg>& args) {
    if (toEdit) {
        ShowResourceMessage(TStringId(id), args, MB_ICONERROR);
    } else {
        std::string text = LoadResourceString(TStringId(id));
        if (!args.empty()) text = vcl::FormatArgs(text, args);
        vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_OK);
    }
}

void TCDRipForm::RipToEditButtonClick() { RipSelectedTracks(true); }
void TCDRipForm::RipToBurnButtonClick() { RipSelectedTracks(false); }

void TCDRipForm::RipSelectedTracks(bool toEdit) {
    StopButtonClick();
    FRipToWorkFolder = !toEdit;
    RipToEditMode = toEdit;
    if (RipBusy) return;
    // Held for the whole job: a device change between two tracks must not clear the list the loop walks.
    RipBusy = true;
    // Temp files made for tracks the job did not reach go with it.
    jobTemps_.assign(size_t(TrackListView->Items().Count()), std::string());
    struct EndJob {
        std::vector<std::string>& temps;
        ~EndJob() {
            RipBusy = false;
            for (const std::string& t : temps) DeleteIfThere(t);
            temps.clear();
        }
    } endJob{jobTemps_};
    AnalogRip.NewRipJob = true;
    AnalogRip.ContinueRipping = true;
    if (toEdit) RippedFiles.clear();
    if (UseRippingLibrary ? !RippingLibraryReady : !CDEngineReady) return;
    if (!toEdit && !CheckBurnEngine()) return;
    if (TrackListView->Items().Count() == 0) {
        ShowRipMessage(true, 200);
        return;
    }
    if (CheckedRowCount() == 0) {
        int row = TrackListView->ItemIndex();
        TrackListView->Items()[row < 0 ? 0 : row]->SetChecked(true);
    }
    for (int row = 0; row < TrackListView->Items().Count(); ++row) {
        if (!PrepareTrackFileName(row)) {
            TrackListView->Items()[row]->SetFocused(true);
            TrackListView->Items()[row]->MakeVisible();
            return;
        }
    }
    if (!HasRoomInWorkFolder(CheckedTracksSeconds())) {
        ShowRipMessage(toEdit, 201);
        return;
    }
    // Every track's temp file is made before the first track is ripped: a folder that gives no temp
    // file refuses the job while nothing is ripped yet, and no track is written under an empty name.
    if (toEdit) {
        for (int row = 0; row < TrackListView->Items().Count(); ++row) {
            if (!TrackListView->Items()[row]->Checked()) continue;
            std::string& temp = jobTemps_[size_t(row)];
            temp = RipEditorLink.GetTempWaveFileName ? RipEditorLink.GetTempWaveFileName() : std::string();
            if (temp.empty()) {
                ShowRipMessage(true, kMsgNoTempFile);
                return;
            }
        }
    }

    const int drive = DriveListComboBox->ItemIndex();
    TCDDBinfo* info = SelectedDiscInfo();
    bool handled = false, completed = true;
    for (int row = 0; row < TrackListView->Items().Count(); ++row) {
        // The analog window ends the job when a track was left without going on (a clipped track whose
        // prompts were closed).
        if (!AnalogRip.ContinueRipping) {
            completed = false;
            break;
        }
        vcl::TListItem* item = TrackListView->Items()[row];
        if (!item->Checked()) continue;
        NotFirstTrack = handled;
        handled = true;
        const std::string caption = item->Caption();
        // The engine writes the target: in a rip to edit the wave beside the row's temp file; in a rip to
        // burn the track's file, or a name beside it when the track is to replace an existing file.
        std::string temp = size_t(row) < jobTemps_.size() ? std::exchange(jobTemps_[size_t(row)], std::string())
                                                           : std::string();
        std::string target, file;
        if (toEdit) {
            target = WaveBeside(temp);
        } else {
            file = BurnTarget(caption);
            target = temp.empty() ? file : WaveBeside(temp);
        }
        const int32_t index = TrackIndexOfRow(row);
        // Empty when the rip never started (its message was shown); otherwise the engine's own result.
        std::optional<int32_t> result;
        const bool dovrik = !AnalogMethod && !UseRippingLibrary;
        try {
            if (AnalogMethod) {
                const int32_t seconds = size_t(row) < TrackList.size() ? TrackList[size_t(row)]->Seconds : 0;
                if (AnalogRippingProgressFrm)
                    result = AnalogRippingProgressFrm->RipTrackAnalog(drive, index, row, target, CurrentRecordSource,
                                                                      seconds, caption, NotFirstTrack, 1);
            } else if (UseRippingLibrary) {
                Sleep(100);
                result = RipTrackDigitally(drive, index, row, target, caption);
            } else {
                result = DovrikCall(DovrikLibrary.SaveTrackToFile, uint32_t(drive), uint32_t(index), target.c_str());
            }
        } catch (const std::exception&) {
            ShowRipMessage(toEdit, UseRippingLibrary || AnalogMethod ? 204 : 211);
            DeleteIfThere(target);
            if (temp != target) DeleteIfThere(temp);
            completed = false;
            break;
        }
        if (result == kRipOk && info && row + 1 < kDiscSlots && info->Tags[row + 1] && RipEditorLink.WriteId3ChunkToWave)
            RipEditorLink.WriteId3ChunkToWave(target, info->Tags[row + 1].get(), kTagBlockBytes);
        if (!toEdit) Sleep(200);

        if (result == kRipOk) {
            if (toEdit) {
                // The document opens the temp file's own name; the empty file made for the name goes.
                if (temp != target) {
                    DeleteIfThere(temp);
                    if (MoveFileA(target.c_str(), temp.c_str())) target = temp;
                }
                RippedFiles.push_back({target, row});
            } else {
                // A track written beside an existing file replaces it only now, whole and tagged.
                if (target != file) {
                    if (!MoveFileExA(target.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                        const int32_t error = int32_t(GetLastError());
                        DeleteIfThere(target);
                        DeleteIfThere(temp);
                        ShowRipMessage(true, 196, {error});
                        completed = false;
                        break;
                    }
                    DeleteIfThere(temp);
                    target = file;
                }
                AddFileToBurnList(target, true);
                if (size_t(row) < TrackList.size()) {
                    TrackList[size_t(row)]->State = 1;
                    TrackList[size_t(row)]->Path = target;
                }
            }
            continue;
        }
        // Nothing of a track that was not ripped stays behind, unless the editor took the recording.
        if (AnalogMethod && !AnalogRip.HandedToEditor.empty() && vcl::SameText(AnalogRip.HandedToEditor, target)) {
            // The document deletes its working copy when it closes; the burn window's clean-up of the
            // rows' files must not.
            if (size_t(row) < TrackList.size() && vcl::SameText(TrackList[size_t(row)]->Path, target))
                TrackList[size_t(row)]->Path.clear();
            // The empty file that only held the recording's name goes.
            if (temp != target) DeleteIfThere(temp);
            completed = false;
            break;
        }
        DeleteIfThere(target);
        if (temp != target) DeleteIfThere(temp);
        // Dovrik's results are its own codes, 0 or negative: any other than 0 is a failure to report.
        if (result && !dovrik && *result == kRipUnreadable) {
            ShowRipMessage(true, 195);
            continue;
        }
        completed = false;
        if (result && (dovrik || (*result != kRipCancelled && *result != kRipRunning)))
            ShowRipMessage(true, 196, {*result});
        break;
    }

    if (toEdit) {
        // A job that ended part-way, even by an engine call that threw or a track the analog window
        // abandoned, still opens the tracks ripped before it: they are whole, and unopened they would
        // stay behind as temp files that no window shows.
        if (!RippedFiles.empty()) {
            if (vcl::TCustomForm* main = RipEditorLink.MainWindow ? RipEditorLink.MainWindow() : nullptr) {
                Hide();
                main->Show();
            }
            std::vector<TFILELISTS> files;
            files.swap(RippedFiles);
            for (const TFILELISTS& f : files) {
                std::string title = f.Row < TrackListView->Items().Count() ? TrackListView->Items()[f.Row]->Caption()
                                                                            : std::string();
                if (RipEditorLink.OpenWaveAsNewDocument) RipEditorLink.OpenWaveAsNewDocument(f.FileName, title);
            }
        }
        return;
    }
    if (completed && AnalogRip.ContinueRipping) {
        FSelectedDrive = drive;
        Hide();
        if (CDBurnForm) CDBurnForm->Show();
    }
}
