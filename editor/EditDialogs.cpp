// The Wave Mute, Insert Silence and Trim Silence dialogs, and the loading message window.
#include "editor/EditDialogs.h"

#include <windows.h>

#include "controls/ButtonPictures.h"
#include "editor/DialogParts.h"
#include "editor/Main.h"
#include "editor/Preferences.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "vcl/ComCtrls.h"
#include "vcl/Registry.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

// Builds the edit dialogs in code and shows a small window while a file loads. The Edit menu
// handlers create a dialog, run it through ShowEditDialog and read its result field only when it
// ends with mrOk. Insert Silence and Trim Silence load their field from the registry when
// constructed and write it back on Ok; Wave Mute starts from both channels each time. The loading
// window is separate: a single pointer tracks it between ShowLoadingMessage and
// HideLoadingMessage.
std::string EditDialogsSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
// Callers run dialogs through this variable and not through ShowModal directly, so another
// function can be assigned to supply the modal result. It must not be left empty, as calling an
// empty std::function throws.
std::function<vcl::TModalResult(vcl::TForm& dialog)> ShowEditDialog = [](vcl::TForm& dialog) {
    return dialog.ShowModal();
};

namespace {

constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryKey{185};
// A limit in seconds only. The insert command counts milliseconds in 32 bits, so its menu handler
// separately refuses anything above 4294967.295 seconds.
constexpr double kMaxSilenceSeconds = 4294967295.0;

// Reads an 8-byte double; the default when it cannot be read. Failures of the registry itself are shown.
double ReadSetting(const char* name, double fallback) {
    try {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        // The second argument lets the key be created when it is missing, so a first run does not
        // end in the error message.
        if (!registry.OpenKey(EditDialogsSettingsKey, true)) {
            ShowResourceMessage(kMsgRegistryKey, kErrorBox);
            return fallback;
        }
        // The inner try separates a value that is missing or unreadable, which quietly gives the
        // default, from a failure of the registry object, which is shown.
        try {
            return registry.ReadFloat(name);
        } catch (const std::exception&) {
            return fallback;
        }
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgRegistryObject, kErrorBox);
        return fallback;
    }
}

// A value that cannot be written is dropped without a message. The caller has already stored it in
// its own field, so the current edit still uses it and only the next start value is affected.
void WriteSetting(const char* name, double value) {
    try {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (!registry.OpenKey(EditDialogsSettingsKey, true)) {
            ShowResourceMessage(kMsgRegistryKey, kErrorBox);
            return;
        }
        try {
            registry.WriteFloat(name, value);
        } catch (const std::exception&) {
        }
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgRegistryObject, kErrorBox);
    }
}

vcl::TButton* Button(vcl::TForm* form, const char* name, const char* caption, int left, int top) {
    auto* b = PlaceControl<vcl::TButton>(form, form, name, caption, left, top, 75, 25);
    b->TabStop = true;
    return b;
}

// Hands the three buttons back through the reference parameters and connects only Help. Each
// constructor must assign the Ok and Cancel handlers afterwards. The buttons are 75 wide and
// placed 84 apart, which leaves a gap of 9.
void Buttons(vcl::TForm* form, vcl::TButton*& ok, vcl::TButton*& cancel, vcl::TButton*& help, int top,
             DWORD topic) {
    ok = Button(form, "OkButton", "Ok", 16, top);
    ok->SetDefault(true);
    cancel = Button(form, "CancelButton", "Cancel", 100, top);
    cancel->Cancel = true;
    help = Button(form, "HelpButton", "&Help", 184, top);
    // Captures by value, because the click comes long after this function has returned.
    help->OnClick = [form, topic](vcl::TObject*) { OpenHelpTopic(form->Handle(), topic); };
}

}  // namespace

// --- Wave Mute ---

