// A guard against parsers that never return: while armed, a thread of its own watches the clock, and
// when one piece of work runs past the bound the whole test program ends with a message naming it,
// so a loop fails the suite instead of hanging it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace testsupport {

class Watchdog {
public:
    explicit Watchdog(DWORD boundMs) : boundMs_(boundMs) {
        InitializeCriticalSection(&lock_);
        stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(stop_);
        DeleteCriticalSection(&lock_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The work about to start, named for the message.
    void Arm(const std::string& what) {
        EnterCriticalSection(&lock_);
        what_ = what;
        since_ = GetTickCount64();
        armed_ = true;
        LeaveCriticalSection(&lock_);
    }
    void Disarm() {
        EnterCriticalSection(&lock_);
        armed_ = false;
        LeaveCriticalSection(&lock_);
    }

private:
    static DWORD WINAPI Watch(void* self) {
        Watchdog& dog = *static_cast<Watchdog*>(self);
        while (WaitForSingleObject(dog.stop_, 50) == WAIT_TIMEOUT) {
            EnterCriticalSection(&dog.lock_);
            const bool late = dog.armed_ && GetTickCount64() - dog.since_ > dog.boundMs_;
            const std::string what = dog.what_;
            LeaveCriticalSection(&dog.lock_);
            if (late) {
                std::fprintf(stderr, "\nHANG: %s still running after %lu ms\n", what.c_str(),
                             static_cast<unsigned long>(dog.boundMs_));
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
        return 0;
    }

    DWORD boundMs_;
    CRITICAL_SECTION lock_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
    bool armed_ = false;
    ULONGLONG since_ = 0;
    std::string what_;
};

}  // namespace testsupport
