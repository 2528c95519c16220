// File versions and the version list window.
#include "update/VersionInfo.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>

#include "services/PlayerEngine.h"
#include "vcl/Clipbrd.h"
#include "vcl/Dialogs.h"

namespace {

bool HasListedExtension(const std::string& name) {
    // Both the listed extensions and the cut below are four characters long; a shorter name would
    // make the substr offset wrap round.
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".exe" || extension == ".dll" || extension == ".ocx";
}

std::string VersionColumn(const std::string& path) {
    TFileVersionInfo info;
    if (!info.Read(path)) return kNoVersionFound;
    return info.Version + "." + std::to_string(info.Build);
}

// A drive root ("C:\") keeps its separator; any other folder gets one.
std::string WithSeparator(const std::string& folder) {
    if (folder.size() == 3 && folder[1] == ':') return folder;
    return folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
}

void ListFolder(const std::string& folder, std::vector<TFileVersionRow>& rows, std::vector<std::string>* unreadable,
                int depth) {
    // Deep enough for any real program folder, and an end for folders linked into themselves.
    if (depth > 32) return;
    // Entry names are appended directly to this prefix, for the search pattern, the version lookup
    // and the recursion alike.
    const std::string prefix = WithSeparator(folder);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((prefix + "*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        // File not found only means that nothing matched, as in an empty drive root, and is not
        // reported. Other failures, such as denied access, name the folder to the caller if it
        // passed a list; the listing goes on with the next folder either way.
        if (GetLastError() != ERROR_FILE_NOT_FOUND && unreadable) unreadable->push_back(folder);
        return;
    }
    do {
        const std::string name = entry.cFileName;
        // Every folder below a root lists itself and its parent; following them would recurse
        // without leaving the tree.
        if (name == "." || name == "..") continue;
        if (entry.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) {
            if (HasListedExtension(name)) rows.push_back({name, VersionColumn(prefix + name)});
            ListFolder(prefix + name, rows, unreadable, depth + 1);
        } else if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && HasListedExtension(name)) {
            rows.push_back({name, VersionColumn(prefix + name)});
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

}  // namespace

void TFileVersionInfo::Clear() {
    Version.clear();
    Major = Minor = Release = Build = 0;
}

bool TFileVersionInfo::Read(const std::string& path) {
    // Clearing first means that a failed read never leaves the numbers of an earlier file behind.
    Clear();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // Zero covers a file without a version resource as well as one that cannot be opened.
    if (size == 0) return false;
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\" is the fixed version structure. VerQueryValueA sets fixed to point into
    // data, so the numbers must be copied out before data goes away. The length is checked before
    // any field is read.
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Each 32-bit word packs two numbers, the higher one first. An MS word of 0x00020001 and an LS
    // word of 0x0000000F give 2, 1, 0 and 15.
    Major = HIWORD(fixed->dwFileVersionMS);
    Minor = LOWORD(fixed->dwFileVersionMS);
    Release = HIWORD(fixed->dwFileVersionLS);
    Build = LOWORD(fixed->dwFileVersionLS);
    Version = std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release);
    return true;
}

std::vector<TFileVersionRow> ListFileVersions(const std::string& folder, std::vector<std::string>* unreadable) {
    std::vector<TFileVersionRow> rows;
    // The top folder is depth 0, and ListFolder adds one for each level. The rows of a subfolder
    // land between those of its parent, at the point where it was found.
    ListFolder(folder, rows, unreadable, 0);
    return rows;
}

std::string FileVersionsText(const std::vector<TFileVersionRow>& rows) {
    std::string text;
    // Each row carries a line break on both sides, so two rows are separated by an empty line. The
    // tab lets a spreadsheet split name and version into columns.
    for (const TFileVersionRow& row : rows) text += "\r\n" + row.Name + "\t" + row.Version + "\r\n";
    return text;
}

TVersionInfoForm::TVersionInfoForm(vcl::TComponent* owner) : vcl::TForm(owner, "TVersionInfoForm") {
    Name = "VersionInfoForm";
    SetCaption("File Versions Info...");
    SetBorderStyle(vcl::bsSingle);
    SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
    Position = vcl::poScreenCenter;
    SetClientSize(420, 330);

    VersionInfoListView = new vcl::TListView(this);
    VersionInfoListView->SetParent(this);
    VersionInfoListView->SetBounds(8, 8, 404, 270);
    VersionInfoListView->SetViewStyle(vcl::vsReport);
    VersionInfoListView->SetGridLines(true);
    VersionInfoListView->SetReadOnly(true);
    // The view sorts by its text, so the rows may appear in another order than ListFileVersions
    // returns them.
    VersionInfoListView->SetSortType(vcl::stText);
    VersionInfoListView->Columns().Add()->SetCaption("File Name");
    VersionInfoListView->Columns().Add()->SetCaption("Version");

    CopyButton = new vcl::TButton(this);
    CopyButton->SetParent(this);
    CopyButton->SetCaption("Copy file versions to clipboard");
    CopyButton->SetBounds(8, 290, 200, 28);
    CopyButton->OnClick = [this](vcl::TObject*) { CopyButtonClick(); };

    CloseButton = new vcl::TButton(this);
    CloseButton->SetParent(this);
    CloseButton->SetCaption("Close");
    CloseButton->SetBounds(332, 290, 80, 28);
    CloseButton->OnClick = [this](vcl::TObject*) { Close(); };

    // The list is filled on each show rather than here, so Folder can be set after construction
    // and a reopened window reads the disk again.
    OnShow = [this](vcl::TObject*) { FormShow(); };
}

TVersionInfoForm::~TVersionInfoForm() { delete versionInfo_; }

void TVersionInfoForm::FormShow() {
    if (!versionInfo_) versionInfo_ = new TFileVersionInfo;
    VersionInfoListView->Items().BeginUpdate();
    // Rows from an earlier show are dropped; otherwise every file would appear twice when the
    // window is shown again.
    VersionInfoListView->Items().Clear();
    std::vector<std::string> unreadable;
    // Listed without pumping messages: a Close meanwhile would free the window under the listing.
    for (const TFileVersionRow& row : ListFileVersions(Folder.empty() ? ProgramFolder() : Folder, &unreadable)) {
        vcl::TListItem* item = VersionInfoListView->Items().Add();
        item->SetCaption(row.Name);
        item->SubItems().Add(row.Version);
    }
    // The column widths are set after this point because they are measured from the rows present.
    // The header text counts too, so the titles stay readable when the list is empty.
    VersionInfoListView->Items().EndUpdate();
    // Both columns sized to what they hold.
    for (int column = 0; column < 2; ++column)
        SendMessageA(VersionInfoListView->Handle(), LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER);
    // One message stands for all unreadable folders. It comes last because a message box pumps
    // messages, and by then this method has nothing left to do with the list.
    if (!unreadable.empty())
        vcl::ShowMessageBox(Handle(), "Error occurred by trying to change directory", "Warning",
                            MB_ICONWARNING | MB_OK);
}

void TVersionInfoForm::CopyButtonClick() {
    OutputDebugStringA("Inside Copy to clipboard button");
    std::vector<TFileVersionRow> rows;
    // The rows are read back from the view instead of the disk, so the clipboard gets what the
    // window shows, in the same order.
    for (int i = 0; i < VersionInfoListView->Items().Count(); ++i) {
        vcl::TListItem* item = VersionInfoListView->Items()[i];
        rows.push_back({item->Caption(), item->SubItems().Count() > 0 ? item->SubItems()[0] : std::string()});
    }
    OutputDebugStringA("Inside Copy to clipboard button : Before copying data to clipboard");
    vcl::Clipboard().SetAsText(FileVersionsText(rows));
    OutputDebugStringA("Inside Copy to clipboard button : After copying data to clipboard");
}
