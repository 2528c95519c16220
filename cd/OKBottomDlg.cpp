// The burn run's dialogs and the message tables of the burning engines.
#include "cd/OKBottomDlg.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cd/CDBurnUnit.h"
#include "cd/RipEngines.h"
#include "outside/frellix/Frellix.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/Registry.h"

// Handles the user's side of a burn: choosing the speed, following the progress, naming a data
// disc and turning engine codes into text. The speed dialog leaves its answers in shared globals
// such as BurnSpeed and BurnSpeedAccepted, and in the registry. The progress dialog polls the
// engine from a timer, and Apply turns each status into captions, bar positions, the state of the
// abort button and, at the end, a modal result. Its flag stopped_ keeps FormClose from stopping an
// engine that has already ended or been stopped.
TOKBottomDlg* OKBottomDlg = nullptr;
uint32_t TBurnProgressDialog::TrackChangePauseMs = 300;

namespace {

constexpr const char* kBurnSettingKey = "\\Software\\Arvane Audio\\Kestrune\\Burn Setting";
constexpr const char* kConfigurationKey = "\\Software\\Arvane Audio\\Kestrune\\Configuration";

// Zero means the global has not been filled yet, so the class is then asked for directly.
int VersionClass() { return WindowsVersionClass ? WindowsVersionClass : GetWindowsVersionClass(); }
// Classes 5 and 7 share one engine. BurnSpeedOfText tests the same two classes for "Default", so
// the two checks must stay in step.
bool XpEngine() {
    int c = VersionClass();
    return c == 5 || c == 7;
}

void WriteSetting(const char* key, const char* name, const std::string& value) {
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // Passing true creates a missing key, so the first write for a new user works.
        if (reg.OpenKey(key, true)) reg.WriteString(name, value);
    } catch (const std::exception&) {
        // registry failures are ignored
    }
}

}  // namespace

int32_t BurnSpeedOfText(const std::string& text, int windowsClass) {
    if (text == "1 X") return 1;
    if (text == "2 X") return 2;
    // "Default" counts only on classes 5 and 7. With class 6 the same text falls through to the
    // maximum speed, as does any unknown text.
    if (text == "Default" && (windowsClass == 5 || windowsClass == 7)) return FRELLIX_SPEED_DEFAULT;
    return FRELLIX_SPEED_MAXIMUM;
}

TOKBottomDlg::TOKBottomDlg(vcl::TComponent* owner) : vcl::TForm(owner, "TOKBottomDlg") {
    Name = "OKBottomDlg";
    SetCaption("Choose CD Writing Speed");
    SetBorderStyle(vcl::bsDialog);
    SetBorderIcons(0);
    Position = vcl::poScreenCenter;
    SetBounds(0, 0, 300, 170);
    burnSpeedDropDownBox = new vcl::TComboBox(this);
    burnSpeedDropDownBox->Name = "burnSpeedDropDownBox";
    burnSpeedDropDownBox->SetParent(this);
    burnSpeedDropDownBox->SetStyle(vcl::csDropDownList);
    burnSpeedDropDownBox->SetBounds(20, 20, 250, 21);
    burnSpeedDropDownBox->TabStop = true;
    burnSpeedDropDownBox->OnChange = [this](vcl::TObject*) { burnSpeedDropDownBoxChange(); };
    preventClipping = new vcl::TCheckBox(this);
    preventClipping->Name = "preventClipping";
    preventClipping->SetParent(this);
    preventClipping->SetBounds(20, 56, 16, 16);
    preventClipping->OnClick = [this](vcl::TObject*) { preventClippingClick(); };
    preventClippingLabel = new vcl::TLabel(this);
    preventClippingLabel->SetParent(this);
    preventClippingLabel->SetCaption("Prevent Truncation");
    preventClippingLabel->SetBounds(40, 56, 200, 16);
    OKBtn = new vcl::TButton(this);
    OKBtn->SetParent(this);
    OKBtn->SetCaption("OK");
    OKBtn->SetBounds(60, 96, 80, 26);
    OKBtn->TabStop = true;
    OKBtn->OnClick = [this](vcl::TObject*) { OKBtnClick(); };
    CancelBtn = new vcl::TButton(this);
    CancelBtn->SetParent(this);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetBounds(160, 96, 80, 26);
    CancelBtn->TabStop = true;
    CancelBtn->Cancel = true;
    // This button answers Escape and is also the default, so Enter cancels as well unless another
    // button has the focus.
    CancelBtn->SetDefault(true);
    CancelBtn->OnClick = [this](vcl::TObject*) { CancelBtnClick(); };
    OnShow = [this](vcl::TObject*) { FormShow(); };
    // Must come after the controls are made, because it fills the speed list.
    FormCreate();
}

