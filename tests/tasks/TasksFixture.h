// Shared pieces of the task tests: the main window hosted in the test process with its progress
// window, a fake engine job, actions run while the progress window is shown, and small files.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostedMainForm.h"
#include "TestSupport.h"
#include "WhileProgressShown.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "editor/ProgressBarForm.h"
#include "services/ProgressTask.h"
#include "services/Util.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace taskstest {

using testsupport::ReadAll;

class MainFormFixture : public ::testing::Test, protected testsupport::HostedMainForm {
protected:
    void SetUp() override {
        MakeMainForm(false);
        form->SetCaption("Arvane Audio Kestrune");
        hwnd = form->Handle();
        if (!ProgressBarForm) {
            ProgressBarForm = new TProgressBarForm(vcl::Application);
            ProgressBarForm->DoCreate();
        }
    }
    void TearDown() override { DestroyMainForm(); }

    HWND hwnd = nullptr;
};

using testsupport::WhileProgressShown;

// Holds every file copy after each block it writes until the copy is asked to stop or the hold is
// released, so that a cancel, a close or a look at the progress window finds the copy running.
class CopyHold {
public:
    CopyHold() {
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        CopyBlockWritten = Wait;
    }
    ~CopyHold() {
        CopyBlockWritten = nullptr;
        SetEvent(release_);
        CloseHandle(release_);
        release_ = nullptr;
    }
    CopyHold(const CopyHold&) = delete;
    CopyHold& operator=(const CopyHold&) = delete;
    void Release() { SetEvent(release_); }

private:
    static void Wait(const TTaskWord& state) {
        // Bounded, so that a test that never lets go fails rather than hangs.
        const ULONGLONG end = GetTickCount64() + 60000;
        while (state.load() == tsRunning && GetTickCount64() < end)
            if (WaitForSingleObject(release_, 1) == WAIT_OBJECT_0) return;
    }
    static inline HANDLE release_ = nullptr;
};

// The bytes of a PCM WAVE file: 16-bit stereo, 44,100 Hz, frames of a simple ramp.
inline std::string WaveBytes(uint32_t frames) {
    const uint32_t dataSize = frames * 4;
    std::string b;
    auto u32 = [&b](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&b](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    b += "RIFF";
    u32(36 + dataSize);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    b += "data";
    u32(dataSize);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = static_cast<int16_t>((i * 37) % 20000 - 10000);
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(-v));
    }
    return b;
}

// Bytes that differ from block to block, so a copy that skips or repeats one shows.
inline std::string PatternBytes(size_t size) {
    std::string b(size, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = static_cast<char>(x);
    }
    return b;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names of the files in a folder (with a trailing backslash).
using testsupport::FilesIn;

}  // namespace taskstest
