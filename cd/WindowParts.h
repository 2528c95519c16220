// The pieces the rip and burn windows are built from, and the switch between the program's windows.
#pragma once

#include "controls/CoolButton.h"
#include "controls/CoolForm.h"
#include "controls/EQBmpBtn.h"
#include "controls/ProductLogo.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <functional>

namespace cdwindow {

vcl::TLabel* MakeLabel(TCoolForm* owner, const char* name, const char* caption, int left, int top, int width);
// A picture-mode button showing the picture set named `pictures`, sized by its pictures.
TCoolButton* MakeCoolButton(TCoolForm* owner, const char* name, const char* caption, const char* hint,
                            const char* pictures);
// A picture button that draws its caption on the faces of the set `pictures`.
TEQBmpButton* MakeFaceButton(vcl::TWinControl* owner, const char* name, const char* caption, const char* hint,
                             const char* pictures, int left, int top);
TEQBmpButton* MakeTab(TCoolForm* owner, const char* name, const char* caption, const char* hint, int left);
// The Rip / Edit / Burn / Plus tabs along the top of the program's three windows.
struct TTabRow {
    TEQBmpButton* Rip;
    TEQBmpButton* Edit;
    TEQBmpButton* Burn;
    TEQBmpButton* Plus;
};
TTabRow MakeTabRow(TCoolForm* owner);
// The window's product logo, "KTRImage".
TLogoImage* MakeLogo(TCoolForm* owner);
// Centres the logo in the strip from 8 pixels right of the shown tabs to 8 pixels left of `right`,
// between `top` and `bottom`; a narrow strip shrinks it.
void PlaceLogoBesideTabs(TLogoImage& logo, const TTabRow& tabs, int right, int top, int bottom);
vcl::TMenuItem* AddMenuItem(TCoolForm* owner, vcl::TMenuItem* parent, const char* caption,
                            std::function<void()> click = nullptr);
// "KTR.chm" in the program folder: its table of contents, then the window's topic.
void ShowHelpTopic(HWND owner, DWORD topic);
// Shows `to` in place of `from`, in the same place and state when copyBounds is set.
void SwitchWindow(TCoolForm* from, vcl::TCustomForm* to, bool copyBounds);

}  // namespace cdwindow