std::string TOKBottomDlg::ReadBurnSpeedSetting() {
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(kBurnSettingKey, true) && reg.ValueExists("BURNSPEED")) return reg.ReadString("BURNSPEED");
    } catch (const std::exception&) {
        // read failures are ignored
    }
    // Reached when the key cannot be opened, the value is missing or reading fails, so the caller
    // gets a usable item text in these cases.
    return "Maximum";
}

void TOKBottomDlg::WriteBurnSpeedSetting() {
    int i = burnSpeedDropDownBox->ItemIndex();
    // With nothing selected the index is -1, and the stored speed is left as it was.
    if (i >= 0) WriteSetting(kBurnSettingKey, "BURNSPEED", burnSpeedDropDownBox->Items()[i]);
}

void TOKBottomDlg::FormCreate() {
    const std::string stored = ReadBurnSpeedSetting();
    vcl::TStrings& items = burnSpeedDropDownBox->Items();
    items.Clear();
    for (const char* s : {"1 X", "2 X", "Maximum"}) items.Add(s);
    if (XpEngine()) items.Add("Default");
    // Index 2 is "Maximum", the choice that stays when the stored text is not in the list. A
    // stored "Default" on a class that does not offer it ends here, and BurnSpeedOfText gives the
    // maximum speed for it too, so list and BurnSpeed agree.
    burnSpeedDropDownBox->SetItemIndex(2);
    int found = items.IndexOf(stored);
    // IndexOf ignores case; the stored text must match exactly.
    if (found >= 0 && items[found] == stored) burnSpeedDropDownBox->SetItemIndex(found);
    BurnSpeed = BurnSpeedOfText(stored, VersionClass());
}

void TOKBottomDlg::burnSpeedDropDownBoxChange() {
    int i = burnSpeedDropDownBox->ItemIndex();
    if (i >= 0) BurnSpeed = BurnSpeedOfText(burnSpeedDropDownBox->Items()[i], VersionClass());
}

void TOKBottomDlg::FormShow() {
    // Acceptance is assumed on each showing, and CancelBtnClick withdraws it. The flag must be set
    // again here because the same form is shown repeatedly.
    BurnSpeedAccepted = true;
    const bool hide = XpEngine() || UseLobbarn;
    preventClipping->SetVisible(!hide);
    preventClippingLabel->SetVisible(!hide);
    SetActiveControl(burnSpeedDropDownBox);
}

void TOKBottomDlg::OKBtnClick() {
    // Derives BurnSpeed from the list once more, so it matches the visible item even if no change
    // event came.
    burnSpeedDropDownBoxChange();
    WriteBurnSpeedSetting();
    SetModalResult(vcl::mrOk);
    Hide();
}

void TOKBottomDlg::CancelBtnClick() {
    BurnSpeedAccepted = false;
    SetModalResult(vcl::mrCancel);
    Hide();
}

void TOKBottomDlg::preventClippingClick() {
    PreventTruncation = preventClipping->Checked();
    // The new setting is applied and stored at once, without waiting for OK; Cancel does not undo
    // it.
    if (CDBurnForm) CDBurnForm->ApplyTruncationPadding();
    WriteSetting(kConfigurationKey, "Prevent Clipping", PreventTruncation ? "1" : "0");
}

