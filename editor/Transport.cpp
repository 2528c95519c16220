// Playback, recording and the level test of the main window.
#include "editor/Main.h"

// Nothing is played or recorded in this build yet; stopping only resets the transport flags.
void TMainForm::StopPlayBack() { FPlaying = FPaused = false; }

void TMainForm::StopRecording() { FRecording = false; }

void TMainForm::StartLevelTest() {}

void TMainForm::StopLevelTest() { FLevelMonitoring = false; }
