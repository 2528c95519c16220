// The WMA export dialog of the editor.
#include "conversion/WMAExport.h"

TWMAExportForm* WMAExportForm = nullptr;

TWMAExportForm::TWMAExportForm(vcl::TComponent* owner) : vcl::TForm(owner, "TWMAExportForm") { Name = "WMAExportForm"; }

// The encoder library is not part of this build yet: no encoder can be listed.
int TWMAExportForm::LoadEncoders() { return -1; }

int TWMAExportForm::LoadOutputFormats() { return -1; }

void TWMAExportForm::SetExportFileName(const std::string&) {}
