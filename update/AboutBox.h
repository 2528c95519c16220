// The about window: the product's logo, version, web address and copyright, and the way to the list of
// file versions.
#pragma once

#include <functional>
#include <string>

#include "controls/EQBmpBtn.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

constexpr const char* kMakerWebAddress = "www.arvaneaudio.com";
constexpr const char* kCopyrightLine = "Copyright (c) Arvane Audio. All rights reserved.";

class TAboutBox : public vcl::TForm {
public:
    explicit TAboutBox(vcl::TComponent* owner);

    vcl::TImage* KTRImage;
    vcl::TLabel* Version;
    vcl::TLabel* WebLabel;
    vcl::TLabel* CopyrightLabel;
    TEQBmpButton* OKButton;
    TEQBmpButton* ShowVersionsButton;
    // Opens the maker's home page; the program passes the address through its web links.
    std::function<void(const std::string& address)> OpenWebPage;

private:
    void FormCreate();
    void ShowVersionsButtonClick();
};

// Made at program start, lives until the program ends.
extern TAboutBox* AboutBox;
