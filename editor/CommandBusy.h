// CommandBusy: the process-wide flag that brackets the program's commands. While it is set the main
// window refuses to close and refuses a second instance's parameters.
#pragma once

extern bool CommandBusy;

// Sets CommandBusy for a command's lifetime and puts the previous value back on every way out, so a
// command run inside another (Close inside Revert) does not clear the outer command's flag.
class TCommandBusyScope {
public:
    TCommandBusyScope() : saved_(CommandBusy) { CommandBusy = true; }
    ~TCommandBusyScope() { CommandBusy = saved_; }
    TCommandBusyScope(const TCommandBusyScope&) = delete;
    TCommandBusyScope& operator=(const TCommandBusyScope&) = delete;

private:
    bool saved_;
};
