// The version list of the about box over a folder made for the test: which files are listed, how
// their versions read, the window's sorted rows and the copied text.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "update/AboutBox.h"
#include "update/VersionInfo.h"

namespace {

// Tests the version list and the about box against real windows and a small folder of real and
// false program files. The folder is listed once by calling ListFileVersions directly and once
// through the form, which gets the same folder and must show the same five rows in sorted order.
// The about box is tested by its layout, by the pixels it paints and by a simulated click.
std::string Built(const std::string& name) { return testsupport::ReadAll(testsupport::BinFolder() + name); }

class VersionInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.WriteFile("next.dll", Built("TressikNext.dll"));
        folder.WriteFile("bare.DLL", Built("TressikBare.dll"));
        folder.WriteFile("readme.txt", "not a program");
        folder.WriteFile("fake.exe", "no program either");
        // A folder with the name of a DLL: it gets a row of its own without a version, and the
        // search must still go down into it to find inner.ocx.
        sub = folder.Path() + "plugins.dll";
        CreateDirectoryA(sub.c_str(), nullptr);
        folder.WriteFile("plugins.dll\\inner.ocx", Built("TressikNext.dll"));
    }
    // The file goes first because RemoveDirectory takes only empty folders. This runs before the
    // members are destroyed, so the temporary folder no longer holds a subfolder at that point.
    void TearDown() override {
        DeleteFileA((sub + "\\inner.ocx").c_str());
        RemoveDirectoryA(sub.c_str());
    }
    testsupport::TempFolder folder;
    std::string sub;
};

TEST_F(VersionInfoTest, ListsProgramFilesOfTheFolderAndItsSubfoldersWithTheirVersions) {
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, before);
    std::vector<TFileVersionRow> rows = ListFileVersions(folder.Path());
    // Sorted here because the test does not rely on the order of the listing.
    std::sort(rows.begin(), rows.end(), [](const TFileVersionRow& a, const TFileVersionRow& b) { return a.Name < b.Name; });
    // Six entries were made, counting the folder; readme.txt is the one left out, since files are
    // chosen by extension. fake.exe is listed although its content is only text.
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"bare.DLL", kNoVersionFound},  {"fake.exe", kNoVersionFound}, {"inner.ocx", "2.1.0.15"},
        {"next.dll", "2.1.0.15"},       {"plugins.dll", kNoVersionFound},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Name, expected[i].first);
        EXPECT_EQ(rows[i].Version, expected[i].second) << rows[i].Name;
    }
    char after[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, after);
    EXPECT_STREQ(before, after) << "the listing leaves the current directory alone";

    TFileVersionInfo info;
    ASSERT_TRUE(info.Read(folder.Path() + "next.dll"));
    EXPECT_EQ(info.Version, "2.1.0");
    EXPECT_EQ(info.Build, 15u);
    EXPECT_FALSE(info.Read(folder.Path() + "bare.DLL"));
    // The same object was filled from next.dll just before, so a failed read has to clear the old
    // values and not leave 2.1.0 standing.
    EXPECT_EQ(info.Version, "");
    EXPECT_EQ(info.Major, 0u);
}

TEST_F(VersionInfoTest, WindowShowsSortedRowsAndCopiesEachWithLineBreaks) {
    TVersionInfoForm form(nullptr);
    form.Folder = folder.Path();
    form.Show();
    vcl::TListItems& items = form.VersionInfoListView->Items();
    ASSERT_EQ(items.Count(), 5);
    EXPECT_EQ(items[0]->Caption(), "bare.DLL");
    EXPECT_EQ(items[2]->Caption(), "inner.ocx");
    EXPECT_EQ(items[2]->SubItems()[0], "2.1.0.15");
    form.Hide();

    // Every row has a line break before and after it, which leaves an empty line between two rows.
    EXPECT_EQ(FileVersionsText({{"a.dll", "2.1.0.15"}, {"b.exe", kNoVersionFound}}),
              "\r\na.dll\t2.1.0.15\r\n\r\nb.exe\tNo version found.\r\n");
}

TEST(AboutBoxTest, ShowsVersionAddressAndCopyrightAboveOk) {
    TAboutBox box(nullptr);
    box.DoCreate();
    EXPECT_EQ(box.Caption(), "About Arvane Audio Kestrune");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the version number open.
    EXPECT_EQ(box.Version->Caption().rfind("Version ", 0), 0u);
    EXPECT_EQ(box.WebLabel->Caption(), kMakerWebAddress);
    EXPECT_EQ(box.WebLabel->Top(), box.OKButton->Top() - 25);
    EXPECT_EQ(box.CopyrightLabel->Top(), box.OKButton->Top() - 45);
    EXPECT_EQ(box.Version->Top(), 52);
}

TEST(AboutBoxTest, PaintsTheLogoAboveTheVersion) {
    vcl::TBitmap logo;
    logo.LoadFromResourceName(GetModuleHandleA(nullptr), kLogoResource);
    // An image that failed to load would make the loops below compare nothing and pass.
    ASSERT_GT(logo.Width(), 0);
    TAboutBox box(nullptr);
    box.DoCreate();
    const RECT image = box.KTRImage->BoundsRect();
    EXPECT_EQ(logo.Width(), image.right - image.left) << "the picture fills its place";
    EXPECT_EQ(logo.Height(), image.bottom - image.top);
    EXPECT_LE(image.bottom, box.Version->Top());
    EXPECT_LE(image.right, box.ClientWidth());

    // What the box paints where the image is, pixel for pixel, is the logo.
    vcl::TBitmap shown(box.ClientWidth(), box.ClientHeight(), vcl::pf24bit);
    // The bitmap is filled with a glaring colour first, so that a spot the box does not paint
    // shows up as differing pixels instead of matching by chance.
    shown.Canvas().Brush().SetColor(vcl::clFuchsia);
    shown.Canvas().FillRect(RECT{0, 0, shown.Width(), shown.Height()});
    // The box draws its client area straight into the bitmap, so the test needs no visible window.
    SendMessageA(box.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shown.Canvas().Handle()), PRF_CLIENT);
    int differing = 0;
    for (int y = 0; y < logo.Height(); ++y)
        for (int x = 0; x < logo.Width(); ++x)
            if (shown.Canvas().Pixels(image.left + x, image.top + y) != logo.Canvas().Pixels(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(AboutBoxTest, TheWebAddressOpensTheHomePageThroughTheOpener) {
    TAboutBox box(nullptr);
    box.DoCreate();
    std::vector<std::string> opened;
    // Records the page instead of opening a browser.
    box.OpenWebPage = [&](const std::string& page) { opened.push_back(page); };
    const RECT label = box.WebLabel->BoundsRect();
    // A point just inside the label's corner, in the client coordinates of the box: the messages
    // are sent to the box's window, which has to find the label under the mouse itself.
    const LPARAM at = MAKELPARAM(label.left + 2, label.top + 2);
    SendMessageA(box.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(box.Handle(), WM_LBUTTONUP, 0, at);
    // Comparing the whole list also shows that one click opens one page.
    EXPECT_EQ(opened, std::vector<std::string>{kHomePage});
}

}  // namespace
