// The WMA export dialog used for the burn list.
#include "conversion/WMAExportForBurn.h"

TWMAExportFormForBurn* WMAExportFormForBurn = nullptr;

TWMAExportFormForBurn::TWMAExportFormForBurn(vcl::TComponent* owner) : vcl::TForm(owner, "TWMAExportFormForBurn") { Name = "WMAExportFormForBurn"; }

bool WmaExportAutoStart = false;
bool WmaExportCancelled = false;
int32_t WmaExportError = 0;

// The encoder library is not part of this build yet: the preparation fails as without it.
void TWMAExportFormForBurn::ExportFile(const std::string&, const std::string&) { WmaExportError = 487; }