TMuteForm::TMuteForm(vcl::TComponent* owner) : vcl::TForm(owner, "TMuteForm") {
    Name = "MuteForm";
    SetCaption("Wave Mute");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(276, 150);
    StereoGroupBox = PlaceControl<vcl::TGroupBox>(this, this, "StereoGroupBox", "[ Stereo Options ]", 8, 8, 260, 96);
    BothChannelsRadioButton = PlaceControl<vcl::TRadioButton>(this, StereoGroupBox, "BothChannelsRadioButton",
                                                       "Apply to &Both Channels", 12, 20, 230, 20);
    LeftChannelRadioButton = PlaceControl<vcl::TRadioButton>(this, StereoGroupBox, "LeftChannelRadioButton",
                                                      "Apply to &Left Channel Only", 12, 44, 230, 20);
    RightChannelRadioButton = PlaceControl<vcl::TRadioButton>(this, StereoGroupBox, "RightChannelRadioButton",
                                                       "Apply to &Right Channel Only", 12, 68, 230, 20);
    // Has to agree with the FChannelMode of 3 set at the end, since CancelButtonClick derives the
    // checked button from that field.
    BothChannelsRadioButton->SetChecked(true);
    Buttons(this, OkButton, CancelButton, HelpButton, 114, 31);
    OkButton->OnClick = [this](vcl::TObject*) { OkButtonClick(); };
    CancelButton->OnClick = [this](vcl::TObject*) { CancelButtonClick(); };
    // The mono test waits until the dialog is shown, because the caller sets FMonoDocument after
    // the constructor has run.
    OnShow = [this](vcl::TObject*) { FormShow(); };
    FChannelMode = 3;
}

void TMuteForm::FormShow() {
    // Disabling the buttons does not change which one is checked, so Ok in a fresh dialog for a
    // mono wave still yields mode 3.
    const bool choice = FMonoDocument != 1;
    BothChannelsRadioButton->SetEnabled(choice);
    LeftChannelRadioButton->SetEnabled(choice);
    RightChannelRadioButton->SetEnabled(choice);
}

void TMuteForm::OkButtonClick() {
    // The modes 1, 2 and 3 go unchanged to the engine's mute call as its channel value, so they
    // cannot be renumbered here alone.
    if (LeftChannelRadioButton->Checked()) FChannelMode = 1;
    else if (RightChannelRadioButton->Checked()) FChannelMode = 2;
    else FChannelMode = 3;
    SetModalResult(vcl::mrOk);
}

// Maps the stored mode back to its radio button, which discards a choice that was clicked but not
// confirmed.
void TMuteForm::CancelButtonClick() {
    (FChannelMode == 1   ? LeftChannelRadioButton
     : FChannelMode == 2 ? RightChannelRadioButton
                         : BothChannelsRadioButton)
        ->SetChecked(true);
    SetModalResult(vcl::mrCancel);
}

// --- Insert Silence ---

TInsertSilenceForm::TInsertSilenceForm(vcl::TComponent* owner) : vcl::TForm(owner, "TInsertSilenceForm") {
    Name = "InsertSilenceForm";
    SetCaption("Insert Silence");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(276, 110);
    SettingsGroupBox = PlaceControl<vcl::TGroupBox>(this, this, "SettingsGroupBox", "[ Settings ]", 8, 8, 260, 56);
    PlaceControl<vcl::TLabel>(this, SettingsGroupBox, "SilenceTimeLabel", "&Silence Time", 12, 24, 80, 16);
    SilenceTimeEdit = PlaceControl<vcl::TEdit>(this, SettingsGroupBox, "SilenceTimeEdit", "", 96, 20, 90, 21);
    SilenceTimeSpin = PlaceControl<vcl::TUpDown>(this, SettingsGroupBox, "SilenceTimeSpin", "", 186, 20, 16, 21);
    PlaceControl<vcl::TLabel>(this, SettingsGroupBox, "SecondsLabel", "seconds", 208, 24, 48, 16);
    // The arrows only report a direction. The number lives in the edit field, and SpinUp and
    // SpinDown compute the next one from its text.
    SilenceTimeSpin->OnClick = [this](vcl::TObject*, vcl::TUDBtnType button) {
        if (button == vcl::btNext) SpinUp();
        else SpinDown();
    };
    Buttons(this, OkButton, CancelButton, HelpButton, 74, 25);
    OkButton->OnClick = [this](vcl::TObject*) { OkButtonClick(); };
    CancelButton->OnClick = [this](vcl::TObject*) { CancelButtonClick(); };
    // Starts from the last confirmed time, or 2 seconds when none can be read. The stored value is
    // not checked here; OkButtonClick tests the range before it is used.
    FSilenceTime = ReadSetting("Insert Silence Time", 2.0);
    SilenceTimeEdit->SetText(vcl::FloatToStr(FSilenceTime));
}

