// The one message-box seam of the program and the common file and colour dialogs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

using TMessageBoxHook =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, unsigned flags)>;

// Every message box of the program goes through here. Returns what MessageBoxA returns
// (IDOK, IDYES, IDNO, IDCANCEL, ...) or what the installed hook answers.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags);

// Replaces the real MessageBoxA with a hook (tests answer boxes this way); nullptr restores it.
void SetMessageBoxHook(TMessageBoxHook hook);

// A box with the application's title and an OK button.
void ShowMessage(const std::string& text);

enum TOpenOption : uint32_t {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 4,
    ofPathMustExist = 1u << 5,
    ofFileMustExist = 1u << 6,
    ofCreatePrompt = 1u << 7,
    ofNoReadOnlyReturn = 1u << 8,
    ofEnableSizing = 1u << 9,
};
using TOpenOptions = uint32_t;

// GetOpenFileNameA over the properties below; Execute returns false when cancelled.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner = nullptr);
    virtual bool Execute();
    virtual bool Execute(HWND owner);

    std::string Filter;  // "Text|*.txt|All|*.*"
    int FilterIndex = 1;
    std::string DefaultExt;
    std::string InitialDir;
    std::string FileName;
    std::string Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    TStringList Files;  // every chosen file with its full path

protected:
    bool Run(HWND owner, bool save);
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner = nullptr);
    bool Execute() override;
    bool Execute(HWND owner) override;
};

// ChooseColorA; Color is a 0x00BBGGRR value.
class TColorDialog : public TComponent {
public:
    explicit TColorDialog(TComponent* owner = nullptr);
    bool Execute(HWND owner = nullptr);
    uint32_t Color = 0;
    bool FullOpen = false;
    uint32_t CustomColors[16] = {};
};

}  // namespace vcl
