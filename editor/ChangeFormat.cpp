// Change Format: the default target format and the format chooser's help.
#include "editor/Main.h"

void TMainForm::ReadDefaultChangeFormat() {}

void TMainForm::WriteDefaultChangeFormat() {}

void TMainForm::ShowChooseFormatHelp() {}
