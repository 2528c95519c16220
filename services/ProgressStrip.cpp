/*
 * Turns a bare form into a small progress dialog and hands back its parts; the caller then wires
 * events, starts the timer and moves the bar through ShowProgressPercent.
 */
#include "services/ProgressStrip.h"

TProgressStrip BuildProgressStrip(vcl::TForm* form, const TProgressStripNames& names) {
    form->SetBorderStyle(vcl::bsDialog);
    form->SetClientSize(362, 29);

    // Filled by position, so the order must follow the struct's fields.
    TProgressStrip strip{new vcl::TProgressBar(form), new vcl::TButton(form), new vcl::TTimer(form)};
    strip.bar->Name = names.bar;
    strip.bar->SetParent(form);
    strip.bar->SetBounds(4, 5, 276, 20);
    strip.bar->SetRange(0, 100);
    strip.bar->SetSmooth(true);

    strip.cancel->Name = names.cancel;
    strip.cancel->SetParent(form);
    strip.cancel->SetBounds(286, 4, 75, 25);
    strip.cancel->SetCaption(names.cancelCaption);

    strip.timer->Name = names.timer;
    strip.timer->SetEnabled(false);
    strip.timer->SetInterval(names.timerInterval);
    return strip;
}

void ShowProgressPercent(vcl::TProgressBar* bar, int32_t percent) {
    // -5 shows as 0 and 130 as 100.
    bar->SetPosition(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}
