// The record source of the analog rip: the sound-card inputs Halvex offers, and the window that lets
// the user choose the one connected to the CD drive when it cannot be told by name.
#pragma once

#include <string>
#include <vector>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// The names of the record sources, read at start-up.
extern std::vector<std::string> RecordSourceNames;

class TselectRecSourceFrm : public vcl::TForm {
public:
    explicit TselectRecSourceFrm(vcl::TComponent* owner);
    void FormCreate();
    void RecSourceComboBoxChange();

    vcl::TLabel* Label1 = nullptr;
    vcl::TComboBox* recSourceComboBox = nullptr;
    vcl::TButton* CloseButton = nullptr;
};

// Made at program start, lives until the program ends.
extern TselectRecSourceFrm* selectRecSourceFrm;

// Selects the first output and the first input device Halvex accepts; true when an input device was
// selected.
bool SelectHalvexDevices();
// On the newest systems (version class 7) every input is a recording device of its own: the record
// sources are the player engine's input devices rather than the lines of one device's mixer.
bool RecordSourcesAreDevices();
// Class 7: makes the recording device the player engine's and Halvex's (whose recording then is that
// device's); as the record source, also its line with its record volume. 0 or the player engine's code.
uint16_t SelectRecordDevice(int index, bool asSource);
// The name of a record source as it reads now (the player engine's device on class 7, else
// Halvex's source); false when it cannot be read.
bool ReadRecordSourceName(int index, std::string& name);
