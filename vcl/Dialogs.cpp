// The message-box seam and the common dialogs over comdlg32.
#include "vcl/Dialogs.h"

#include <commdlg.h>

#include <mutex>

#include "vcl/Forms.h"

namespace vcl {

namespace {

// The function-local static is built on first use, so a hook can be installed even while other
// globals are still being constructed.
std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

TMessageBoxHook& Hook() {
    static TMessageBoxHook hook;
    return hook;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags) {
    // The hook is copied under the lock and called after the lock is released. A hook may itself
    // open a box or install another hook, and std::mutex is not recursive, so calling it with the
    // lock held could deadlock.
    TMessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = Hook();
    }
    if (hook) return hook(owner, text, caption, flags);
    return MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
}

void SetMessageBoxHook(TMessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

void ShowMessage(const std::string& text) {
    HWND owner = nullptr;
    // HandleAllocated is asked first so that a message does not force the main form's window into
    // being; without that window the box simply has no owner.
    if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
        owner = Application->MainForm()->Handle();
    std::string title = Application ? Application->Title() : std::string();
    ShowMessageBox(owner, text, title, MB_OK);
}

// ---- TOpenDialog / TSaveDialog ----

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute() { return Execute(Application ? Application->ActiveFormHandle() : nullptr); }

bool TOpenDialog::Execute(HWND owner) { return Run(owner, false); }

// A cancelled or failed dialog returns before FileName, FilterIndex and Files are touched, so they
// change only on success.
bool TOpenDialog::Run(HWND owner, bool save) {
    // "Name|*.x|Name2|*.y" becomes the double-NUL-terminated list the common dialog wants.
    std::string filter = Filter;
    for (char& c : filter)
        if (c == '|') c = '\0';
    if (!filter.empty()) filter.append(2, '\0');

    const bool multi = (Options & ofAllowMultiSelect) != 0;
    std::vector<char> buffer(multi ? 64 * 1024 : MAX_PATH * 2, '\0');
    // The strict comparison leaves room for the closing NUL. A name that does not fit is left out
    // and the dialog starts with an empty name.
    if (FileName.size() < buffer.size()) FileName.copy(buffer.data(), FileName.size());

    // lpstrDefExt takes the extension without its dot, so ".txt" is passed as "txt".
    std::string defExt = DefaultExt;
    if (!defExt.empty() && defExt[0] == '.') defExt.erase(0, 1);

    // The structure only points into filter, defExt, buffer and the string members, so the locals
    // have to outlive the call.
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
    ofn.Flags = OFN_EXPLORER;
    if (Options & ofReadOnly) ofn.Flags |= OFN_READONLY;
    if (Options & ofOverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    if (Options & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
    if (Options & ofNoChangeDir) ofn.Flags |= OFN_NOCHANGEDIR;
    if (multi) ofn.Flags |= OFN_ALLOWMULTISELECT;
    if (Options & ofPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
    if (Options & ofFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
    if (Options & ofCreatePrompt) ofn.Flags |= OFN_CREATEPROMPT;
    if (Options & ofNoReadOnlyReturn) ofn.Flags |= OFN_NOREADONLYRETURN;
    if (Options & ofEnableSizing) ofn.Flags |= OFN_ENABLESIZING;

    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok) return false;

    FilterIndex = static_cast<int>(ofn.nFilterIndex);
    Files.Clear();
    // With several files chosen the buffer holds the folder, then each name, NUL-separated.
    std::string first(buffer.data());
    // For the folder C:\data with a.txt and b.txt, first has 7 characters and pos is 8, where
    // "a.txt" begins. The next name starts at 8 + 5 + 1 = 14, and the NUL at 20 ends the list.
    // With a single choice the byte at pos is already NUL and first is the full path.
    size_t pos = first.size() + 1;
    if (multi && pos < buffer.size() && buffer[pos] != '\0') {
        std::string dir = first;
        if (!dir.empty() && dir.back() != '\\') dir += '\\';
        while (pos < buffer.size() && buffer[pos] != '\0') {
            std::string name(buffer.data() + pos);
            Files.Add(dir + name);
            pos += name.size() + 1;
        }
        FileName = Files.Count() > 0 ? Files.Get(0) : std::string();
    } else {
        FileName = first;
        Files.Add(first);
    }
    return true;
}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

bool TSaveDialog::Execute() { return Execute(Application ? Application->ActiveFormHandle() : nullptr); }

bool TSaveDialog::Execute(HWND owner) { return Run(owner, true); }

// ---- TColorDialog ----

TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner) {
    for (uint32_t& c : CustomColors) c = 0x00FFFFFF;
}

bool TColorDialog::Execute(HWND owner) {
    if (!owner && Application) owner = Application->ActiveFormHandle();
    // The dialog writes into this copy, and it goes back to CustomColors only after OK, so
    // cancelling leaves the stored colours as they were.
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i) custom[i] = CustomColors[i];
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    cc.rgbResult = Color & 0x00FFFFFF;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_ANYCOLOR | (FullOpen ? CC_FULLOPEN : 0u);
    if (!ChooseColorA(&cc)) return false;
    Color = cc.rgbResult;
    for (int i = 0; i < 16; ++i) CustomColors[i] = custom[i];
    return true;
}

}  // namespace vcl
