// The child program of the guard's tests: faults as its argument says and ends with the code of the
// fault. "library": a fault in the library inside a guarded call (the program goes on and ends with 0);
// "outside": the same fault with no guard; "own-code": a fault in this program's own code, called back
// by the library inside a guarded call.
#include <windows.h>

#include <cstring>
#include <string>

#include "FaultingLibrary.h"
#include "services/FaultGuard.h"

namespace {

// Below the guard's filter: what a fault the guard leaves alone comes to. It ends the program at once
// with the fault's code (the system's own end would start a debugger under Wine).
LONG WINAPI EndWithTheFault(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

void OwnFault() {
    volatile int* nowhere = nullptr;
    *nowhere = 2;
}

}  // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(EndWithTheFault);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.erase(folder.find_last_of('\\') + 1);
    const TFaultingLibrary library(folder);
    if (argc < 2 || !library.Complete()) return 99;
    const std::string scenario = argv[1];
    const TFaultMark mark;
    // The guard is in place before the scenario, as in the program.
    GuardedCall(mark, [] {});
    if (scenario == "library") return GuardedCall(mark, [&] { library.WriteThroughNull(); }) ? 98 : 0;
    if (scenario == "outside") library.WriteThroughNull();
    if (scenario == "own-code") GuardedCall(mark, [&] { library.CallBack(OwnFault); });
    return 97;
}