void TInsertSilenceForm::SpinUp() {
    double value = 0;
    // Works from the typed text and not from FSilenceTime, so a number entered by hand is the base
    // of the step. Text that is not a number leaves everything as it is.
    if (!vcl::TryStrToFloat(SilenceTimeEdit->GetText(), value)) return;
    if (value + 1 < kMaxSilenceSeconds) {
        FSilenceTime = value + 1;
        SilenceTimeEdit->SetText(vcl::FloatToStr(FSilenceTime));
    }
}

void TInsertSilenceForm::SpinDown() {
    double value = 0;
    if (!vcl::TryStrToFloat(SilenceTimeEdit->GetText(), value)) return;
    // Refuses a step that would reach 0.001 or less: 1.5 goes down to 0.5, but 1 stays 1.
    if (value - 1 > 0.001) {
        FSilenceTime = value - 1;
        SilenceTimeEdit->SetText(vcl::FloatToStr(FSilenceTime));
    }
}

void TInsertSilenceForm::OkButtonClick() {
    double value = 0;
    // The smallest time is 0.001 seconds, which is one millisecond in the edit command. Writing
    // the test as a negated comparison also rejects a NaN. On bad input the field returns to the
    // last good value and the dialog stays open, because no modal result is set.
    if (!vcl::TryStrToFloat(SilenceTimeEdit->GetText(), value) || !(value >= 0.001) || value > kMaxSilenceSeconds) {
        SilenceTimeEdit->SetText(vcl::FloatToStr(FSilenceTime));
        return;
    }
    FSilenceTime = value;
    WriteSetting("Insert Silence Time", FSilenceTime);
    SetModalResult(vcl::mrOk);
}

// The text returns to FSilenceTime, the value last loaded, stepped or confirmed, and the result
// tells the caller not to use it.
void TInsertSilenceForm::CancelButtonClick() {
    SilenceTimeEdit->SetText(vcl::FloatToStr(FSilenceTime));
    SetModalResult(vcl::mrCancel);
}

// --- Trim Silence ---

TTrimSilenceForm::TTrimSilenceForm(vcl::TComponent* owner) : vcl::TForm(owner, "TTrimSilenceForm") {
    Name = "TrimSilenceForm";
    SetCaption("Trim Silence");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(276, 110);
    SettingsGroupBox = PlaceControl<vcl::TGroupBox>(this, this, "SettingsGroupBox", "[ Settings ]", 8, 8, 260, 56);
    PlaceControl<vcl::TLabel>(this, SettingsGroupBox, "SilencePercentageLabel", "&Silence (% of Maximum)", 12, 24, 140, 16);
    SilencePercentageEdit = PlaceControl<vcl::TEdit>(this, SettingsGroupBox, "SilencePercentageEdit", "", 154, 20, 72, 21);
    SilencePercentageSpin = PlaceControl<vcl::TUpDown>(this, SettingsGroupBox, "SilencePercentageSpin", "", 226, 20, 16, 21);
    SilencePercentageSpin->OnClick = [this](vcl::TObject*, vcl::TUDBtnType button) {
        if (button == vcl::btNext) SpinUp();
        else SpinDown();
    };
    Buttons(this, OkButton, CancelButton, HelpButton, 74, 19);
    OkButton->OnClick = [this](vcl::TObject*) { OkButtonClick(); };
    CancelButton->OnClick = [this](vcl::TObject*) { CancelButtonClick(); };
    // The default is 0.03 percent of maximum, which the menu handler turns into a threshold of 3.
    FSilencePercent = ReadSetting("Trim Silence", 0.03);
    SilencePercentageEdit->SetText(vcl::FloatToStr(FSilencePercent));
}

void TTrimSilenceForm::SpinUp() {
    double value = 0;
    // Stops at 99 so that a step never reaches beyond 100: 98.5 goes to 99.5, and from there no
    // further.
    if (!vcl::TryStrToFloat(SilencePercentageEdit->GetText(), value) || value >= 99) return;
    FSilencePercent = value + 1;
    SilencePercentageEdit->SetText(vcl::FloatToStr(FSilencePercent));
}

void TTrimSilenceForm::SpinDown() {
    double value = 0;
    // A step may end at exactly 0 but not below: 1 goes to 0, while 0.5 stays.
    if (!vcl::TryStrToFloat(SilencePercentageEdit->GetText(), value) || value - 1 < 0) return;
    FSilencePercent = value - 1;
    SilencePercentageEdit->SetText(vcl::FloatToStr(FSilencePercent));
}

