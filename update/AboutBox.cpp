// The about window.
#include "update/AboutBox.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(vcl::TComponent* owner) : vcl::TForm(owner, "TAboutBox") { Name = "AboutBox"; }
