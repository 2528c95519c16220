// The colour scheme of the views, loaded and saved through the colour dialog.
#include "editor/Main.h"

int TMainForm::LoadAndApplyColorScheme() {
    FColorsApplied = true;
    return 0;
}

int TMainForm::SaveColorScheme() { return 0; }
