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
// The name of a record source as Halvex reports it now; false when it cannot be read.
bool ReadRecordSourceName(int index, std::string& name);
