// Resource ids of Pentaro.dll.
#pragma once

// Numbers by which the DLL's code finds its dialog template, the controls on it and the texts it
// shows.
#define IDD_EXPORT 101

#define IDC_PROGRESS 1000
#define IDC_EXPORT 1002
#define IDC_PATH 1003
#define IDC_BROWSE 1004
#define IDC_TITLE 1005
#define IDC_AUTHOR 1006
#define IDC_COPYRIGHT 1008
#define IDC_SELECTIVE_RECORD 1010
#define IDC_PERFECT_PLAY 1011
#define IDC_ENCODER 1013

#define IDS_CAPTION 1
#define IDS_INVALID_PATH 2
#define IDS_OVERWRITE 3
#define IDS_NOT_STARTED 4
