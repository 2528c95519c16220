// What a user sees of a window, checked in the test process: every visible control lies inside its
// parent's client area (inside a group box: below its caption and within its edges), no two visible
// sibling controls overlap, every visible control is an opaque window or none and paints the whole of
// its rectangle with more than one colour (a button with its picture, a box with its text), and every
// text stands out from its background by at least 4.5:1: of labels, radio items, check boxes,
// group-box captions, edit and combo boxes and the items of the lists the combo boxes drop down, and every
// text the program's own controls draw (a ruler's labels, a panel's caption); and no text is cut off by
// its control's edges (a label's, a button's, a check box's).
// The windows paint into memory (WM_PRINTCLIENT), which works under any graphics driver.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "controls/ButtonPictures.h"
#include "controls/EQBmpBtn.h"
#include "controls/ProductLogo.h"
#include "controls/RectBtnEx.h"
#include "controls/SimplePowerButton.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace testsupport {

// WCAG's relative luminance and contrast ratio of two colours.
inline double RelativeLuminance(COLORREF c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}
inline double ContrastRatio(COLORREF a, COLORREF b) {
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The colour a control leaves where it paints nothing: no picture or skin of the program uses it.
constexpr COLORREF kUnpainted = RGB(255, 0, 255);

namespace look_detail {

inline std::unique_ptr<vcl::TBitmap> Blank(int width, int height) {
    auto bitmap = std::make_unique<vcl::TBitmap>(std::max(width, 1), std::max(height, 1), vcl::pf24bit);
    bitmap->Canvas().Brush().SetColor(kUnpainted);
    bitmap->Canvas().FillRect(RECT{0, 0, bitmap->Width(), bitmap->Height()});
    return bitmap;
}

// Windows of the system's own making inside a control (a list view's header) paint themselves;
// originX/Y place the control's client area in the picture.
inline void PrintSystemChildren(HWND window, HDC dc, int originX, int originY) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child) || vcl::TWinControl::FromHandle(child)) continue;
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        POINT origin{};
        SetViewportOrgEx(dc, originX + r.left, originY + r.top, &origin);
        SendMessageA(child, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        SendMessageA(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    }
}

}  // namespace look_detail

// A text a control drew on its canvas, and the part of the picture it covers.
struct TDrawnText {
    RECT bounds;
    std::string text;
    bool whole;  // the control's edges or clipping cut none of it
};

