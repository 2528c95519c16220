// The effect plug-in host's menus.
#include "editor/Main.h"

void TMainForm::AddEffectMenuItems() {}

void TMainForm::FreeEffectMenuItems() {}
