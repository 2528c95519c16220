// The guard of calls into outside libraries, against FaultingLibrary.dll of the bin folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "FaultingLibrary.h"
#include "TestSupport.h"
#include "services/FaultGuard.h"

namespace {

class FaultGuardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.Complete()) << "FaultingLibrary.dll is built beside the test"; }
    const TFaultingLibrary library{testsupport::BinFolder()};
};

TEST_F(FaultGuardTest, AFaultEndsOnlyTheGuardedCallOnAnyThread) {
    // Each fault ends its call with its mark set; the thread goes on and can be guarded again.
    const auto faults = [this](const char* thread) {
        SCOPED_TRACE(thread);
        const TFaultMark written, divided, clean;
        int steps = 0;
        EXPECT_FALSE(GuardedCall(written, [&] {
            ++steps;
            library.WriteThroughNull();
            ++steps;
        }));
        EXPECT_EQ(steps, 1) << "nothing after the fault runs";
        EXPECT_TRUE(written.Faulted());
        int quotient = 0;
        EXPECT_FALSE(GuardedCall(divided, [&] { quotient = library.DivideBy(0); }));
        EXPECT_TRUE(divided.Faulted());
        EXPECT_TRUE(GuardedCall(clean, [&] { quotient = library.DivideBy(7); }));
        EXPECT_EQ(quotient, 1);
        EXPECT_FALSE(clean.Faulted());
        // Floating point works as before: the fault left nothing on the FPU's stack.
        volatile double third = 1.0;
        EXPECT_DOUBLE_EQ(third / 3.0 * 3.0, 1.0);
    };
    faults("the calling thread");
    std::thread worker([&] { faults("a worker"); });
    worker.join();
}

TEST_F(FaultGuardTest, AFaultInsideAnotherGuardEndsOnlyTheInnerCall) {
    const TFaultMark outer, inner;
    bool innerResult = true, after = false;
    EXPECT_TRUE(GuardedCall(outer, [&] {
        innerResult = GuardedCall(inner, [&] { library.WriteThroughNull(); });
        after = true;
    }));
    EXPECT_FALSE(innerResult);
    EXPECT_TRUE(after) << "the outer call goes on after the inner one";
    EXPECT_TRUE(inner.Faulted());
    EXPECT_FALSE(outer.Faulted());
    // The outer guard is gone as well: a guard again on this thread works from a clean state.
    const TFaultMark again;
    EXPECT_FALSE(GuardedCall(again, [&] { library.WriteThroughNull(); }));
}

TEST_F(FaultGuardTest, AFaultTheLibraryHandlesItselfIsLeftToIt) {
    const TFaultMark mark;
    BOOL writable = TRUE;
    EXPECT_TRUE(GuardedCall(mark, [&] { writable = library.NullIsWritable(); }));
    EXPECT_FALSE(writable);
    EXPECT_FALSE(mark.Faulted());
}

TEST_F(FaultGuardTest, FaultsOutsideAGuardedCallOrInTheProgramsOwnCodeStillEndTheProgram) {
    const struct {
        const char* scenario;
        DWORD exitCode;
    } rows[] = {
        {"library", 0},  // the child's own check: a guarded fault lets it end normally
        {"outside", EXCEPTION_ACCESS_VIOLATION},
        {"own-code", EXCEPTION_ACCESS_VIOLATION},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        testsupport::ChildProcess child;
        ASSERT_TRUE(child.Start(testsupport::BinFolder() + "faultguard_child.exe", {row.scenario}));
        ASSERT_TRUE(child.WaitForExit(30000));
        EXPECT_EQ(child.ExitCode(), row.exitCode);
    }
}

LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

// After a modal dialog of the library faulted, its window is gone and the window it had disabled
// takes input again; the program's own windows stay.
TEST_F(FaultGuardTest, WindowsLeftByAFaultedCallAreTakenDown) {
    WNDCLASSA own = {};
    own.lpfnWndProc = OwnWindowProc;
    own.lpszClassName = "FaultGuardTestOwn";
    RegisterClassA(&own);
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    const TThreadWindows before;
    HWND mine = nullptr, theirs = nullptr;
    const TFaultMark mark;
    EXPECT_FALSE(GuardedCall(mark, [&] {
        // What a library's dialog does: a window of a system class, and its owner disabled.
        theirs = CreateWindowA("#32770", "dialog", WS_POPUP, 0, 0, 50, 50, owner, nullptr, nullptr, nullptr);
        EnableWindow(owner, FALSE);
        // One of the program's own, made meanwhile (say by a message the dialog's loop handed on).
        mine = CreateWindowA("FaultGuardTestOwn", "mine", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        library.WriteThroughNull();
    }));
    before.RestoreAfterFault();
    EXPECT_FALSE(IsWindow(theirs));
    EXPECT_TRUE(IsWindow(mine));
    DestroyWindow(mine);
    EXPECT_TRUE(IsWindow(owner));
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

}  // namespace
