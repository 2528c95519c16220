// The record-source window and the list of record sources.
#include "cd/SelectRecSource.h"

#include "cd/CDRipunit.h"
#include "cd/HalvexLink.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Registry.h"

TselectRecSourceFrm* selectRecSourceFrm = nullptr;
std::vector<std::string> RecordSourceNames;

bool SelectHalvexDevices() {
    if (!Halvex.Bound()) return false;
    const int outputs = Halvex.KWGetNumberOfOutputDevices();
    // The result of this loop does not reach the caller: only an accepted input device makes the
    // function return true.
    for (int i = 0; i < outputs; ++i)
        if (Halvex.KWSelectOutputDevice(i) == HALVEX_OK) break;
    const int inputs = Halvex.KWGetNumberOfInputDevices();
    // Indexes are tried upwards from 0: if 0 and 1 are refused and 2 is accepted, 2 stays selected
    // and the search ends.
    for (int i = 0; i < inputs; ++i)
        if (Halvex.KWSelectInputDevice(i) == HALVEX_OK) return true;
    return false;
}

// A WindowsVersionClass of 0 counts as not set yet, and the class is then asked for directly.
bool RecordSourcesAreDevices() { return (WindowsVersionClass ? WindowsVersionClass : GetWindowsVersionClass()) == 7; }

uint16_t SelectRecordDevice(int index, bool asSource) {
    // The Halvex step below runs whatever this code is, and a refusal by Halvex does not change
    // what is returned.
    const uint16_t code =
        PlayerEngine.SelectInputDevice ? PlayerEngine.SelectInputDevice(index) : uint16_t(CORVASH_BAD_INPUT_INDEX);
    // Halvex works on the same device; chosen as the record source, its first line (the device's own
    // input) is selected as well, which gives the record volume.
    if (Halvex.Bound() && Halvex.KWSelectInputDevice(index) == HALVEX_OK && asSource) Halvex.KWSelectInputSource(0);
    return code;
}

// The name is written only on success, so on false the caller's string keeps its earlier content.
bool ReadRecordSourceName(int index, std::string& name) {
    if (index < 0) return false;
    if (RecordSourcesAreDevices()) {
        char text[CORVASH_DESCRIPTION_SIZE] = {};
        if (!PlayerEngine.GetInputDeviceDescription || PlayerEngine.GetInputDeviceDescription(index, text) != 0)
            return false;
        // Ends the text inside the buffer even if the description fills it to the last byte.
        text[CORVASH_DESCRIPTION_SIZE - 1] = '\0';
        name = text;
        return true;
    }
    if (!Halvex.Bound()) return false;
    // One zeroed byte beyond HALVEX_NAME_SIZE keeps a name of the full size terminated.
    char text[HALVEX_NAME_SIZE + 1] = {};
    if (Halvex.KWGetInputSourceDescription(index, text) != HALVEX_OK) return false;
    name = text;
    return true;
}

TselectRecSourceFrm::TselectRecSourceFrm(vcl::TComponent* owner) : vcl::TForm(owner, "TselectRecSourceFrm") {
    Name = "selectRecSourceFrm";
    SetCaption("Arvane Audio Kestrune");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(380, 130);
    Label1 = new vcl::TLabel(this);
    Label1->SetParent(this);
    Label1->SetWordWrap(true);
    Label1->SetCaption(
        "Could not determine which record source is connected to your CD ROM drive. Please choose the correct "
        "source from the following list of sources");
    Label1->SetBounds(12, 10, 356, 48);
    recSourceComboBox = new vcl::TComboBox(this);
    recSourceComboBox->Name = "recSourceComboBox";
    recSourceComboBox->SetParent(this);
    recSourceComboBox->SetStyle(vcl::csDropDownList);
    recSourceComboBox->SetBounds(12, 62, 356, 21);
    recSourceComboBox->TabStop = true;
    recSourceComboBox->OnChange = [this](vcl::TObject*) { RecSourceComboBoxChange(); };
    CloseButton = new vcl::TButton(this);
    CloseButton->Name = "CloseButton";
    CloseButton->SetParent(this);
    CloseButton->SetCaption("Close");
    CloseButton->SetBounds(152, 96, 75, 25);
    CloseButton->TabStop = true;
    CloseButton->OnClick = [this](vcl::TObject*) { Close(); };
    OnCreate = [this](vcl::TObject*) { FormCreate(); };
}

// Halvex's devices are selected on every system: the record volume, the mute of the CD line and the
// source selection all go through them.
void TselectRecSourceFrm::FormCreate() {
    // Both lists start empty, so running this again does not add the names twice.
    RecordSourceNames.clear();
    recSourceComboBox->Items().Clear();
    SelectHalvexDevices();
    std::string name;
    if (RecordSourcesAreDevices()) {
        const int count = PlayerEngine.GetNumberOfInputDevices ? PlayerEngine.GetNumberOfInputDevices() : 0;
        // An unreadable device still gets an entry, because a position in the list is used as the
        // device index. If device 1 of three cannot be read, "Unknown Device" holds place 1 and
        // device 2 stays at 2; skipping it would make a choice select the wrong device.
        for (int i = 0; i < count; ++i)
            RecordSourceNames.push_back(ReadRecordSourceName(i, name) ? name : "Unknown Device");
        // Passing false selects the configured device without touching its Halvex input line; that
        // happens when the user picks a source.
        const uint16_t code = SelectRecordDevice(Settings().RecordingDeviceIndex(), false);
        if (code != 0) {
            ShowResourceMessage(CorvashErrorToStringId(TEngineCode(code)), MB_ICONERROR);
            return;
        }
    } else {
        // No count is asked for here: the first index that cannot be read ends the list. With
        // sources 0 to 2 readable, index 3 stops the loop; with Halvex unbound it stops at 0 and
        // the list is empty.
        for (int i = 0; ReadRecordSourceName(i, name); ++i) RecordSourceNames.push_back(name);
    }
    for (const std::string& n : RecordSourceNames) recSourceComboBox->Items().Add(n);
    if (!RecordSourceNames.empty()) recSourceComboBox->SetItemIndex(0);
}

void TselectRecSourceFrm::RecSourceComboBoxChange() {
    const int n = recSourceComboBox->ItemIndex();
    // The index is -1 when nothing is selected, and it must not reach the engines or the registry.
    if (n < 0) return;
    if (RecordSourcesAreDevices()) SelectRecordDevice(n, true);
    else if (Halvex.KWSelectInputSource) Halvex.KWSelectInputSource(n);
    // RipSelectedTracks passes this index on to the analog rip as its record source.
    CurrentRecordSource = n;
    if (CDRipForm) {
        CDRipForm->ShowRecordVolume();
        // Keeps the rip window's own list of sources on the same entry as this one.
        CDRipForm->RecSourceComboBox->SetItemIndex(n);
    }
    // Saving comes last and may fail quietly: the source is already in use by then, so a registry
    // error costs only the stored choice. The index is written as text, source 2 as "2".
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey("\\Software\\Arvane Audio\\Kestrune\\Configuration", true))
            reg.WriteString("CD Source", std::to_string(n));
    } catch (const std::exception&) {
    }
}
