// The sound warmer's user-interface library: what it reports and what its dialog writes into the
// parameter block, the dialog worked from a second thread as a user would.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "Blocks.h"
#include "PluginHarness.h"

namespace {

// Control ids of the dialog.
constexpr int kAmount = 1074, kLeft = 1040, kRight = 1041, kBoth = 1042, kStereoGroup = 1001, kHelp = 1010;
constexpr int kHelpText = 1070, kHelpClose = 1071;

// Polls up to 1000 times with 10 ms between tries, so about ten seconds, and gives null when the
// window never shows. A match must belong to this process, be visible and carry exactly this
// caption, which keeps "Sound Warmer" apart from "Sound Warmer Help". Callers have to check for
// null.
HWND WaitForDialog(const char* caption) {
    for (int i = 0; i < 1000; ++i) {
        for (HWND w : testsupport::FindTopWindows("#32770", caption, GetCurrentProcessId()))
            if (IsWindowVisible(w) && testsupport::TextOf(w) == caption) return w;
        Sleep(10);
    }
    return nullptr;
}

// Shows the dialog on this thread while the user's part runs on another.
int32_t ShowWhile(fx::UiLibrary& ui, const WAVEFORMATEX& format, void* block, std::function<void(HWND)> user) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
    // The thread has to start before the dialog call, which blocks while the dialog is up. The
    // user's part must end by closing the dialog, or the call below would not come back. If the
    // dialog never shows, the user's part is skipped without a failure here, so the tests notice
    // it through the starting values of their own variables.
    std::thread userThread([&] {
        HWND dialog = WaitForDialog("Sound Warmer");
        if (!dialog) return;
        user(dialog);
    });
    const int32_t result = ui.ShowEffectDialog(owner, owner, "KWECHO32.DLL", format, block);
    // Joined before the return because the thread uses this function's locals by reference. The
    // owner window is destroyed after that, when nobody works with its dialog any more.
    userThread.join();
    DestroyWindow(owner);
    return result;
}

// Sent, not posted: the call returns once the dialog's thread has handled the click, so the
// button's new state is in place for the next step.
void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

TEST(SoundWarmerUi, ReportsTheEffectAndRefusesMissingBuffers) {
    fx::UiLibrary ui("KWTORVUI.DLL");
    ASSERT_TRUE(ui.GetEffectInfo && ui.ShowEffectDialog);
    char name[256], description[256], icon[256], engine[256];
    int32_t size = 0;
    ASSERT_EQ(ui.GetEffectInfo(name, description, icon, engine, &size), 0);
    EXPECT_STREQ(name, "Sound Warmer");
    EXPECT_STREQ(description, "Sound Warmer Effect");
    EXPECT_STREQ(icon, "WARM.ICO");
    EXPECT_STREQ(engine, "KWECHO32.DLL");
    EXPECT_EQ(size, 104);
    EXPECT_EQ(ui.GetEffectInfo(nullptr, description, icon, engine, &size), kEffectInvalidParameter);
    EXPECT_EQ(ui.GetEffectInfo(name, nullptr, icon, engine, &size), kEffectInvalidParameter);
    EXPECT_EQ(ui.GetEffectInfo(name, description, icon, nullptr, &size), kEffectInvalidParameter);
    EXPECT_EQ(ui.GetEffectInfo(name, description, icon, engine, nullptr), kEffectInvalidParameter);
    // A null icon buffer answers with a different code from the other four pointers, which are
    // refused as invalid parameters.
    EXPECT_EQ(ui.GetEffectInfo(name, description, nullptr, engine, &size), kEffectInfoException);
    std::vector<uint8_t> block(104);
    // The two refusals differ in what is lacking: here there is a window but no block, in the next
    // call a block but no window.
    EXPECT_EQ(ui.ShowEffectDialog(GetDesktopWindow(), nullptr, "", fx::Pcm16(44100, 2), nullptr),
              kEffectInvalidParameter);
    EXPECT_EQ(ui.ShowEffectDialog(nullptr, nullptr, "", fx::Pcm16(44100, 2), block.data()), kEffectInvalidParameter);
}

