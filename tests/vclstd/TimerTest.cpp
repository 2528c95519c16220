// Timers: ticks through the message loop, stopping when disabled or freed, restarting.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "vcl/ExtCtrls.h"

using namespace vcl;

namespace {

TEST(Timer, FiresAndStopsWhenDisabled) {
    TTimer timer;
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    };
    EXPECT_TRUE(timer.Running());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticks >= 3; }, 5000));

    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Running());
    int stopped = ticks;
    // A tick already queued must not arrive after the timer was disabled either.
    testsupport::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, stopped);

    timer.SetEnabled(true);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticks > stopped; }, 5000));
}

TEST(Timer, HandlerMayDisableItsOwnTimer) {
    // The progress window stops its poll timer from inside the tick.
    TTimer timer;
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        timer.SetEnabled(false);
    };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticks >= 1; }, 5000));
    testsupport::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, 1);
}

TEST(Timer, FreedTimerNeverTicks) {
    int ticks = 0;
    auto timer = std::make_unique<TTimer>();
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject*) { ++ticks; };
    Sleep(20);  // let ticks queue up for a timer about to go
    timer.reset();
    testsupport::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, 0);
}

TEST(Timer, IdleStates) {
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    timer.SetInterval(0);  // no interval, no timer
    EXPECT_FALSE(timer.Running());
    timer.SetEnabled(false);
    timer.SetInterval(50);
    EXPECT_FALSE(timer.Running());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Running());
}

TEST(Timer, OwnerFreesItsTimer) {
    int ticks = 0;
    auto owner = std::make_unique<TComponent>();
    auto* timer = new TTimer(owner.get());
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject*) { ++ticks; };
    owner.reset();
    testsupport::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
