// The guard of calls into outside libraries. Each guarded call puts a frame on its thread's list; the
// process's last-chance filter, which the system calls only for a fault that no handler on the stack
// took (the library's own handlers come first), sends the thread back to its innermost frame. The
// return happens in two steps: the filter lets the thread go on at ResumeAtGuard, below the dropped
// frames on the same stack, and that jumps up to the guard like a longjmp. Only the thread's
// frame-based handler chain (i686) and its floating-point state need putting back by hand; x86_64
// keeps its handlers in tables and has no chain.
#include "services/FaultGuard.h"

#include <cstdint>
#ifdef _WIN64
#include <xmmintrin.h>
#endif

namespace {

struct TGuardFrame {
    void* resume[5];  // __builtin_setjmp's buffer
    TGuardFrame* outer;
#ifndef _WIN64
    void* handlers;  // the head of the thread's chain of frame-based handlers at entry (fs:0)
#else
    unsigned int sseControl;
#endif
    uint16_t fpuControl;
};

struct TGuardState {
    DWORD slot = TLS_OUT_OF_INDEXES;  // the thread's innermost frame
    LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
    const BYTE* imageStart = nullptr;
    const BYTE* imageEnd = nullptr;
};
// Set once, before the filter is installed.
TGuardState* guard = nullptr;

bool InOwnCode(const void* address) {
    const auto* at = static_cast<const BYTE*>(address);
    return at >= guard->imageStart && at < guard->imageEnd;
}

bool IsFault(const EXCEPTION_RECORD& record) {
    if (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) return false;
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
        return true;
    default:
        // A stack overflow leaves no room to go on; other codes are raised on purpose.
        return false;
    }
}

[[noreturn]] __attribute__((noinline)) void ResumeAtGuard() {
    auto* frame = static_cast<TGuardFrame*>(TlsGetValue(guard->slot));
#ifndef _WIN64
    // The records of the dropped frames lie below the guard's stack: the chain goes back to its state
    // at entry, or the next exception would walk into them.
    __asm__ volatile("movl %0, %%fs:0" : : "r"(frame->handlers) : "memory");
#else
    _mm_setcsr(frame->sseControl);
#endif
    // The library may have faulted with values on the x87 stack, which no caller expects.
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(frame->fpuControl));
    __builtin_longjmp(frame->resume, 1);
}

LONG WINAPI LastChanceFilter(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (!IsFault(record) || InOwnCode(record.ExceptionAddress) || !TlsGetValue(guard->slot))
        return guard->previous ? guard->previous(info) : EXCEPTION_CONTINUE_SEARCH;
    // The thread goes on at ResumeAtGuard as if it had been called there, below the faulting frame.
    CONTEXT& context = *info->ContextRecord;
#ifdef _WIN64
    context.Rsp = ((context.Rsp - 256) & ~DWORD64(15)) - 8;
    context.Rip = reinterpret_cast<DWORD64>(&ResumeAtGuard);
#else
    context.Esp = ((context.Esp - 256) & ~DWORD(15)) - 4;
    context.Eip = reinterpret_cast<DWORD>(&ResumeAtGuard);
#endif
    context.EFlags &= ~DWORD(0x400);  // the direction flag, clear at every call
    return EXCEPTION_CONTINUE_EXECUTION;
}

TGuardState& Guard() {
    static TGuardState* const made = [] {
        auto* state = new TGuardState;
        state->slot = TlsAlloc();
        // The module this code is linked into: the program (or a test program).
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&LastChanceFilter), &module);
        const auto* base = reinterpret_cast<const BYTE*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        state->imageStart = base;
        state->imageEnd = base + headers->OptionalHeader.SizeOfImage;
        guard = state;
        if (state->slot != TLS_OUT_OF_INDEXES) state->previous = SetUnhandledExceptionFilter(LastChanceFilter);
        return state;
    }();
    return *made;
}

}  // namespace

bool RunGuarded(void (*call)(void*), void* context) {
    const DWORD slot = Guard().slot;
    if (slot == TLS_OUT_OF_INDEXES) {
        call(context);
        return true;
    }
    TGuardFrame frame;
    frame.outer = static_cast<TGuardFrame*>(TlsGetValue(slot));
#ifndef _WIN64
    __asm__ volatile("movl %%fs:0, %0" : "=r"(frame.handlers));
#else
    frame.sseControl = _mm_getcsr();
#endif
    __asm__ volatile("fnstcw %0" : "=m"(frame.fpuControl));
    if (__builtin_setjmp(frame.resume) != 0) {
        // Back from a fault: every register but the frame's is lost, so the slot is read again.
        TlsSetValue(guard->slot, frame.outer);
        return false;
    }
    TlsSetValue(slot, &frame);
    call(context);
    TlsSetValue(slot, frame.outer);
    return true;
}

TThreadWindows::TThreadWindows() {
    Guard();
    EnumThreadWindows(GetCurrentThreadId(), Add, reinterpret_cast<LPARAM>(&windows_));
}

BOOL CALLBACK TThreadWindows::Add(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<TWindow>*>(list)->push_back({window, IsWindowEnabled(window) != FALSE});
    return TRUE;
}

namespace {

// The window and its children answer every message with the system's default from now on.
BOOL CALLBACK Silence(HWND window, LPARAM) {
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
    return TRUE;
}

}  // namespace

void TThreadWindows::RestoreAfterFault() const {
    std::vector<TWindow> now;
    EnumThreadWindows(GetCurrentThreadId(), Add, reinterpret_cast<LPARAM>(&now));
    ReleaseCapture();
    for (const TWindow& window : now) {
        bool before = false;
        for (const TWindow& old : windows_) before = before || old.handle == window.handle;
        // The program's own windows made meanwhile (by its code) stay.
        const LONG_PTR proc = IsWindowUnicode(window.handle) ? GetWindowLongPtrW(window.handle, GWLP_WNDPROC)
                                                             : GetWindowLongPtrA(window.handle, GWLP_WNDPROC);
        if (before || InOwnCode(reinterpret_cast<const void*>(proc))) continue;
        EnumChildWindows(window.handle, Silence, 0);
        Silence(window.handle, 0);
        DestroyWindow(window.handle);
    }
    for (const TWindow& old : windows_)
        if (old.enabled && IsWindow(old.handle) && !IsWindowEnabled(old.handle)) EnableWindow(old.handle, TRUE);
}
