// The WMA export dialog of the editor.
#include "conversion/WMAExport.h"

TWMAExportForm* WMAExportForm = nullptr;

TWMAExportForm::TWMAExportForm(vcl::TComponent* owner) : vcl::TForm(owner, "TWMAExportForm") { Name = "WMAExportForm"; }
