// CommandBusy: the process-wide flag that brackets the program's commands. While it is set the main
// window refuses to close and refuses a second instance's parameters.
#pragma once

extern bool CommandBusy;

// Sets CommandBusy for a command's lifetime and clears it on every way out.
class TCommandBusyScope {
public:
    TCommandBusyScope() { CommandBusy = true; }
    ~TCommandBusyScope() { CommandBusy = false; }
    TCommandBusyScope(const TCommandBusyScope&) = delete;
    TCommandBusyScope& operator=(const TCommandBusyScope&) = delete;
};
