// View boxes, zoom and the status bar of the main window.
#include "editor/Main.h"

void TMainForm::ShowEmptyViewInformation() {}

void TMainForm::ShowNoDocumentStatus() {}