void TTrimSilenceForm::OkButtonClick() {
    double value = 0;
    // Unlike Insert Silence, this dialog closes on any text: what does not parse counts as 0. The
    // range is not tested here either; EditTrimSilenceMenuClick clamps the value when it converts
    // it.
    if (vcl::TryStrToFloat(SilencePercentageEdit->GetText(), value)) {
        FSilencePercent = value;
    } else {
        SilencePercentageEdit->SetText("0.0");
        FSilencePercent = 0;
    }
    WriteSetting("Trim Silence", FSilencePercent);
    SetModalResult(vcl::mrOk);
}

void TTrimSilenceForm::CancelButtonClick() {
    SilencePercentageEdit->SetText(vcl::FloatToStr(FSilencePercent));
    SetModalResult(vcl::mrCancel);
}

// --- Loading message ---

namespace {

// A borderless window that stays on top and takes its size from its background picture. It has no
// buttons; HideLoadingMessage closes and deletes it.
class TFileLoadingForm : public vcl::TForm {
public:
    explicit TFileLoadingForm(vcl::TComponent* owner) : vcl::TForm(owner, "TFileLoadingForm") {
        Name = "FileLoadingForm";
        SetBorderStyle(vcl::bsNone);
        SetFormStyle(vcl::fsStayOnTop);
        Position = vcl::poScreenCenter;
        LoadButtonPicture("loadingback", background_);
        // Both tests are needed, as there may be no graphic at all or one without content. Without
        // a picture the window is 320 by 80, which puts the 20 high label at (80 - 20) / 2 = 30
        // from the top.
        const bool pictured = background_.Graphic() && !background_.Empty();
        const int width = pictured ? background_.Width() : 320, height = pictured ? background_.Height() : 80;
        SetClientSize(width, height);
        MessageLabel = PlaceControl<vcl::TLabel>(this, this, "MessageLabel", "Loading, please wait ...", 8,
                                                 (height - 20) / 2, width - 16, 20);
        MessageLabel->SetAlignment(vcl::taCenter);
        MessageLabel->SetTransparent(true);
        MessageLabel->Font()->SetStyle(vcl::fsBold);
        MessageLabel->Font()->SetColor(vcl::clWhite);
    }
    vcl::TLabel* MessageLabel = nullptr;

protected:
    void Paint() override {
        // Repeats the constructor's test because the graphic is dereferenced below. The picture is
        // drawn before the inherited Paint, so whatever that paints ends up on top of it.
        if (background_.Graphic() && !background_.Empty()) {
            Canvas()->SetCopyMode(vcl::cmSrcCopy);
            Canvas()->StretchDraw(ClientRect(), *background_.Graphic());
        }
        vcl::TForm::Paint();
    }

private:
    vcl::TPicture background_;
};

// Null exactly while no loading window exists; the functions below all depend on this.
TFileLoadingForm* loadingForm = nullptr;

}  // namespace

void ShowLoadingMessage(const std::string& text) {
    // Removes an earlier window first. Otherwise its pointer would be overwritten, and that window
    // could no longer be hidden or deleted.
    HideLoadingMessage();
    loadingForm = new TFileLoadingForm(MainForm);
    loadingForm->MessageLabel->SetCaption(text);
    loadingForm->Show();
    // Paints at once. The caller is about to be busy loading, and an ordinary paint message would
    // have to wait until messages are processed again.
    loadingForm->Update();
}

void HideLoadingMessage() {
    if (!loadingForm) return;
    TFileLoadingForm* form = loadingForm;
    // Cleared before Close, so code that runs during the closing and calls this function again
    // returns at the first line and does not delete the form twice.
    loadingForm = nullptr;
    try {
        // An exception from Close is swallowed so that the delete below is still reached.
        form->Close();
    } catch (const std::exception&) {
    }
    delete form;
}

std::string LoadingMessageText() { return loadingForm ? loadingForm->MessageLabel->Caption() : std::string(); }

// The window stays owned by this code: the pointer becomes invalid with the next
// ShowLoadingMessage or HideLoadingMessage, and it is null when nothing is showing.
vcl::TForm* LoadingMessageWindow() { return loadingForm; }
