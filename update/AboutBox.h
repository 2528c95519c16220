// The about window: the product's logo, version, web address and copyright, and the way to the list of
// file versions.
#pragma once

#include <functional>
#include <string>

#include "controls/EQBmpBtn.h"
#include "controls/ProductLogo.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

constexpr const char* kMakerWebAddress = "www.arvaneaudio.com";
constexpr const char* kCopyrightLine = "Copyright (c) Arvane Audio. All rights reserved.";
// The page of the maker's site that the web address opens: the home page.
constexpr const char* kHomePage = "/";

class TAboutBox : public vcl::TForm {
public:
    explicit TAboutBox(vcl::TComponent* owner);

    vcl::TImage* KTRImage;
    vcl::TLabel* Version;
    vcl::TLabel* WebLabel;
    vcl::TLabel* CopyrightLabel;
    TEQBmpButton* OKButton;
    TEQBmpButton* ShowVersionsButton;
    // Opens a page of the maker's site given by its path; the program sets it at start so that the
    // page goes through its web links. Unset, the web address opens nothing.
    std::function<void(const std::string& page)> OpenWebPage;

private:
    void FormCreate();
    void ShowVersionsButtonClick();
};

// Made at program start, lives until the program ends.
extern TAboutBox* AboutBox;
