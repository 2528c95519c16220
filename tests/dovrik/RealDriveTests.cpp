// The real drive backend over recorded device calls: which handle each ioctl goes to, and how long
// the handle that holds the tray lock stays open.
#include "CdDrive.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Device calls that only record: every open gives a new handle, controls succeed unless told.
class RecordedCalls : public cddrive::DeviceCalls {
public:
    struct Call {
        void* device;
        uint32_t code;
        int prevent;  // the lock flag of a media-removal call, else -1
    };
    void* Open(char) override {
        void* h = reinterpret_cast<void*>(uintptr_t(++opened));
        open.insert(h);
        return h;
    }
    bool Control(void* device, uint32_t code, const void* in, uint32_t inSize, void*, uint32_t, uint32_t* got) override {
        EXPECT_TRUE(open.count(device)) << "a call on a closed handle";
        int prevent = -1;
        if (code == IOCTL_STORAGE_MEDIA_REMOVAL && in && inSize >= sizeof(PREVENT_MEDIA_REMOVAL))
            prevent = static_cast<const PREVENT_MEDIA_REMOVAL*>(in)->PreventMediaRemoval ? 1 : 0;
        controls.push_back({device, code, prevent});
        if (got) *got = 0;
        return !failLocks || prevent != 1;
    }
    void Close(void* device) override {
        EXPECT_TRUE(open.erase(device)) << "closed twice or never opened";
    }
    int opened = 0;
    std::set<void*> open;
    std::vector<Call> controls;
    bool failLocks = false;
};

TEST(RealDrive, TheTrayLockKeepsItsHandleUntilTheUnlock) {
    auto calls = std::make_shared<RecordedCalls>();
    std::unique_ptr<cddrive::Drive> drive = cddrive::OpenRealDrive('E', calls);

    ASSERT_TRUE(drive->LockTray(true));
    ASSERT_EQ(calls->controls.size(), 1u);
    void* lock = calls->controls[0].device;
    EXPECT_EQ(calls->controls[0].prevent, 1);
    EXPECT_EQ(calls->open, std::set<void*>{lock}) << "the lock's handle stays open";

    // Other calls meanwhile use handles of their own; a second lock adds nothing.
    drive->MediaPresent();
    drive->Stop();
    EXPECT_TRUE(drive->LockTray(true));
    EXPECT_EQ(calls->open, std::set<void*>{lock});
    ASSERT_EQ(calls->controls.size(), 3u);
    EXPECT_NE(calls->controls[1].device, lock);
    EXPECT_NE(calls->controls[2].device, lock);

    // The unlock goes to the lock's handle, which then closes.
    ASSERT_TRUE(drive->LockTray(false));
    ASSERT_EQ(calls->controls.size(), 4u);
    EXPECT_EQ(calls->controls[3].device, lock);
    EXPECT_EQ(calls->controls[3].prevent, 0);
    EXPECT_TRUE(calls->open.empty());

    // Locked again, the drive going away lets the lock go with it.
    ASSERT_TRUE(drive->LockTray(true));
    EXPECT_EQ(calls->open.size(), 1u);
    drive.reset();
    EXPECT_TRUE(calls->open.empty());
}

TEST(RealDrive, ARefusedLockKeepsNoHandle) {
    auto calls = std::make_shared<RecordedCalls>();
    calls->failLocks = true;
    std::unique_ptr<cddrive::Drive> drive = cddrive::OpenRealDrive('E', calls);
    EXPECT_FALSE(drive->LockTray(true));
    EXPECT_TRUE(calls->open.empty());
    // An unlock with nothing held still asks the drive, on a handle of its own.
    EXPECT_TRUE(drive->LockTray(false));
    ASSERT_EQ(calls->controls.size(), 2u);
    EXPECT_EQ(calls->controls[1].prevent, 0);
    EXPECT_TRUE(calls->open.empty());
}

}  // namespace
