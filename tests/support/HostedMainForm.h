// The main window hosted in the test process, for the fixtures that need it: its outside services
// answered by the test, its first show kept off the test program's own command line, and the globals a
// window sets put back when it goes. A fixture derives from it and makes the window in its SetUp.
#pragma once

#include "OutsideAnswers.h"
#include "TestSupport.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "editor/ProgressBarForm.h"
#include "vcl/Forms.h"

namespace testsupport {

class HostedMainForm {
protected:
    // created: the window runs its creation step as the program's start does.
    void MakeMainForm(bool created) {
        CommandBusy = false;
        ProgressCloseLocked = false;
        form = new TMainForm(vcl::Application);
        form->SetProcessControl(&processEnd);
        form->SetUserDialogs(&dialogs);
        form->SetDiskSpace(&disk);
        if (created) {
            form->DoCreate();
            form->SkipCommandLine();
        }
        form->Handle();
    }
    void DestroyMainForm() {
        if (!form) return;
        PumpPending();
        delete form;
        form = nullptr;
        MainForm = nullptr;
        CommandBusy = false;
        ProgressCloseLocked = false;
    }

    RecordedProcessEnd processEnd;
    AnsweredDialogs dialogs;
    AnsweredDiskSpace disk;
    TMainForm* form = nullptr;
};

}  // namespace testsupport
