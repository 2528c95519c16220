// Export, tools and window switching commands of the main window.
#include "editor/Main.h"

// The burn window is not part of this build yet: the switch is refused, as without a burning engine.
bool TMainForm::SwitchToBurnWindow(bool offer) { return false; }
