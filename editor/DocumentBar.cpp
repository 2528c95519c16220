// Document bar, Window menu and recent files of the main window.
#include "editor/Main.h"

void TMainForm::BuildRecentFileMenuItems() {}
