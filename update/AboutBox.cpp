// The about window.
#include "update/AboutBox.h"

#include <windows.h>

#include "services/Util.h"
#include "update/VersionInfo.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(vcl::TComponent* owner) : vcl::TForm(owner, "TAboutBox") {
    Name = "AboutBox";
    SetBorderStyle(vcl::bsNone);
    SetBorderIcons(0);
    Position = vcl::poScreenCenter;
    SetClientSize(360, 240);

    KTRImage = new vcl::TImage(this);
    KTRImage->SetParent(this);
    KTRImage->SetBounds(12, 8, 336, 40);

    Version = new vcl::TLabel(this);
    Version->SetParent(this);
    Version->SetBounds(12, 52, 336, 16);

    WebLabel = new vcl::TLabel(this);
    WebLabel->SetParent(this);
    WebLabel->SetBounds(12, 0, 336, 16);
    WebLabel->Cursor = vcl::crHandPoint;
    WebLabel->OnClick = [this](vcl::TObject*) {
        if (OpenWebPage) OpenWebPage(kHomePage);
    };

    CopyrightLabel = new vcl::TLabel(this);
    CopyrightLabel->SetParent(this);
    CopyrightLabel->SetBounds(12, 0, 336, 16);

    OKButton = new TEQBmpButton(this);
    OKButton->SetParent(this);
    OKButton->SetCaption("OK");
    OKButton->SetBounds(268, 200, 80, 28);
    OKButton->OnClick = [this](vcl::TObject*) { Close(); };

    ShowVersionsButton = new TEQBmpButton(this);
    ShowVersionsButton->SetParent(this);
    ShowVersionsButton->SetCaption("Show File &Versions...");
    ShowVersionsButton->SetBounds(12, 200, 160, 28);
    ShowVersionsButton->OnClick = [this](vcl::TObject*) { ShowVersionsButtonClick(); };
    // No state pictures: the push-button frame gives both buttons their face.
    for (TEQBmpButton* button : {OKButton, ShowVersionsButton}) button->SetDraw3dBorder(true);

    OnCreate = [this](vcl::TObject*) { FormCreate(); };
}

void TAboutBox::FormCreate() {
    SetCaption("About Arvane Audio Kestrune");
    Version->SetCaption("Version " + GetProductVersionText());
    // A program built without its logo still shows its version and address.
    LoadProductLogo(KTRImage->Picture());
    KTRImage->SetVisible(true);
    WebLabel->SetCaption(kMakerWebAddress);
    WebLabel->Font()->SetStyle(vcl::fsUnderline);
    CopyrightLabel->SetCaption(kCopyrightLine);
    CopyrightLabel->SetTop(OKButton->Top() - 45);
    WebLabel->SetTop(OKButton->Top() - 25);
    Version->SetTop(52);
    for (vcl::TLabel* label : {CopyrightLabel, WebLabel, Version}) label->Font()->SetColor(vcl::clBlack);
}

void TAboutBox::ShowVersionsButtonClick() {
    auto* form = new TVersionInfoForm(this);
    form->ShowModal();
    // ShowModal returns once the list is closed, so the form is given up only then; each click
    // makes a new one.
    form->Release();
}
