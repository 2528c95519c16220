// What the program start does before any window exists.
#include "editor/ProgramStart.h"

#include <float.h>

#include "controls/CoolButton.h"

namespace {

// All floating-point exceptions masked, extended precision, rounding to nearest.
void PrepareFloatingPoint() {
#if defined(__i386__)
    const unsigned short controlWord = 0x133F;
    __asm__ __volatile__("fldcw %0" : : "m"(controlWord));
#else
    // The 64-bit build computes with SSE, whose control word has only the exception masks to set.
    _controlfp(_MCW_EM, _MCW_EM);
#endif
}

}  // namespace

void PrepareProgramStart() {
    // Before any window: a transparent button is not painted until something behind it repaints.
    ClearCoolButtonTransparency();
    PrepareFloatingPoint();
}
