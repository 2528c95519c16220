/*
 * Builds the controls that the program's windows have in common and moves the user from one window
 * to another. Each maker creates a control with its owner, names it, parents it and gives it a
 * caption, a place or pictures where it has them; the two kinds of button share one template for
 * the common steps. Tabs are face buttons with a fixed picture set and top edge, and the logo is
 * placed from where the visible tabs end.
 */
#include "cd/WindowParts.h"

#include <algorithm>
#include <string>

#include "controls/ButtonPictures.h"
#include "services/PlayerEngine.h"

namespace cdwindow {

vcl::TLabel* MakeLabel(TCoolForm* owner, const char* name, const char* caption, int left, int top, int width) {
    auto* l = new vcl::TLabel(owner);
    l->Name = name;
    l->SetParent(owner);
    l->SetCaption(caption);
    l->SetBounds(left, top, width, 16);
    return l;
}

namespace {
// Does the steps common to both button classes; size and pictures are left to the caller, which
// knows the class.
template <typename Button>
Button* MakeButton(vcl::TWinControl* owner, const char* name, const char* caption, const char* hint) {
    auto* b = new Button(owner);
    b->Name = name;
    b->SetParent(owner);
    b->SetCaption(caption);
    b->Hint = hint;
    b->ShowHint = true;
    return b;
}
}  // namespace

TCoolButton* MakeCoolButton(TCoolForm* owner, const char* name, const char* caption, const char* hint,
                            const char* pictures) {
    TCoolButton* b = MakeButton<TCoolButton>(owner, name, caption, hint);
    b->SetBounds(0, 0, 100, 28);
    SetCoolButtonPictures(*b, pictures);
    return b;
}

TEQBmpButton* MakeFaceButton(vcl::TWinControl* owner, const char* name, const char* caption, const char* hint,
                             const char* pictures, int left, int top) {
    TEQBmpButton* b = MakeButton<TEQBmpButton>(owner, name, caption, hint);
    b->SetBounds(left, top, 80, 26);
    SetEQBmpButtonPictures(*b, pictures);
    // The faces are light: a dark caption, whatever the window's own font.
    b->Font()->SetColor(vcl::clBlack);
    // An empty hint switches off the ShowHint that MakeButton has just turned on.
    b->ShowHint = hint && *hint;
    return b;
}

TEQBmpButton* MakeTab(TCoolForm* owner, const char* name, const char* caption, const char* hint, int left) {
    return MakeFaceButton(owner, name, caption, hint, "Tab", left, 8);
}

TTabRow MakeTabRow(TCoolForm* owner) {
    // The left edges are 84 apart: a face button is 80 wide, which leaves a gap of 4.
    auto tab = [owner](const char* name, const char* caption, const char* hint, int left) {
        return MakeTab(owner, name, caption, hint, left);
    };
    return TTabRow{tab("RipButton", "Rip", "Extract audio from CD", 16), tab("EditButton", "Edit", "Edit", 100),
                   tab("BurnButton", "Burn", "Record CD", 184), tab("PlusButton", "Plus", "Music Library", 268)};
}

TLogoImage* MakeLogo(TCoolForm* owner) {
    auto* logo = new TLogoImage(owner);
    logo->Name = "KTRImage";
    logo->SetParent(owner);
    return logo;
}

void PlaceLogoBesideTabs(TLogoImage& logo, const TTabRow& tabs, int right, int top, int bottom) {
    int left = 0;
    // Hidden tabs do not count. With Plus shown the edge is 268 + 80 = 348 and the strip starts at
    // 356; with Plus hidden it is 264 and 272.
    for (TEQBmpButton* tab : {tabs.Rip, tabs.Edit, tabs.Burn, tabs.Plus})
        if (tab && tab->Visible()) left = std::max(left, tab->Left() + tab->Width());
    // The inner max keeps the right edge from falling left of the left one when the window is
    // narrow.
    logo.PlaceIn(RECT{left + 8, top, std::max(left + 8, right - 8), bottom});
}

vcl::TMenuItem* AddMenuItem(TCoolForm* owner, vcl::TMenuItem* parent, const char* caption,
                            std::function<void()> click) {
    auto* item = new vcl::TMenuItem(owner);
    item->SetCaption(caption);
    // Without a click function OnClick stays unset.
    if (click) item->OnClick = [click](vcl::TObject*) { click(); };
    parent->Add(item);
    return item;
}

void ShowHelpTopic(HWND owner, DWORD topic) {
    const std::string file = ProgramFolder() + "KTR.chm";
    using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
    // Loaded on demand, so without the help control the call does nothing. It is not freed,
    // because an open help window runs its code.
    if (HMODULE hh = LoadLibraryA("hhctrl.ocx"))
        if (auto fn = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(hh, "HtmlHelpA")))) {
            fn(owner, file.c_str(), 1, 0);
            fn(owner, file.c_str(), 0x0F, topic);
        }
}

void SwitchWindow(TCoolForm* from, vcl::TCustomForm* to, bool copyBounds) {
    if (!to) return;
    if (copyBounds) {
        if (from->WindowState() == vcl::wsMaximized) {
            to->SetWindowState(vcl::wsMaximized);
        } else {
            // The normal state comes first, so that the bounds apply to a restored window, not a
            // maximised one.
            to->SetWindowState(vcl::wsNormal);
            to->SetBounds(from->Left(), from->Top(), from->Width(), from->Height());
        }
    }
    // Shown before the other is hidden, so that one of the two windows is on screen throughout.
    to->Show();
    from->Hide();
}

}  // namespace cdwindow
