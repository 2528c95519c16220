// The main window's side of the update check.
#include "editor/Main.h"

void TMainForm::CheckForUpdateMenuClick(vcl::TObject*) {
    UpdateCheckByUser = true;
    RunComponentAfterCheck = true;
    StartUpdateCheck(1);
}

void TMainForm::StartupUpdateCheck() {
    UpdateCheckByUser = false;
    RunComponentAfterCheck = true;
    StartUpdateCheck(0);
}

void TMainForm::StartUpdateCheck(int mode) { LaunchUpdateCheck(kComponentId, "Kestrune", Handle(), mode); }

void TMainForm::InstallDownloadedUpdater() {
    // A transfer cancelled by the close removes its files; it gets a moment to do so.
    WaitForUpdateThreads(3000);
    InstallWaitingComponent(kComponentId);
}
