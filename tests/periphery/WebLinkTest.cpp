// Web links: the referral text and the site code from the registry, placed by the page's form and
// percent-encoded, so a stored text cannot change the address beyond its own value.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "MessageBoxAnswers.h"
#include "TestSupport.h"
#include "editor/WebLink.h"
#include "update/AboutBox.h"

namespace {

constexpr const char* kSiteKey = "Software\\Arvane Audio\\Kestrune 2\\Web Code";

// The site code under HKEY_LOCAL_MACHINE for the test's time; put back as it was afterwards.
class SiteCode {
public:
    // RegCreateKeyExA opens the key or makes it if it is missing. If that fails, for instance
    // without rights to write under HKEY_LOCAL_MACHINE, key_ stays null, so had_ stays false and
    // the destructor returns at once.
    SiteCode() {
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSiteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        char buffer[512];
        DWORD size = sizeof buffer, type = 0;
        had_ = key_ && RegQueryValueExA(key_, "Site Code", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == 0;
        // The size from the registry counts the closing null: "S7" comes back as 3 bytes and 2 are
        // kept. The test for zero stops an empty value from wrapping the unsigned size.
        if (had_) saved_.assign(buffer, size ? size - 1 : 0);
    }
    ~SiteCode() {
        if (!key_) return;
        if (had_) Set(saved_);
        else RegDeleteValueA(key_, "Site Code");
        RegCloseKey(key_);
    }
    void Set(const std::string& value) {
        // The length includes the closing null, as REG_SZ data should; the constructor takes that
        // byte off again when it reads.
        RegSetValueExA(key_, "Site Code", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    void Remove() { RegDeleteValueA(key_, "Site Code"); }

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    std::string saved_;
};

// The stored text goes in where the page has "ref=", otherwise it is appended after "?" or "&" and
// followed by "ktr"; the site code comes last. With "aff=42" and "S7", "/products/" ends in
// "?aff=42ktrS7", while "/go?ref=x" keeps its own "x" and gets no "ktr".
TEST(WebLinkTest, ReferralAndSiteCodeArePlacedByThePagesForm) {
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    SiteCode site;
    testsupport::MessageBoxAnswers boxes;
    const std::string host = kMakerWebSite;
    struct Case {
        const char* affiliate;  // null: no value stored
        const char* site;       // null: no value stored
        const char* url;
        std::string link;
    } cases[] = {
        {nullptr, nullptr, "/support/", host + "/support/?ref=ktr"},
        {"", nullptr, "/support/", host + "/support/?ref=ktr"},
        {nullptr, "S7", "/support/", host + "/support/?ref=ktrS7"},
        {"aff=42", "S7", "/products/", host + "/products/?aff=42ktrS7"},
        {"aff=42", nullptr, "?url=ktrmp3codec", host + "?url=ktrmp3codec&aff=42ktr"},
        {nullptr, nullptr, "/page?", host + "/page?ref=ktr"},
        // A page that already names the referral gets the text in its place and the site code at the end.
        {"aff=42", "S7", "/go?ref=x", host + "/go?aff=42xS7"},
    };
    // Both values are set or removed on every round, so a row never sees what the row before it
    // stored.
    for (const Case& c : cases) {
        if (c.affiliate) settings.SetString("Affiliate Code", c.affiliate);
        else RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Arvane Audio\\Kestrune\\Settings", "Affiliate Code");
        if (c.site) site.Set(c.site);
        else site.Remove();
        std::string link;
        BuildWebLink(c.url, link);
        EXPECT_EQ(link, c.link) << c.url << " affiliate " << (c.affiliate ? c.affiliate : "(none)");
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The first "=" of the stored text stays as the separator between name and value. The later "=",
// "&" and "#" are encoded, so "admin=1" stays part of the value of "ref" and "#top" starts no
// fragment.
TEST(WebLinkTest, StoredTextsAreEncodedSoTheyAddNothingToTheAddress) {
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    SiteCode site;
    settings.SetString("Affiliate Code", "ref=a b&admin=1#top");
    site.Set("x\" & calc.exe\r\n%");
    std::string link;
    BuildWebLink("/support/", link);
    EXPECT_EQ(link, std::string(kMakerWebSite) + "/support/?ref=a%20b%26admin%3D1%23topktrx%22%20%26%20calc.exe%0D%0A%25");
    EXPECT_EQ(link.find_first_of(" \"\r\n#"), std::string::npos);
}

std::vector<std::string> openedLinks;
void RecordLink(HWND, const std::string& link) { openedLinks.push_back(link); }

TEST(WebLinkTest, TheAboutBoxOpensTheHomePageThroughTheWebLinks) {
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    SiteCode site;
    settings.SetString("Affiliate Code", "aff=42");
    site.Set("S7");
    TAboutBox box(nullptr);
    box.DoCreate();
    ConnectAboutBox(box);
    openedLinks.clear();
    // SetLinkOpener hands back the opener it replaces, which is put back after the click so that
    // later tests don't record into openedLinks.
    const TLinkOpener shell = SetLinkOpener(RecordLink);
    const RECT label = box.WebLabel->BoundsRect();
    // A point two pixels inside the label, in the client coordinates of the box, because the mouse
    // messages are sent to the box's window.
    const LPARAM at = MAKELPARAM(label.left + 2, label.top + 2);
    SendMessageA(box.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(box.Handle(), WM_LBUTTONUP, 0, at);
    SetLinkOpener(shell);
    EXPECT_EQ(openedLinks, std::vector<std::string>{std::string(kMakerWebSite) + "/?aff=42ktrS7"});
}

}  // namespace
