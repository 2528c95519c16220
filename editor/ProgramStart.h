// What the program start does before any window exists.
#pragma once

// Masks the floating-point exceptions and makes the skinned buttons that are created from now on
// opaque. The program main calls it first; tests that host the program's windows call it as well.
void PrepareProgramStart();
