// The rip window's part of the analog rip: finding and selecting the record source of the CD drive,
// the record volume on the analog window's slider, and following the mixer when it changes.
#include "cd/AnalogRippingProgress.h"
#include "cd/CDRipunit.h"
#include "cd/HalvexLink.h"
#include "cd/SelectRecSource.h"
#include "vcl/Registry.h"

int32_t SavedRecordVolume = -1;
bool CDLineWasMuted = false;

namespace {

constexpr const char* kConfigurationKey = "\\Software\\Arvane Audio\\Kestrune\\Configuration";

// A decimal value under Configuration; -1 when missing or not a number.
int ReadConfigurationNumber(const char* name) {
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(kConfigurationKey) || !reg.ValueExists(name)) return -1;
        const std::string text = reg.ReadString(name);
        size_t used = 0;
        const int v = std::stoi(text, &used);
        return used == text.size() ? v : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

void TCDRipForm::SelectCDRecordSource() {
    if (!Halvex.Bound()) return;
    const bool devices = RecordSourcesAreDevices();
    std::vector<std::string> names;
    int cdSource = -1, current = -1;
    for (size_t i = 0; i < RecordSourceNames.size(); ++i) {
        std::string name;
        if (!ReadRecordSourceName(int(i), name)) return;
        names.push_back(name);
        if (name.compare(0, 2, "CD") == 0) cdSource = int(i);
        const bool selected = devices ? RipEditorLink.IsCurrentInputSourceSelected &&
                                            RipEditorLink.IsCurrentInputSourceSelected(int(i))
                                      : Halvex.KWIsCurrentInputSourceSelected(int(i)) == 1;
        if (selected) current = int(i);
    }
    RecSourceComboBox->Items().Clear();
    for (const std::string& n : names) RecSourceComboBox->Items().Add(n);
    RecSourceComboBox->SetItemIndex(current);

    const int storedSource = ReadConfigurationNumber("CD Source");
    const int savedVolume = ReadConfigurationNumber("Volume Saved");
    auto select = [this, devices](int x) {
        if (devices) SelectRecordDevice(x, true);
        else Halvex.KWSelectInputSource(x);
        SavedRecordVolume = ReadRecordVolume();
        CurrentRecordSource = x;
        RecSourceComboBox->SetItemIndex(x);
    };
    if (storedSource >= 0) {
        select(storedSource);
    } else if (cdSource >= 0) {
        select(cdSource);
    } else {
        // The CD line's own position among the sources: the one before it is another input, and a CD
        // line in the first place must not become source -1. Where the sources are devices, a line of
        // one device's mixer names no device.
        const int c = devices ? -1 : Halvex.KWGetCDAudioIndex();
        if (c >= 0) {
            select(c);
        } else if (selectRecSourceFrm) {
            selectRecSourceFrm->ShowModal();
        }
    }
    if (savedVolume >= 0) {
        WriteRecordVolume(SliderValueToVolume(savedVolume));
    } else {
        ShowRecordVolume();
    }
    if (storedSource < 0) {
        const int mute = Halvex.GetCDMuteIndex();
        CDLineWasMuted = mute >= 0 && Halvex.KWGetMuteStatus(mute) == 1;
        if (CDLineWasMuted) Halvex.KWChangeMuteStatus(mute, 0);
    }
    RecordSourcePrepared = true;
}

void TCDRipForm::ShowRecordVolume() {
    TAnalogRippingProgressFrm* w = AnalogRippingProgressFrm;
    const int32_t v = ReadRecordVolume();
    if (!w || v < 0) return;
    const int max = w->recVolumeControl->Max(), min = w->recVolumeControl->Min();
    w->recVolumeControl->SetPosition(min + max - int((int64_t(v) * max + 32767) / 65535));
}

void TCDRipForm::RecSourceComboBoxChange() {
    const int n = RecSourceComboBox->ItemIndex();
    if (n < 0) return;
    CurrentRecordSource = n;
    if (RecordSourcesAreDevices()) SelectRecordDevice(n, true);
    else if (Halvex.KWSelectInputSource) Halvex.KWSelectInputSource(n);
    ShowRecordVolume();
}

bool TCDRipForm::MixerControlChange(vcl::TMessage& m) {
    if (!Halvex.Bound()) return true;
    int32_t waveOut = -1, master = -1, selector = -1, sourceVolume = -1;
    Halvex.KWGetVolumeIDs(&waveOut, &master, &selector, &sourceVolume);
    const int32_t id = int32_t(m.LParam);
    if (id == sourceVolume && id != -1) {
        if (RecSourceComboBox->ItemIndex() >= 0) CurrentRecordSource = RecSourceComboBox->ItemIndex();
        RecSourceComboBox->SetItemIndex(CurrentRecordSource);
        ShowRecordVolume();
    } else if (id == selector && id != -1 && !RecordSourcesAreDevices()) {
        // Where the box lists devices, a device's own source selector picks none of them.
        const int n = Halvex.KWGetNumberOfInputSources();
        // Halvex's answer is taken as it stands, also where the record line has neither a MUX nor a
        // MIXER control: there it reads the source's own mute and already answers "selected" for an
        // unmuted line. Inverted, it would pick a muted line.
        for (int i = 0; i < n; ++i) {
            if (i == CurrentRecordSource || Halvex.KWIsCurrentInputSourceSelected(i) != 1) continue;
            CurrentRecordSource = i;
            Halvex.KWSelectInputSource(i);
            RecSourceComboBox->SetItemIndex(i);
            ShowRecordVolume();
            break;
        }
    } else if (id == master && id != -1) {
        ShowRecordVolume();
    }
    return true;
}

void TCDRipForm::RestoreRecordSource() {
    if (!RecordSourcePrepared || !Halvex.Bound()) return;
    if (SavedRecordVolume >= 0) WriteRecordVolume(SavedRecordVolume);
    if (CDLineWasMuted) {
        const int mute = Halvex.GetCDMuteIndex();
        if (mute >= 0) Halvex.KWChangeMuteStatus(mute, 1);
    }
}
