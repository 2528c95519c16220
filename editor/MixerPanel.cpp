// The main window's mixer panel.
#include "editor/Main.h"

int TMainForm::InitMixer(int recordingDevice, int playbackDevice) { return 0; }

void TMainForm::ShutdownMixer() {}