// Progress dialog.

TBurnProgressDialog::TBurnProgressDialog(vcl::TComponent* owner) : vcl::TForm(owner, "TBurnProgressDialog") {
    SetCaption("Burn CD");
    SetBorderStyle(vcl::bsSingle);
    SetBorderIcons(0);
    Position = vcl::poScreenCenter;
    SetBounds(0, 0, 320, 140);
    StatusLabel = new vcl::TLabel(this);
    StatusLabel->SetParent(this);
    StatusLabel->SetCaption("CD Burning: ");
    StatusLabel->SetBounds(6, 8, 300, 16);
    TrackProgressBar = new vcl::TProgressBar(this);
    TrackProgressBar->SetParent(this);
    TrackProgressBar->SetRange(0, 100);
    TrackProgressBar->SetSmooth(true);
    TrackProgressBar->SetBounds(6, 30, 300, 26);
    CancelBtn = new vcl::TButton(this);
    CancelBtn->SetParent(this);
    CancelBtn->SetCaption("&Abort");
    CancelBtn->Cancel = true;
    // Abort stays disabled until FormShow, which also starts the polling.
    CancelBtn->SetEnabled(false);
    CancelBtn->SetBounds(116, 66, 80, 26);
    CancelBtn->OnClick = [this](vcl::TObject*) { CancelBtnClick(); };
    BurnTimer = new vcl::TTimer(this);
    BurnTimer->SetEnabled(false);
    BurnTimer->SetInterval(200);
    BurnTimer->OnTimer = [this](vcl::TObject*) { BurnTimerTimer(); };
    OnShow = [this](vcl::TObject*) { FormShow(); };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { FormClose(); };
    // The engine is chosen once here, so polling, aborting and closing all address the same one.
    xpEngine_ = XpEngine();
}

void TBurnProgressDialog::FormShow() {
    // Track numbers from the engine start at 0, so the first track does not count as a change and
    // causes no pause.
    FLastTrack = 0;
    CancelBtn->SetEnabled(true);
    BurnTimer->SetEnabled(true);
    TrackProgressBar->SetBarColor(vcl::TColor(RGB(0, 128, 0)));
}

void TBurnProgressDialog::BurnTimerTimer() {
    TBurnStatusBuffer status;
    // Dovrik fills only 32 bytes. The seven numbers take 28, which leaves it the first 4 bytes of
    // Name; zeroing keeps the rest from holding stack leftovers.
    std::memset(&status, 0, sizeof status);
    try {
        if (xpEngine_) {
            GetCDBurningStatusXP(reinterpret_cast<TBurnStatusXP*>(&status));
        } else {
            DovrikVoidCall(DovrikLibrary.GetCDBurningStatus, static_cast<void*>(&status));
        }
    } catch (const std::exception&) {
        ShowResourceMessage(TStringId(237), MB_ICONERROR);
        BurnTimer->SetEnabled(false);
        CancelBtn->SetEnabled(true);
        // The result only ends the dialog. succeeded_ is not set on this path, so callers must ask
        // Succeeded() and not rely on mrOk.
        SetModalResult(vcl::mrOk);
        return;
    }
    Apply(status);
}

