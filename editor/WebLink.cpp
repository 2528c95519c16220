// Web links of the program: the maker's pages with the referral text and the site code.
#include "editor/WebLink.h"

#include <shellapi.h>

#include <cstring>
#include <memory>

#include "services/ErrorMessages.h"
#include "update/AboutBox.h"
#include "vcl/Forms.h"
#include "vcl/Registry.h"

namespace {

// Turns a page path or query into a full web address carrying the stored referral text and the
// site code, and hands it to a replaceable opener. BuildWebLink reads both registry values on each
// call, encodes them and works them into the page. OpenWebLink passes the result to linkOpener,
// which is the shell unless SetLinkOpener has put another in its place. The about box takes the
// same route through the handler that ConnectAboutBox installs.
constexpr const char* kSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kAffiliateValue = "Affiliate Code";
constexpr const char* kWebCodeKey = "Software\\Arvane Audio\\Kestrune 2\\Web Code";
constexpr const char* kSiteCodeValue = "Site Code";
constexpr const char* kNoAffiliate = "ref=";
constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryKey{185};

// Registry text goes into the address only as data: every byte but the unreserved ones (and the
// characters given in keep) becomes %XX, so a stored text cannot add parameters, fragments or blanks.
std::string PercentEncode(const std::string& text, const char* keep = "") {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // The test of c comes first because strchr also finds the terminating zero of keep, which
        // would let a zero byte through unencoded.
        if (unreserved || (c && std::strchr(keep, c))) {
            out += char(c);
        } else {
            out += '%';
            // The loop variable is unsigned, so both indexes stay within 0 to 15: "=" is 0x3D and
            // becomes "%3D".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void ShellOpenLink(HWND owner, const std::string& link) {
    ShellExecuteA(owner, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

TLinkOpener linkOpener = ShellOpenLink;

}  // namespace

void GetWebSiteCode(std::string& siteCode) {
    siteCode.clear();
    try {
        vcl::TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly(kWebCodeKey) && registry.ValueExists(kSiteCodeValue))
            siteCode = registry.ReadString(kSiteCodeValue);
    } catch (const std::exception&) {
        siteCode.clear();
    }
}

// Both failure branches show their message and then fall through to the last line, so a normal
// return never leaves code empty.
void ReadAffiliateCode(std::string& code) {
    code.clear();
    std::unique_ptr<vcl::TRegistry> registry;
    try {
        registry.reset(new vcl::TRegistry());
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgRegistryObject, MB_ICONERROR | MB_OK);
    }
    if (registry) {
        registry->SetRootKey(HKEY_CURRENT_USER);
        if (!registry->OpenKey(kSettingsKey, true)) {
            ShowResourceMessage(kMsgRegistryKey, MB_ICONERROR | MB_OK);
        } else {
            try {
                if (registry->ValueExists(kAffiliateValue)) code = registry->ReadString(kAffiliateValue);
            } catch (const std::exception&) {
                code.clear();
            }
        }
    }
    if (code.empty()) code = kNoAffiliate;
}

void BuildWebLink(const std::string& url, std::string& link) {
    std::string site, affiliate;
    GetWebSiteCode(site);
    ReadAffiliateCode(affiliate);
    // The referral text is a "name=value" pair: its first "=" stays, everything else is data.
    const size_t equals = affiliate.find('=');
    // "ref=a b=c" becomes "ref=a%20b%3Dc"; a text without "=" is encoded whole.
    affiliate = equals == std::string::npos
                    ? PercentEncode(affiliate)
                    : PercentEncode(affiliate.substr(0, equals)) + "=" + PercentEncode(affiliate.substr(equals + 1));
    site = PercentEncode(site);

    std::string page = url;
    const size_t ref = page.find("ref=");
    const size_t query = page.find('?');
    if (ref != std::string::npos) {
        // The site code goes on the end first, which leaves the offset in ref valid for the
        // replacement. No "ktr" is added here: with "ref=abc" and site code S1, "/buy?ref=ktr"
        // becomes "/buy?ref=abcktrS1".
        page += site;
        page.replace(ref, 4, affiliate);
    } else if (query != std::string::npos) {
        // "/p?x=1" gets an "&" before the referral text, while "/p?" already ends in its separator
        // and gets none.
        page += (query + 1 == page.size() ? "" : "&") + affiliate + "ktr" + site;
    } else {
        page += "?" + affiliate + "ktr" + site;
    }
    link = std::string(kMakerWebSite) + page;
}

void OpenWebLink(HWND owner, const std::string& url) {
    std::string link;
    BuildWebLink(url, link);
    if (!link.empty()) linkOpener(owner, link);
}

TLinkOpener SetLinkOpener(TLinkOpener opener) {
    TLinkOpener previous = linkOpener;
    // Null selects the shell opener again, so OpenWebLink can call linkOpener without a test.
    linkOpener = opener ? opener : ShellOpenLink;
    return previous;
}

void ConnectAboutBox(TAboutBox& box) {
    box.OpenWebPage = [](const std::string& page) {
        // Looked up when a page is opened, not when the box is connected; without a main window
        // the link opens with no owner.
        vcl::TCustomForm* main = vcl::Application->MainForm();
        OpenWebLink(main ? main->Handle() : nullptr, page);
    };
}
