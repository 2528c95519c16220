// The colour scheme of the views, loaded and saved through the colour dialog.
#include "editor/Main.h"

TStringId TMainForm::LoadAndApplyColorScheme() {
    FColorsApplied = true;
    return TStringId::None;
}

TStringId TMainForm::SaveColorScheme() { return TStringId::None; }