void TBurnProgressDialog::Apply(const TBurnStatusBuffer& s) {
    // A new track empties the caption and bar and pauses briefly, so that the change can be seen.
    // State 9 is left out: its track changes neither reset the bar nor update FLastTrack.
    if (s.CurrentTrack != FLastTrack && s.State != 9) {
        FLastTrack = s.CurrentTrack;
        StatusLabel->SetCaption("");
        TrackProgressBar->SetPosition(0);
        TrackProgressBar->Repaint();
        // Blocks the thread that runs the timer handler, so no other message is handled during the
        // pause.
        Sleep(TrackChangePauseMs);
    }
    // Tracks are counted from 0 but shown from 1: CurrentTrack 0 with TrackCount 12 reads "1 of
    // 12".
    const std::string n = std::to_string(s.CurrentTrack + 1), N = std::to_string(s.TrackCount);
    const bool data = BurnDataDisc == 1;
    // Callers first check that Done is below Total, which also rules out a Total of 0. Done 1 of 3
    // gives 33, and 2 of 3 gives 67.
    auto percent = [&] { return int(std::lround(double(s.Done) * 100.0 / double(s.Total))); };
    auto close = [this](vcl::TModalResult r) { SetModalResult(r); };
    switch (s.State) {
    case 1:
        // stopped_ is left as it is here, so a FormClose that follows still asks the engine to
        // stop.
        BurnTimer->SetEnabled(false);
        CancelBtn->SetEnabled(true);
        close(vcl::mrOk);
        break;
    case 2:
        TrackProgressBar->SetVisible(true);
        StatusLabel->SetCaption("Initializing the CD Recorder...");
        TrackProgressBar->SetPosition(0);
        CancelBtn->SetEnabled(true);
        break;
    case 3:
        CancelBtn->SetEnabled(true);
        StatusLabel->SetCaption(data ? "Recording data block " + n + " of " + N : "Recording Track # " + n + " of " + N);
        // A Total of 0 also lands on 100, since Done is then not below it.
        TrackProgressBar->SetPosition(s.Done < s.Total ? percent() : 100);
        break;
    case 4:
        if (xpEngine_) CancelBtn->SetEnabled(false);
        TrackProgressBar->SetVisible(false);
        StatusLabel->SetCaption(data ? "Completing burn process, Please Wait..." : "Writing Table of Contents, Please Wait...");
        TrackProgressBar->SetPosition(100);
        break;
    case 5:
        BurnTimer->SetEnabled(false);
        // The only place where success is recorded. It happens before the message box, and only
        // error code 0 counts.
        succeeded_ = s.ErrorCode == 0;
        if (xpEngine_) {
            FWriting = false;
            StatusLabel->SetCaption("CD Burning: ");
            TrackProgressBar->SetPosition(0);
            CancelBtn->SetEnabled(false);
            TrackProgressBar->SetVisible(true);
            // Each engine has its own code table: Frellix codes go through
            // FrellixErrorToMessageId, while the other branch uses BurnResultText.
            if (s.ErrorCode != 0) ShowResourceMessage(FrellixErrorToMessageId(s.ErrorCode), MB_ICONERROR);
            else vcl::ShowMessageBox(Handle(), BurnResultText(0), kMessageCaption, MB_OK | MB_ICONINFORMATION);
        } else {
            vcl::ShowMessageBox(Handle(), BurnResultText(s.ErrorCode), kMessageCaption, MB_OK);
            TrackProgressBar->SetVisible(true);
            CancelBtn->SetEnabled(true);
        }
        // Set before the dialog is closed, so that FormClose does not stop an engine that has
        // finished.
        stopped_ = true;
        close(vcl::mrOk);
        break;
    case 6:
        // This state ends the dialog only for Dovrik; with the other engine it is ignored and
        // polling goes on.
        if (xpEngine_) break;
        BurnTimer->SetEnabled(false);
        ShowResourceMessage(TStringId(238), MB_ICONERROR);
        CancelBtn->SetEnabled(true);
        stopped_ = true;
        close(vcl::mrCancel);
        break;
    case 7:
        CancelBtn->SetEnabled(true);
        // Once CurrentTrack has reached TrackCount the old caption stays, as it would otherwise
        // read "13 of 12". The name is measured with a bound because it may fill all 260 bytes
        // without a terminator.
        if (s.CurrentTrack < s.TrackCount)
            StatusLabel->SetCaption("Preparing Track " + std::string(s.Name, strnlen(s.Name, sizeof s.Name)) + " # " + n +
                                    " of " + N + " for Burning...");
        TrackProgressBar->SetPosition(s.Percent);
        break;
    case 8:
        CancelBtn->SetEnabled(true);
        TrackProgressBar->SetPosition(0);
        if (s.CurrentTrack < s.TrackCount) StatusLabel->SetCaption("Setting Information for Track # " + n + " of " + N);
        break;
    case 9:
        // FormClose reads this flag to decide whether to show a message before it stops the
        // engine.
        FWriting = true;
        CancelBtn->SetEnabled(false);
        StatusLabel->SetCaption(data ? "Writing Data blocks to CD.... Please Wait.." : "Writing Tracks to CD.... Please Wait..");
        // On class 7 the bar is held at 1 for the whole first track instead of following Done.
        if (s.Done < s.Total)
            TrackProgressBar->SetPosition(VersionClass() == 7 && s.CurrentTrack == 0 && s.TrackCount > 0 ? 1 : percent());
        else
            TrackProgressBar->SetPosition(100);
        break;
    case 10: {
        CancelBtn->SetEnabled(true);
        const std::string name(s.Name, strnlen(s.Name, sizeof s.Name));
        StatusLabel->SetCaption(data ? "Preparing Image of File " + n + "/" + N + " : " + name
                                     : "Preparing Image of Track # " + n + " of " + N + " : " + name);
        // With Done at 0 and a larger Total neither branch applies, and the bar keeps its
        // position.
        if (s.Done >= s.Total) TrackProgressBar->SetPosition(100);
        else if (s.Done > 0) TrackProgressBar->SetPosition(percent());
        break;
    }
    case 11:
        CancelBtn->SetEnabled(true);
        if (s.CurrentTrack < s.TrackCount) StatusLabel->SetCaption("Changing Format of Track # " + n + " of " + N);
        // In this state Done is used directly as the position on the 0 to 100 bar, not divided by
        // Total.
        TrackProgressBar->SetPosition(int(s.Done));
        break;
    case 12:
        StatusLabel->SetCaption("Initializing the CD Recorder...");
        TrackProgressBar->SetPosition(0);
        break;
    case 14:
        TrackProgressBar->SetPosition(0);
        StatusLabel->SetCaption(data ? "Preparing to Write Data.... Please Wait.." : "Preparing to Write Tracks.... Please Wait..");
        break;
    // Other states, 13 among them, change nothing beyond the track-change step above.
    default: break;
    }
}

