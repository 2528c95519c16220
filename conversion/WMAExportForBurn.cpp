// The WMA export dialog used for the burn list.
#include "conversion/WMAExportForBurn.h"

TWMAExportFormForBurn* WMAExportFormForBurn = nullptr;

TWMAExportFormForBurn::TWMAExportFormForBurn(vcl::TComponent* owner) : vcl::TForm(owner, "TWMAExportFormForBurn") { Name = "WMAExportFormForBurn"; }
