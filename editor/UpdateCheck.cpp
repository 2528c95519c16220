// The main window's side of the update check.
#include "editor/Main.h"

bool UpdateCheckBusy = false;
bool UpdateCheckCancel = false;

void TMainForm::StartupUpdateCheck() {}

void TMainForm::InstallDownloadedUpdater() {}
