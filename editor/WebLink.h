// Web links: every page the program opens is made here from a path or query on the maker's site.
#pragma once

#include <windows.h>

#include <string>

// The maker's web site; every page is this followed by its path or query.
constexpr const char* kMakerWebSite = "http://www.arvaneaudio.com";

// The full address of a page ("/support/", "?url=ktrmp3codec", ...) with the referral text and the
// site code added; the stored texts are percent-encoded, so they can add nothing but their own value.
void BuildWebLink(const std::string& url, std::string& link);
// The site code of this installation (HKEY_LOCAL_MACHINE, read only); empty when there is none.
void GetWebSiteCode(std::string& siteCode);
// The referral text ("ref=" when none is stored); registry failures are shown (183, 185).
void ReadAffiliateCode(std::string& code);
// Builds the link of the page and opens it through the link opener.
void OpenWebLink(HWND owner, const std::string& url);

// How a finished link is opened: by the shell, in the default browser. Returns the opener it
// replaces, so that a test can put its own in between and the old one back.
using TLinkOpener = void (*)(HWND owner, const std::string& link);
TLinkOpener SetLinkOpener(TLinkOpener opener);

class TAboutBox;
// Made at start: the about box's web address opens its page through OpenWebLink, owned by the
// application's main window.
void ConnectAboutBox(TAboutBox& box);