void TBurnProgressDialog::CancelBtnClick() {
    if (AskResourceMessage(Handle(), TStringId(239), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // The engines abort differently. This one is stopped at once and the dialog ends, while Dovrik
    // is only asked to stop and the dialog stays open, polling until a status ends it.
    if (xpEngine_) {
        ShowResourceMessage(TStringId(240), MB_OK);
        BurnTimer->SetEnabled(false);
        StopCDBurningXP();
        // Tells FormClose that the stop has been made, so it is not repeated.
        stopped_ = true;
        TrackProgressBar->SetPosition(0);
        CancelBtn->SetEnabled(false);
        SetModalResult(vcl::mrCancel);
        return;
    }
    try {
        DovrikVoidCall(DovrikLibrary.StopCDBurning);
    } catch (const std::exception&) {
        BurnTimer->SetEnabled(false);
        ShowResourceMessage(TStringId(237), MB_ICONERROR);
        CancelBtn->SetEnabled(true);
        SetModalResult(vcl::mrOk);
        return;
    }
    // The timer is still running, so a later status may enable the button again through Apply.
    CancelBtn->SetEnabled(false);
}

void TBurnProgressDialog::FormClose() {
    // A dialog closed after the engine reported its end has nothing left to stop.
    if (stopped_) {
        BurnTimer->SetEnabled(false);
        return;
    }
    if (xpEngine_) {
        if (FWriting) ShowResourceMessage(TStringId(240), MB_OK);
        BurnTimer->SetEnabled(false);
        StopCDBurningXP();
        TrackProgressBar->SetPosition(0);
        CancelBtn->SetEnabled(false);
        SetModalResult(vcl::mrCancel);
    } else {
        try {
            DovrikVoidCall(DovrikLibrary.StopCDBurning);
        } catch (const std::exception&) {
            // the engine is gone already
        }
    }
    // A second FormClose then only switches the timer off.
    stopped_ = true;
}

// Volume label dialog.

TEnterVolumeLabelForm::TEnterVolumeLabelForm(vcl::TComponent* owner) : vcl::TForm(owner, "TEnterVolumeLabelForm") {
    SetCaption("Burn");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetBounds(0, 0, 300, 150);
    auto* text = new vcl::TLabel(this);
    text->SetParent(this);
    text->SetCaption("Please enter a volume label ");
    text->SetBounds(10, 10, 270, 16);
    auto* label = new vcl::TLabel(this);
    label->SetParent(this);
    label->SetCaption("Volume Label :");
    label->Font()->SetStyle(vcl::fsBold);
    label->SetBounds(10, 40, 100, 16);
    volLabelEdit = new vcl::TEdit(this);
    volLabelEdit->SetParent(this);
    volLabelEdit->SetMaxLength(33);
    volLabelEdit->SetText("My CD");
    volLabelEdit->SetBounds(112, 36, 160, 21);
    volLabelEdit->TabStop = true;
    volLabelEdit->OnKeyUp = [this](vcl::TObject*, WORD& key, vcl::TShiftState) {
        // Enter in the edit field works like the OK button.
        if (key == VK_RETURN) OKButtonClick();
    };
    OKButton = new vcl::TButton(this);
    OKButton->SetParent(this);
    OKButton->SetCaption("OK");
    OKButton->SetBounds(110, 76, 80, 26);
    OKButton->TabStop = true;
    OKButton->OnClick = [this](vcl::TObject*) { OKButtonClick(); };
    OnShow = [this](vcl::TObject*) { SetActiveControl(volLabelEdit); };
}

void TEnterVolumeLabelForm::OKButtonClick() {
    const std::string text = volLabelEdit->GetText();
    // An empty field falls back to "My CD", so BurnVolumeLabel does not become empty here; spaces
    // are kept as typed.
    BurnVolumeLabel = text.empty() ? "My CD" : text;
    SetModalResult(vcl::mrOk);
}

// Code tables.

TStringId DovrikErrorToMessageId(int32_t code) {
    // The two ranges join without a gap: -1 to -18 give 243 to 260, and 40 to 61 give 261 to 282.
    // Everything else, 0 included, gives the general message 283.
    if (code >= -18 && code <= -1) return TStringId(242 - code);
    if (code >= 40 && code <= 61) return TStringId(code + 221);
    return TStringId(283);
}

TStringId FrellixErrorToMessageId(int32_t code) {
    // The special codes must be tested before the ranges. Code -7 shares message 300 with -12, and
    // -25 has a message outside the block; the ranges then shift the rest, so -1 gives 289, -24
    // gives 312, -26 gives 313 and -31 gives 529.
    if (code == 0) return TStringId(287);
    if (code == -7 || code == -12) return TStringId(300);
    if (code == -25) return TStringId(104);
    if (code >= -6 && code <= -1) return TStringId(288 - code);
    if (code >= -24 && code <= -8) return TStringId(288 - code);
    if (code >= -30 && code <= -26) return TStringId(287 - code);
    if (code >= -34 && code <= -31) return TStringId(498 - code);
    return TStringId(318);
}

std::string BurnResultText(int32_t code) {
    switch (code) {
    case 0: return LoadResourceString(TStringId(287));
    case -1: return LoadResourceString(TStringId(243));
    case -2: return LoadResourceString(TStringId(284));
    case -3: return LoadResourceString(TStringId(285));
    default: {
        char hex[16];
        // Negative codes appear in two's complement with eight digits, so -5 is shown as FFFFFFFB.
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
        return LoadResourceString(TStringId(286)) + "\\nError code: " + hex;
    }
    }
}
