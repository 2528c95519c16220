// The burn window.
#include "cd/CDBurnUnit.h"

TCDBurnForm* CDBurnForm = nullptr;

TCDBurnForm::TCDBurnForm(vcl::TComponent* owner) : vcl::TForm(owner, "TCDBurnForm") { Name = "CDBurnForm"; }

// The burn list is not part of this build yet: every file is refused.
bool AddFileToBurnList(const std::string& path, bool deleteOnRemove) { return false; }
