// The burn window.
#include "cd/CDBurnUnit.h"

#include <windows.h>

TCDBurnForm* CDBurnForm = nullptr;

TCDBurnForm::TCDBurnForm(vcl::TComponent* owner) : vcl::TForm(owner, "TCDBurnForm") { Name = "CDBurnForm"; }

// The burn list is not part of this build yet: every file is refused.
bool AddFileToBurnList(const std::string& path, bool deleteOnRemove) { return false; }

bool UseLobbarn = false;

namespace {

// The default value of a key, when it names an existing file.
std::string ExistingFileOfKey(HKEY root, const char* subKey) {
    char path[MAX_PATH * 2] = {};
    LONG size = sizeof path;
    if (RegQueryValueA(root, subKey, path, &size) != ERROR_SUCCESS) return std::string();
    std::string file(path);
    if (file.empty() || GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
    return file;
}

}  // namespace

bool IsCDEngineRegistered() {
    return !ExistingFileOfKey(HKEY_CLASSES_ROOT, "CLSID\\{3663311B-6CAC-11D1-9296-444553540000}\\InprocServer32").empty();
}

std::string GetLobbarnPath() {
    return ExistingFileOfKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Lobbarn.exe");
}
