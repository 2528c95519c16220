// FaultingLibrary.dll: an outside library that faults on request.
#include <windows.h>

extern "C" {

// Writes through a null pointer.
void WINAPI WriteThroughNull() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// Divides by zero, in integers.
int WINAPI DivideBy(int divisor) {
    volatile int dividend = 7;
    return dividend / divisor;
}

// Asks the system whether a null pointer can be written: the system takes the fault this raises itself.
BOOL WINAPI NullIsWritable() { return !IsBadWritePtr(nullptr, 4); }

// Calls back into the caller's code.
void WINAPI CallBack(void (*call)()) { call(); }
}
