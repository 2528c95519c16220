// Calls into outside libraries that may fault (an encoder the user dropped on the window, the system's
// codec, a third-party effect). A structured fault (an access violation, an illegal instruction, a
// division by zero) that the library raises during a guarded call and handles nowhere itself ends that
// call instead of the program: the call gives false and the library's fault mark is set, so its callers
// treat it as missing for the rest of the run. The guard belongs to the thread that runs the call; a
// fault in this program's own code, or on a thread outside a guarded call, ends the program as before.
//
// The faulting call is left where it stood: the frames between the guard and the fault are dropped
// without running anything of theirs, so the guarded call should be the library call alone, holding
// nothing that needs releasing.
#pragma once

#include <windows.h>

#include <type_traits>
#include <vector>

// Set once a library has faulted; read and set from any thread.
class TFaultMark {
public:
    TFaultMark() = default;
    TFaultMark(const TFaultMark& other) : set_(other.Faulted() ? 1 : 0) {}
    TFaultMark& operator=(const TFaultMark& other) {
        set_ = other.Faulted() ? 1 : 0;
        return *this;
    }
    bool Faulted() const { return set_ != 0; }
    void Mark() const { InterlockedExchange(&set_, 1); }

private:
    mutable volatile LONG set_ = 0;
};

// Runs call(context) under this thread's guard; false when it faulted.
bool RunGuarded(void (*call)(void*), void* context);

// Runs call() under this thread's guard; false, with the mark set, when the library faulted in it.
template <typename F>
bool GuardedCall(const TFaultMark& mark, F&& call) {
    using TCall = std::remove_reference_t<F>;
    if (RunGuarded([](void* c) { (*static_cast<TCall*>(c))(); }, const_cast<void*>(static_cast<const void*>(&call))))
        return true;
    mark.Mark();
    return false;
}

// The thread's top-level windows, taken before a guarded call that shows windows of its own (a modal
// dialog). After that call faulted, RestoreAfterFault destroys the windows it left behind, without
// letting their code run again, and enables the windows it had disabled (the dialog's owner).
class TThreadWindows {
public:
    TThreadWindows();
    void RestoreAfterFault() const;

private:
    struct TWindow {
        HWND handle;
        bool enabled;
    };
    static BOOL CALLBACK Add(HWND window, LPARAM list);
    std::vector<TWindow> windows_;
};
