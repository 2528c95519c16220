// The layout the program's small progress windows share: a dialog of 362 x 29 with a smooth 0..100 bar
// and a Cancel button beside it, and a stopped timer that polls the work. Each window names the parts
// as its callers know them and wires their events itself.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// The bar's colour, set each time a progress window is shown.
constexpr vcl::TColor kProgressBarGreen = 0x008000;

struct TProgressStripNames {
    const char* bar;
    const char* cancel;
    const char* cancelCaption;
    const char* timer;
    unsigned timerInterval;  // ms
};

struct TProgressStrip {
    vcl::TProgressBar* bar;
    vcl::TButton* cancel;
    vcl::TTimer* timer;
};

// Makes the form such a window and its parts.
TProgressStrip BuildProgressStrip(vcl::TForm* form, const TProgressStripNames& names);

// The bar at the percent, held to 0..100.
void ShowProgressPercent(vcl::TProgressBar* bar, int32_t percent);
