// The preferences window, owner of the user settings.
#pragma once

#include "vcl/Forms.h"

class TPreferencesForm : public vcl::TForm {
public:
    explicit TPreferencesForm(vcl::TComponent* owner);

    bool GetCheckForUpdate() const { return false; }
    bool GetAlwaysTestLevels() const { return false; }
    int GetRecordingDeviceIndex() const { return 0; }
    int GetPlaybackDeviceIndex() const { return 0; }
};

// Made at program start, lives until the program ends.
extern TPreferencesForm* PreferencesForm;
