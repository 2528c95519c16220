// The burn speed dialog.
#include "cd/OKBottomDlg.h"

TOKBottomDlg* OKBottomDlg = nullptr;

TOKBottomDlg::TOKBottomDlg(vcl::TComponent* owner) : vcl::TForm(owner, "TOKBottomDlg") { Name = "OKBottomDlg"; }
