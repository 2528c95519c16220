// Small parts shared by the editor's dialogs: placing a control on a form, and opening the help file
// at a dialog's topic.
#pragma once

#include <windows.h>

#include <string>

#include "editor/Preferences.h"
#include "services/PlayerEngine.h"
#include "vcl/Forms.h"

// A new control of the form, named, with its caption (when given) and bounds, inside parent.
template <typename T>
T* PlaceControl(vcl::TForm* form, vcl::TWinControl* parent, const char* name, const std::string& caption, int left,
                int top, int width, int height) {
    auto* control = new T(form);
    control->Name = name;
    control->SetParent(parent);
    if (!caption.empty()) control->SetCaption(caption);
    control->SetBounds(left, top, width, height);
    return control;
}

// "KTR.chm" in the program folder: its table of contents, then the topic.
inline void OpenHelpTopic(HWND owner, DWORD topic) {
    if (!TPreferencesForm::ShowHtmlHelp) return;
    const std::string file = ProgramFolder() + "KTR.chm";
    TPreferencesForm::ShowHtmlHelp(owner, file, 0x0001, 0);
    TPreferencesForm::ShowHtmlHelp(owner, file, 0x000F, topic);
}
