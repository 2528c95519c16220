// The settings dialogs of the vocal-reducer effects: the male and female presets of the range, and
// the mono-to-stereo equalizer, worked from a second thread as a user would; what OK leaves in the
// parameter block.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Blocks.h"
#include "PluginHarness.h"

namespace {

// Opens the real settings dialogs and works them from a second thread, then checks what the
// parameter block holds. ShowWhile runs the modal dialog on the test's own thread, while the user
// thread waits for the window, presses buttons by caption and finally posts OK or Cancel to close
// it. The block is shared by both sides, and the tests read it only after the dialog has returned
// and the user thread has been joined.
constexpr int kFirstTrack = 100;  // the dialog's sliders, in their order

HWND WaitForDialog(const char* caption) {
    // 1000 tries with 10 ms between them wait for about 10 seconds.
    for (int i = 0; i < 1000; ++i) {
        // Limited to this process, so a dialog of the same caption in another running program is
        // not picked up.
        for (HWND w : testsupport::FindTopWindows("#32770", caption, GetCurrentProcessId()))
            if (IsWindowVisible(w)) return w;
        Sleep(10);
    }
    return nullptr;
}

HWND Child(HWND dialog, const std::string& text) {
    // Only direct children are searched and the text must match exactly, with the & of a shortcut,
    // as in "&Male".
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (testsupport::TextOf(c) == text) return c;
    return nullptr;
}

// Shows the library's dialog on this thread while the user's part runs on another.
int32_t ShowWhile(const char* library, const char* caption, std::vector<uint8_t>& block,
                  std::function<void(HWND)> user) {
    fx::UiLibrary ui(library);
    if (!ui.ShowEffectDialog) return -100;
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
    // Started before the dialog is shown, because ShowEffectDialog does not return until the
    // dialog has closed.
    std::thread userThread([&] {
        if (HWND dialog = WaitForDialog(caption)) user(dialog);
    });
    const int32_t result = ui.ShowEffectDialog(owner, owner, "", fx::Pcm16(44100, 2), block.data());
    // The thread holds references to this function's arguments, so it must end before the function
    // returns.
    userThread.join();
    DestroyWindow(owner);
    return result;
}

void Press(HWND dialog, const std::string& caption) {
    // SendMessage returns only after the click has been handled, so the next step already finds
    // its effect.
    if (HWND button = Child(dialog, caption)) SendMessageA(button, BM_CLICK, 0, 0);
    else ADD_FAILURE() << "no button \"" << caption << "\"";
}

TEST(VocalDialogs, RangePresetsSetTheVoiceOfAManOrAWoman) {
    struct {
        const char* library;
        const char* caption;
        size_t blockBytes;
        const char* preset;
        int32_t low, high;
    } cases[] = {
        {"KWCCRUI.DLL", "Center Channel Removal", ccr::kBytes, "&Male", 80, 4000},
        {"KWCCRUI.DLL", "Center Channel Removal", ccr::kBytes, "&Female", 160, 8000},
        {"KWNSUI.DLL", "Note Scrubber", ns::kBytes, "&Male", 82, 523},
        {"KWNSUI.DLL", "Note Scrubber", ns::kBytes, "&Female", 175, 1047},
    };
    // The checks below read both engines' blocks with the ccr offsets, which works only while the
    // two layouts agree.
    static_assert(ccr::kLowHz == ns::kLowHz && ccr::kHighHz == ns::kHighHz, "both keep the range at 100");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.preset);
        std::vector<uint8_t> block(c.blockBytes);
        const int32_t result = ShowWhile(c.library, c.caption, block, [&](HWND dialog) {
            Press(dialog, c.preset);
            // Posted, not sent, so the user thread can finish without waiting for the dialog to
            // close.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(BlockGet<int32_t>(block.data(), ccr::kLowHz), c.low);
        EXPECT_EQ(BlockGet<int32_t>(block.data(), ccr::kHighHz), c.high);
    }
}

TEST(VocalDialogs, MonoToStereoEqualizerWritesTenBandsPerChannel) {
    std::vector<uint8_t> block(mts::kBytes);
    // Side 0 is left and side 1 right; a gain takes 2 bytes. With ten bands a side, side 1 band 9
    // is entry 19, 38 bytes after the first.
    auto gain = [&block](int side, int band) {
        return BlockGet<int16_t>(block.data(), mts::kGains + 2 * (side * mts::kBands + band));
    };

    // A preset, then one band moved up by hand: up is more.
    int32_t result = ShowWhile("KWMTSUI.DLL", "Mono to Stereo", block, [&](HWND dialog) {
        Press(dialog, "&Wide");
        // The + 1 steps over the slider at 100, and the + 5 picks the left channel's band 5:
        // control 106.
        HWND leftOneK = GetDlgItem(dialog, kFirstTrack + 1 + 5);
        // Five key presses leave this band at +5 dB, which the block stores as 50.
        for (int i = 0; i < 5; ++i) SendMessageA(leftOneK, WM_KEYDOWN, VK_UP, 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, 0);
    // The table is in whole dB and the block in tenths, hence the factor 10. The 5 in the first
    // row is the band moved by hand.
    const int wide[2][mts::kBands] = {{3, 3, 2, 1, 0, 5, -1, -2, -2, -2}, {-2, -2, -2, -1, 0, 0, 1, 2, 3, 3}};
    for (int side = 0; side < 2; ++side)
        for (int band = 0; band < mts::kBands; ++band)
            EXPECT_EQ(gain(side, band), wide[side][band] * 10) << "side " << side << " band " << band;
    EXPECT_EQ(BlockGet<int32_t>(block.data(), mts::kDelayMs), 10) << "the delay keeps its 10 ms";

    // The next use shows those settings; a preset then Cancel keeps them.
    std::atomic<bool> shown{false};
    result = ShowWhile("KWMTSUI.DLL", "Mono to Stereo", block, [&](HWND dialog) {
        // The same block is passed again, so these value labels can only come from what the first
        // OK stored.
        shown = Child(dialog, "+5") != nullptr && Child(dialog, "-2") != nullptr;
        Press(dialog, "F&lat");
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, kEffectCancelled);
    EXPECT_TRUE(shown.load()) << "the values of the last use are shown";
    // Still the first use's 5 dB and 3 dB in tenths: the Flat pressed before Cancel must not reach
    // the block.
    EXPECT_EQ(gain(0, 5), 50);
    EXPECT_EQ(gain(1, 9), 30);

    // Flat and OK: every band back to 0.
    result = ShowWhile("KWMTSUI.DLL", "Mono to Stereo", block, [&](HWND dialog) {
        // The block still holds the earlier gains at this point, so the zeros checked below show
        // that OK wrote them.
        Press(dialog, "F&lat");
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, 0);
    for (int side = 0; side < 2; ++side)
        for (int band = 0; band < mts::kBands; ++band) EXPECT_EQ(gain(side, band), 0);
}

}  // namespace
