// File versions: the fixed version of a file, and the window that lists the program's libraries and
// programs with theirs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TFileVersionInfo {
public:
    // Fills the fields from the file's fixed version; clears them and returns false when it has none.
    bool Read(const std::string& path);
    void Clear();

    std::string Version;  // major.minor.release
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Release = 0;
    uint32_t Build = 0;
};

constexpr const char* kNoVersionFound = "No version found.";

// One row of the version list: the file's name and its version ("2.1.0.15" or kNoVersionFound).
struct TFileVersionRow {
    std::string Name;
    std::string Version;
};

// Every ".exe", ".dll" and ".ocx" in the folder and its subfolders (a subfolder with such a name is
// listed too), in the order found. Folders are reached by full path; the current directory stays.
// unreadable receives the folders that could not be searched.
std::vector<TFileVersionRow> ListFileVersions(const std::string& folder, std::vector<std::string>* unreadable = nullptr);

// The text the copy button puts on the clipboard.
std::string FileVersionsText(const std::vector<TFileVersionRow>& rows);

class TVersionInfoForm : public vcl::TForm {
public:
    explicit TVersionInfoForm(vcl::TComponent* owner);
    ~TVersionInfoForm() override;

    vcl::TListView* VersionInfoListView;
    vcl::TButton* CopyButton;
    vcl::TButton* CloseButton;
    // The folder listed; empty: the program's folder.
    std::string Folder;

private:
    void FormShow();
    void CopyButtonClick();
    TFileVersionInfo* versionInfo_ = nullptr;
};