// The client area of a windowed control as it paints it (with its windowless children). A real paint
// erases first (BeginPaint's WM_ERASEBKGND): so does the print, for the system's controls that do not
// erase when a print asks them to (a tab control's strip beside its tabs). `texts`, when given, receives
// every text drawn on the picture.
inline std::unique_ptr<vcl::TBitmap> RenderClient(vcl::TWinControl& control, std::vector<TDrawnText>* texts = nullptr) {
    RECT client{};
    GetClientRect(control.Handle(), &client);
    auto bitmap = look_detail::Blank(client.right, client.bottom);
    HDC dc = bitmap->Canvas().Handle();
    vcl::TCanvasTextObserver before;
    if (texts)
        before = vcl::SetCanvasTextObserver([dc, texts](HDC on, const RECT& bounds, const std::string& text, bool whole) {
            if (on == dc) texts->push_back({bounds, text, whole});
        });
    SendMessageA(control.Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageA(control.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    if (texts) vcl::SetCanvasTextObserver(before);
    look_detail::PrintSystemChildren(control.Handle(), dc, 0, 0);
    GdiFlush();
    return bitmap;
}

// Whether the system draws a frame around the control's client area (an edit's sunken border).
inline bool HasFrame(vcl::TWinControl& control) {
    RECT window{}, client{};
    GetWindowRect(control.Handle(), &window);
    GetClientRect(control.Handle(), &client);
    return client.right < window.right - window.left || client.bottom < window.bottom - window.top;
}

// The client area with its visible windowed children drawn in at their places, as the user sees it;
// children that `leaveOut` names paint nothing of their own and are left out.
inline std::unique_ptr<vcl::TBitmap> RenderComposed(vcl::TWinControl& control,
                                                    const std::function<bool(vcl::TControl*)>& leaveOut) {
    std::unique_ptr<vcl::TBitmap> bitmap = RenderClient(control);
    for (int i = 0; i < control.ControlCount(); ++i) {
        auto* child = dynamic_cast<vcl::TWinControl*>(control.Controls(i));
        if (!child || !child->Visible() || (leaveOut && leaveOut(child))) continue;
        RECT client{};
        GetClientRect(child->Handle(), &client);
        MapWindowPoints(child->Handle(), control.Handle(), reinterpret_cast<POINT*>(&client), 2);
        std::unique_ptr<vcl::TBitmap> own = RenderComposed(*child, leaveOut);
        BitBlt(bitmap->Canvas().Handle(), client.left, client.top, own->Width(), own->Height(), own->Canvas().Handle(),
               0, 0, SRCCOPY);
    }
    GdiFlush();
    return bitmap;
}

// Why the window does not show the product logo, or nothing: its image "KTRImage" is shown holding the
// logo picture, at the picture's own size when `fullSize`, else no larger and in its proportions. Where it
// lies (inside the window, over nothing else) is checked with every other control.
inline std::string LogoProblem(vcl::TWinControl& window, bool fullSize) {
    std::function<vcl::TControl*(vcl::TWinControl&)> find = [&](vcl::TWinControl& parent) -> vcl::TControl* {
        for (int i = 0; i < parent.ControlCount(); ++i) {
            vcl::TControl* c = parent.Controls(i);
            if (c->Name == "KTRImage") return c;
            if (auto* w = dynamic_cast<vcl::TWinControl*>(c))
                if (vcl::TControl* found = find(*w)) return found;
        }
        return nullptr;
    };
    auto* image = dynamic_cast<vcl::TImage*>(find(window));
    if (!image) return "no logo image";
    if (!image->Visible()) return "the logo is hidden";
    vcl::TPicture logo;
    if (!LoadProductLogo(logo)) return "the logo picture is not among the program's resources";
    const int w = image->Width(), h = image->Height(), lw = logo.Width(), lh = logo.Height();
    char text[128];
    std::snprintf(text, sizeof text, "the logo shows %d x %d of its %d x %d", w, h, lw, lh);
    if (image->Picture().Width() != w || image->Picture().Height() != h)
        return std::string(text) + ", its picture differs";
    if (fullSize ? (w != lw || h != lh) : (w > lw || h > lh || std::abs(w * lh - h * lw) > std::max(lw, lh)))
        return text;
    return "";
}

// Why the picture button does not show the skin picture `name`, or nothing: its face above and below
// the caption (four rows each) is compared with the picture's.
inline std::string FaceProblem(TEQBmpButton& button, const std::string& name) {
    vcl::TPicture picture;
    auto* bitmap = LoadButtonPicture(name, picture) ? dynamic_cast<vcl::TBitmap*>(picture.Graphic()) : nullptr;
    if (!bitmap) return "no picture " + name;
    std::unique_ptr<vcl::TBitmap> shown = RenderClient(button);
    if (shown->Width() != bitmap->Width() || shown->Height() != bitmap->Height())
        return button.Name + " is not the size of " + name;
    for (int y = 0; y < shown->Height(); ++y) {
        if (y >= 4 && y < shown->Height() - 4) continue;
        for (int x = 0; x < shown->Width(); ++x)
            if (GetPixel(shown->Canvas().Handle(), x, y) != GetPixel(bitmap->Canvas().Handle(), x, y))
                return button.Name + " does not show " + name;
    }
    return "";
}

// A mouse passing over the control: it comes in, moves and leaves.
inline void PassMouseOver(vcl::TWinControl& control) {
    SendMessageA(control.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    SendMessageA(control.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    SendMessageA(control.Handle(), WM_MOUSELEAVE, 0, 0);
}

// Why the window-switch tabs do not show their pictures (the current window's tab its down picture, the
// others theirs), as shown and after the mouse has passed over each, or nothing.
inline std::string TabsProblem(const std::vector<std::pair<TEQBmpButton*, std::string>>& tabs) {
    std::string problems;
    auto look = [&](const char* when) {
        for (const auto& [tab, picture] : tabs)
            if (std::string problem = FaceProblem(*tab, picture); !problem.empty())
                problems += problem + ", " + when + "\n";
    };
    look("as shown");
    for (const auto& tab : tabs) PassMouseOver(*tab.first);
    look("after the mouse passed over the tabs");
    return problems;
}

// Whether the control shows itself enabled: some of the program's buttons keep an enabled flag of their
// own beside the window's.
inline bool ShownEnabled(vcl::TControl* c) {
    if (auto* b = dynamic_cast<TEQBmpButton*>(c)) return b->Enabled();
    if (auto* b = dynamic_cast<TKTR32RectBtnEx*>(c)) return b->Enabled();
    if (auto* b = dynamic_cast<TSimplePowerButton*>(c)) return b->Enabled();
    return c->Enabled();
}

class TWindowLook {
public:
    using TSkip = std::function<bool(vcl::TControl*)>;
    // Checks every visible control of the window but those `skip` names (with their children);
    // Problems() then lists what a user could not see or read.
    explicit TWindowLook(vcl::TWinControl& window, TSkip skip = nullptr) : skip_(std::move(skip)) { Walk(window); }
    const std::vector<std::string>& Problems() const { return problems_; }
    // Every problem on its own line, for a test's message.
    std::string Report() const {
        std::string text;
        for (const std::string& p : problems_) text += p + "\n";
        return text;
    }

private:
    static std::string NameOf(vcl::TControl* c) {
        if (!c->Name.empty()) return c->Name;
        std::string caption = c->Caption();
        return std::string(typeid(*c).name()) + (caption.empty() ? "" : " \"" + caption + "\"");
    }

    void Problem(vcl::TControl* c, const std::string& what) { problems_.push_back(NameOf(c) + ": " + what); }

    void Walk(vcl::TWinControl& parent) {
        // The area the parent gives its children (a group box keeps its caption and edges to itself).
        const RECT area = parent.ClientRect();
        // The parent's own painting with its windowless children's, and the texts they drew.
        std::vector<TDrawnText> texts;
        std::unique_ptr<vcl::TBitmap> parentPicture = RenderClient(parent, &texts);
        CheckDrawnTexts(parent, *parentPicture, texts);
        std::vector<std::pair<vcl::TControl*, RECT>> shown;
        for (int i = 0; i < parent.ControlCount(); ++i) {
            vcl::TControl* c = parent.Controls(i);
            if (!c->Visible() || (skip_ && skip_(c))) continue;
            const RECT r = c->BoundsRect();
            if (r.right <= r.left || r.bottom <= r.top) {
                Problem(c, "has no area");
                continue;
            }
            if (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom)
                Problem(c, Describe(r) + " lies outside its parent's client area " + Describe(area));
            for (const auto& [other, otherRect] : shown) {
                RECT both{};
                if (IntersectRect(&both, &r, &otherRect))
                    Problem(c, Describe(r) + " overlaps " + NameOf(other) + " " + Describe(otherRect));
            }
            shown.emplace_back(c, r);

            std::unique_ptr<vcl::TBitmap> own;
            auto* windowed = dynamic_cast<vcl::TWinControl*>(c);
            if (windowed && (GetWindowLongA(windowed->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT))
                Problem(c, "is a transparent window: it is not drawn until what lies under it repaints");
            if (windowed)
                own = RenderComposed(*windowed, skip_);
            else
                own = Crop(*parentPicture, r);
            CheckPainted(c, *own, windowed && HasFrame(*windowed));
            CheckText(c, *own);
            if (auto* button = dynamic_cast<vcl::TButtonControl*>(c)) CheckCaptionFits(*button);
            if (auto* box = dynamic_cast<vcl::TComboBox*>(c)) CheckDroppedList(*box);
            if (windowed) Walk(*windowed);
        }
    }

    static std::string Describe(const RECT& r) {
        char text[64];
        std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
        return text;
    }

    static std::unique_ptr<vcl::TBitmap> Crop(vcl::TBitmap& from, const RECT& r) {
        auto part = std::make_unique<vcl::TBitmap>(r.right - r.left, r.bottom - r.top, vcl::pf24bit);
        BitBlt(part->Canvas().Handle(), 0, 0, r.right - r.left, r.bottom - r.top, from.Canvas().Handle(), r.left, r.top,
               SRCCOPY);
        GdiFlush();
        return part;
    }

    static std::map<COLORREF, int> Colours(vcl::TBitmap& b, int fromX = 0) {
        std::map<COLORREF, int> count;
        for (int y = 0; y < b.Height(); ++y) {
            auto* row = static_cast<uint8_t*>(b.ScanLine(y));
            for (int x = fromX; x < b.Width(); ++x) ++count[RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x])];
        }
        return count;
    }

    // A frame the system draws around the client area counts as one colour more.
    void CheckPainted(vcl::TControl* c, vcl::TBitmap& picture, bool framed) {
        const std::map<COLORREF, int> colours = Colours(picture);
        if (colours.count(kUnpainted)) Problem(c, "leaves part of its rectangle unpainted");
        if (colours.size() + (framed ? 1 : 0) < 2) Problem(c, "is one flat colour");
    }

    // Labels, radio items, check boxes, group-box captions and the text of edit boxes: the background is
    // the colour most of the text's area has, the text the colour that stands out most from it. A radio
    // item's or check box's mark is left out; of a group box, the strip above its children's area inside
    // its edges. A disabled control's text is meant to recede.
    void CheckText(vcl::TControl* c, vcl::TBitmap& picture) {
        if (c->Caption().empty() || !ShownEnabled(c)) return;
        if (auto* group = dynamic_cast<vcl::TCustomGroupBox*>(c)) {
            const RECT inner = group->ClientRect();
            const RECT strip{2, 2, std::max(picture.Width() - 2, 2), std::max<LONG>(inner.top, 2)};
            if (strip.right > strip.left && strip.bottom > strip.top) {
                std::unique_ptr<vcl::TBitmap> caption = Crop(picture, strip);
                CheckContrast(c, *caption, 0);
            }
            return;
        }
        int fromX = 0;
        if (dynamic_cast<vcl::TRadioButton*>(c) || dynamic_cast<vcl::TCheckBox*>(c))
            fromX = std::min(picture.Width(), 16);
        else if (!dynamic_cast<vcl::TLabel*>(c) && !dynamic_cast<vcl::TCustomEdit*>(c) &&
                 !dynamic_cast<vcl::TComboBox*>(c))
            return;
        CheckContrast(c, picture, fromX);
    }

    // The system draws the captions of buttons, check boxes and radio items on one line inside the
    // control, cutting what does not fit: a push button keeps a frame of 3 pixels to itself, a check box
    // or radio item its mark and the gap after it.
    void CheckCaptionFits(vcl::TButtonControl& control) {
        const std::string caption = control.Caption();
        if (caption.empty()) return;
        const RECT client = control.ClientRect();
        const bool marked = dynamic_cast<vcl::TCheckBox*>(&control) || dynamic_cast<vcl::TRadioButton*>(&control);
        const int room = (client.right - client.left) - (marked ? 17 : 6);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control.Handle(), WM_GETFONT, 0, 0)));
        RECT text{0, 0, 0, 0};
        DrawTextA(dc, caption.c_str(), int(caption.size()), &text, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteDC(dc);
        if (text.right > room || text.bottom > client.bottom - client.top) {
            char size[96];
            std::snprintf(size, sizeof size, " is cut off: it needs %ld x %ld, the control gives %d x %ld", text.right,
                          text.bottom, room, client.bottom - client.top);
            Problem(&control, "\"" + caption + "\"" + size);
        }
    }

    // A combo box dropped down: every item of its list can be read in the list's colours. The selected
    // item wears the system's highlight, the same in every program: the list is read without one.
    void CheckDroppedList(vcl::TComboBox& box) {
        if (box.Items().Count() == 0 || !ShownEnabled(&box)) return;
        HWND list = box.DroppedList();
        if (!list) {
            Problem(&box, "has no list to drop down");
            return;
        }
        const bool wasDropped = box.DroppedDown();
        if (!wasDropped) box.SetDroppedDown(true);
        const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
        SendMessageA(list, LB_SETCURSEL, WPARAM(-1), 0);
        RECT client{};
        GetClientRect(list, &client);
        std::unique_ptr<vcl::TBitmap> shown = look_detail::Blank(client.right, client.bottom);
        HDC dc = shown->Canvas().Handle();
        SendMessageA(list, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        GdiFlush();
        SendMessageA(list, LB_SETCURSEL, WPARAM(selected), 0);
        if (!wasDropped) box.SetDroppedDown(false);
        const int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = std::max(0, int(SendMessageA(list, LB_GETTOPINDEX, 0, 0))); i < count; ++i) {
            RECT item{}, visible{};
            if (SendMessageA(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&item)) == LB_ERR ||
                !IntersectRect(&visible, &item, &client))
                continue;
            std::unique_ptr<vcl::TBitmap> row = Crop(*shown, visible);
            CheckContrast(&box, *row, 0, "dropped, item \"" + box.Items()[i] + "\" ");
        }
    }

    // The texts the program's own controls draw (a ruler's labels, a panel's or a button's caption),
    // each whole and measured over the rectangle it covers like a label, and told as the control's that
    // drew it: a windowless child when the text lies on it, else the parent. Labels and group-box captions
    // are measured above; texts of disabled controls recede on purpose.
    void CheckDrawnTexts(vcl::TWinControl& parent, vcl::TBitmap& picture, const std::vector<TDrawnText>& texts) {
        const RECT whole{0, 0, picture.Width(), picture.Height()};
        for (const TDrawnText& t : texts) {
            RECT r{};
            if (t.text.find_first_not_of(" \t\r\n") == std::string::npos || !IntersectRect(&r, &t.bounds, &whole))
                continue;
            vcl::TControl* owner = &parent;
            const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            for (int i = 0; i < parent.ControlCount(); ++i) {
                vcl::TControl* c = parent.Controls(i);
                const RECT bounds = c->BoundsRect();
                if (c->Visible() && !dynamic_cast<vcl::TWinControl*>(c) && PtInRect(&bounds, middle)) owner = c;
            }
            if (owner != &parent && skip_ && skip_(owner)) continue;
            if (!t.whole) Problem(owner, "\"" + t.text + "\" is cut off");
            if (!ShownEnabled(owner) || !ShownEnabled(&parent)) continue;
            if (dynamic_cast<vcl::TLabel*>(owner) || dynamic_cast<vcl::TCustomGroupBox*>(owner)) continue;
            std::unique_ptr<vcl::TBitmap> area = Crop(picture, r);
            CheckContrast(owner, *area, 0, "\"" + t.text + "\" ");
        }
    }

    void CheckContrast(vcl::TControl* c, vcl::TBitmap& picture, int fromX, const std::string& what = std::string()) {
        const std::map<COLORREF, int> colours = Colours(picture, fromX);
        if (colours.empty()) return;
        COLORREF background = colours.begin()->first;
        for (const auto& [colour, n] : colours)
            if (n > colours.at(background)) background = colour;
        double best = 1.0;
        for (const auto& [colour, n] : colours) best = std::max(best, ContrastRatio(colour, background));
        if (best < 4.5) {
            char text[96];
            std::snprintf(text, sizeof text, "text contrast %.2f:1 against its background", best);
            Problem(c, what + text);
        }
    }

    TSkip skip_;
    std::vector<std::string> problems_;
};

}  // namespace testsupport