TEST(SoundWarmerUi, OkWritesTheBlockAndTheNextUseStartsFromIt) {
    fx::UiLibrary ui("KWTORVUI.DLL");
    ASSERT_TRUE(ui.ShowEffectDialog);
    std::vector<uint8_t> block(104);
    const WAVEFORMATEX stereo = fx::Pcm16(44100, 2);
    // Starts at -1, so a help window that never shows fails the length check below.
    std::atomic<int> helpLength{-1};
    const int32_t accepted = ShowWhile(ui, stereo, block.data(), [&](HWND dialog) {
        // Posted because a sent message returns only when its handler is done. If the handler runs
        // the help window's own loop, this thread would be stuck and could not close the help.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kHelp, BN_CLICKED), 0);
        if (HWND help = WaitForDialog("Sound Warmer Help")) {
            helpLength = GetWindowTextLengthA(GetDlgItem(help, kHelpText));
            PostMessageA(help, WM_COMMAND, MAKEWPARAM(kHelpClose, BN_CLICKED), 0);
        }
        // Waits, again for ten seconds at most, until the help window is gone, so that the main
        // dialog is worked without the help still open over it.
        for (int i = 0; i < 1000 && FindWindowA("#32770", "Sound Warmer Help"); ++i) Sleep(10);
        // TBM_SETPOS moves the slider without notifying the parent window, so the 60 gets into the
        // block only if the dialog reads the slider's position itself.
        SendMessageA(GetDlgItem(dialog, kAmount), TBM_SETPOS, TRUE, 60);
        Click(dialog, kLeft);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(accepted, 0);
    EXPECT_GT(helpLength.load(), 400) << "the help shows its text";
    const uint8_t* b = block.data();
    // Each row is a byte offset, the width of the word there and its expected value. The 60 at 70
    // is the slider position set above. The 742 at 72 is a length in ms: 65,520 values at 44,100 x
    // 2 = 88,200 values a second last 742.86 ms, cut to 742.
    struct {
        size_t offset;
        int width;
        int32_t value;
    } words[] = {{0, 4, 1},  {4, 4, 0},  {8, 4, 2},  {12, 4, 0}, {16, 4, 1}, {20, 2, 0},  {40, 2, 1},
                 {42, 2, 0}, {44, 2, 0}, {46, 2, 0}, {48, 4, 1}, {68, 2, 35}, {70, 2, 60}, {72, 2, 742}};
    // The width picks the read: 4 bytes as a 32-bit word, otherwise a signed 16-bit one. Reading a
    // 2-byte word as 4 would mix in its neighbour.
    for (const auto& w : words)
        EXPECT_EQ(w.width == 4 ? BlockGet<int32_t>(b, w.offset) : BlockGet<int16_t>(b, w.offset), w.value)
            << "offset " << w.offset;
    // The 18 bytes of the format fill 22 to 39, right up to the word at 40.
    EXPECT_EQ(std::memcmp(b + 22, &stereo, 18), 0) << "the format is copied at 22";
    // Samples the gaps: 52, 60 and 67 lie between the words at 48 and 68, and 74, 90 and 103
    // between the end of the word at 72 and the block's last byte. The block began zeroed, so a
    // stray write there shows.
    for (size_t i : {52, 60, 67, 74, 90, 103}) EXPECT_EQ(b[i], 0) << "byte " << i << " is nobody's";

    // The second use opens with the first one's choices; Cancel leaves them as they were.
    std::atomic<int> shownAmount{0};
    std::atomic<bool> leftShown{false};
    const int32_t cancelled = ShowWhile(ui, stereo, block.data(), [&](HWND dialog) {
        shownAmount = static_cast<int>(SendMessageA(GetDlgItem(dialog, kAmount), TBM_GETPOS, 0, 0));
        leftShown = IsDlgButtonChecked(dialog, kLeft) == BST_CHECKED;
        // Moved away from 60 before Cancel, so that finding 60 in the block afterwards proves the
        // change was dropped.
        SendMessageA(GetDlgItem(dialog, kAmount), TBM_SETPOS, TRUE, 30);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(cancelled, kEffectCancelled);
    EXPECT_EQ(shownAmount.load(), 60);
    EXPECT_TRUE(leftShown.load());
    EXPECT_EQ(BlockGet<int16_t>(b, 70), 60);
    // This word was 1 after the first use and is 2 now, so it moves on even when the dialog is
    // cancelled.
    EXPECT_EQ(BlockGet<int32_t>(b, 48), 2);
}

TEST(SoundWarmerUi, AMonoSoundDisablesTheStereoOptions) {
    fx::UiLibrary ui("KWTORVUI.DLL");
    ASSERT_TRUE(ui.ShowEffectDialog);
    // The length of 65,520 values in ms; below 2,000 values a second it keeps the 16-bit word's largest.
    const struct {
        // One channel gives one value per sample: 65,520 / 22,050 is 2.9714 s, stored as 2971. At
        // 1,000 a second the length would be 65,520 ms, more than a signed 16-bit word holds, so
        // 32,767 is stored.
        uint32_t rate;
        int16_t spanMs;
    } cases[] = {{22050, 2971}, {2000, 32760}, {1000, 32767}, {1, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<uint8_t> block(104);
        // Both start as true, so the checks below fail if the user's part never ran.
        std::atomic<bool> groupEnabled{true}, radioEnabled{true};
        const int32_t result = ShowWhile(ui, fx::Pcm16(c.rate, 1), block.data(), [&](HWND dialog) {
            groupEnabled = IsWindowEnabled(GetDlgItem(dialog, kStereoGroup)) != FALSE;
            radioEnabled = IsWindowEnabled(GetDlgItem(dialog, kRight)) != FALSE;
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(groupEnabled.load());
        EXPECT_FALSE(radioEnabled.load());
        // Mono puts 3 at 16 and 1 at 44, where the stereo sound with Left chosen had 1 and 0.
        EXPECT_EQ(BlockGet<int32_t>(block.data(), 16), 3);
        EXPECT_EQ(BlockGet<int16_t>(block.data(), 44), 1);
        // Nobody moved the slider here, so 35 is the amount a zeroed block opens with.
        EXPECT_EQ(BlockGet<int16_t>(block.data(), 70), 35);
        EXPECT_EQ(BlockGet<int16_t>(block.data(), 72), c.spanMs);
    }
}

}  // namespace
