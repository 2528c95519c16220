// The settings value: the temp folder that follows from it, and changes made outside its owner.
#include <gtest/gtest.h>

#include "ServicesFixtures.h"
#include "services/Settings.h"

namespace {

// Puts the settings back as they were after each test.
class SettingsTest : public ::testing::Test {
  protected:
    ~SettingsTest() override {
        // The owner set by a test may capture that test's local variables, which are gone by now,
        // so it is removed before anything else happens.
        SetSettingsOwner({});
        SetSettings(saved_);
    }

  private:
    // Read when the fixture is built, before the test body can change anything.
    TSettings saved_ = Settings();
};

TEST_F(SettingsTest, TempFilesFolderIsTheSettingsFolderOrTheSystems) {
    const std::string system = SystemTempFolder();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.back(), '\\');

    TempFolder folder;
    const std::string bare = folder.Path().substr(0, folder.Path().size() - 1);
    // A folder that does not exist, or none at all, falls back to the system's, so the result can
    // be used without a further check.
    const struct {
        std::string settings;
        std::string used;
    } cases[] = {
        {folder.Path(), folder.Path()},
        {bare, folder.Path()},  // the "\" is added
        {folder / "gone", system},
        {"", system},
    };
    for (const auto& c : cases) {
        TSettings settings;
        settings.TempFilesPath = c.settings;
        SetSettings(settings);
        EXPECT_EQ(TempFilesFolder(), c.used) << c.settings;
    }
}

// SetSettings stores silently, while ChangeSettings stores and also calls the owner. If both
// called it, an owner that publishes from its callback would call itself again.
TEST_F(SettingsTest, OnlyChangesFromOutsideReachTheOwner) {
    int calls = 0;
    TSettings seen;
    SetSettingsOwner([&](const TSettings& settings) {
        ++calls;
        seen = settings;
    });
    TSettings settings;
    settings.RipPath = "C:\\Music\\";
    SetSettings(settings);
    EXPECT_EQ(calls, 0) << "the owner's own publishing is not sent back to it";

    settings.CheckForUpdate = true;
    ChangeSettings(settings);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen.CheckForUpdate);
    // The owner receives the whole value, not just the changed field.
    EXPECT_EQ(seen.RipPath, "C:\\Music\\");
    EXPECT_TRUE(Settings().CheckForUpdate);
}

}  // namespace
