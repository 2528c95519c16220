// The product Ospalin.dll on Wine's own mixer (the null ALSA device of the test run): devices are
// found, selected, and a volume written is read back.
#include <gtest/gtest.h>

#include <windows.h>

#include "TestSupport.h"
#include "editor/MixerHelper.h"

// Walks the bound helper through one session in a fixed order: bind, start the callback thread,
// select the output device, then write its volume, read it back and restore the saved one. The
// input half runs only where an input device exists, and it too selects the device before asking
// for its sources. Both devices are deselected before the helper is unbound.
TEST(OspalinSmoke, WineMixerVolumesRoundTrip) {
    ASSERT_EQ(BindMixerHelper(testsupport::BinFolder()), "");
    if (MixerHelper.GetNumberOfOutputDevices() <= 0) GTEST_SKIP() << "no sound device in this prefix";
    ASSERT_EQ(MixerHelper.CreateKWMixCallbackThread(), 0u);
    ASSERT_EQ(MixerHelper.SelectOutputDevice(0), 0u);
    uint32_t maximum = 0;
    ASSERT_EQ(MixerHelper.GetOutputVolumeBounds(nullptr, &maximum), 0u);
    EXPECT_GT(maximum, 0u);
    uint32_t saved[2] = {0, 0};
    ASSERT_EQ(MixerHelper.GetCurrentOutputVolSetting(2, saved), 0u);
    const uint32_t half[2] = {maximum / 2, maximum / 2};
    ASSERT_EQ(MixerHelper.SetCurrentOutputVolSetting(2, half), 0u);
    uint32_t back[2] = {0, 0};
    ASSERT_EQ(MixerHelper.GetCurrentOutputVolSetting(2, back), 0u);
    // The mixer may round to its own steps, so one percent of the maximum is allowed: with a
    // maximum of 65535, the 32767 written may come back about 655 off.
    EXPECT_NEAR(double(back[0]), double(maximum / 2), maximum / 100.0);
    MixerHelper.SetCurrentOutputVolSetting(2, saved);

    if (MixerHelper.GetNumberOfInputDevices() > 0) {
        ASSERT_EQ(MixerHelper.SelectInputDevice(0), 0u);
        int32_t sources = 0;
        ASSERT_EQ(MixerHelper.GetNumberOfInputSources(&sources), 0u);
        EXPECT_GE(sources, 1) << "a wave-in without source lines still has its one source";
        char name[OSPALIN_SOURCE_NAME_SIZE] = {};
        EXPECT_EQ(MixerHelper.GetInputSourceDescription(0, name), 0u);
        EXPECT_EQ(MixerHelper.SelectInputSource(0), 0u);
        EXPECT_EQ(MixerHelper.IsCurrentInputSourceSelected(0), 1u);
    }
    MixerHelper.DeselectInputDevice();
    MixerHelper.DeselectOutputDevice();
    UnbindMixerHelper();
}
