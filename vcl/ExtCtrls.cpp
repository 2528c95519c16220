// Panels, pictures, bevels, shapes, radio groups and timers.
#include "vcl/ExtCtrls.h"

#include <algorithm>
#include <map>

namespace vcl {

namespace {

// Runs f and passes whatever it throws to HandleEventException, so that the exception does not
// unwind into the system code that called a window procedure.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        HandleEventException();
    }
}

// Draws a 3-D frame of width w inside r and shrinks r by it.
void Frame3D(HDC dc, RECT& r, TColor topLeft, TColor bottomRight, int w) {
    HBRUSH light = CreateSolidBrush(ColorToRGB(topLeft));
    HBRUSH dark = CreateSolidBrush(ColorToRGB(bottomRight));
    // Each pass draws a one-pixel ring and moves r inwards, so the caller gets back the area left
    // inside the frame: a 10 x 10 rectangle at the origin with w = 2 ends as 2, 2, 8, 8. The top
    // and left strips stop one pixel short, which gives the top-right and bottom-left corners to
    // the bottomRight colour.
    for (int i = 0; i < w; ++i) {
        RECT top{r.left, r.top, r.right - 1, r.top + 1};
        RECT left{r.left, r.top, r.left + 1, r.bottom - 1};
        RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
        RECT right{r.right - 1, r.top, r.right, r.bottom};
        FillRect(dc, &top, light);
        FillRect(dc, &left, light);
        FillRect(dc, &bottom, dark);
        FillRect(dc, &right, dark);
        InflateRect(&r, -1, -1);
    }
    DeleteObject(light);
    DeleteObject(dark);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
    if (bevelInner_ == v) return;
    bevelInner_ = v;
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
    if (bevelOuter_ == v) return;
    bevelOuter_ = v;
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
    if (bevelWidth_ == v) return;
    // Widths below 1 are raised to 1; a panel without a bevel is asked for with bvNone, not with a
    // width of 0.
    bevelWidth_ = std::max(v, 1);
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int v) {
    if (borderWidth_ == v) return;
    borderWidth_ = std::max(v, 0);
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TCustomPanel::TextChanged() {
    TCustomControl::TextChanged();
    Invalidate();
}

void TCustomPanel::FontChanged() {
    TCustomControl::FontChanged();
    Invalidate();
}

void TCustomPanel::ColorChanged() {
    TCustomControl::ColorChanged();
    Invalidate();
}

void TCustomPanel::EnabledChanged() {
    TCustomControl::EnabledChanged();
    Invalidate();
}

// Works from the outside in: outer bevel, border, inner bevel, face, caption. r shrinks at each
// stage, so the order decides where the next part lands and the caption is laid out in what
// remains.
void TCustomPanel::Paint() {
    TCanvas* canvas = Canvas();
    if (!canvas) return;
    RECT r = ClientRect();
    HDC dc = canvas->Handle();
    if (bevelOuter_ != bvNone) {
        bool raised = bevelOuter_ == bvRaised;
        Frame3D(dc, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, bevelWidth_);
    }
    canvas->Brush().SetStyle(bsSolid);
    canvas->Brush().SetColor(Color());
    if (borderWidth_ > 0) {
        RECT inner = r;
        InflateRect(&inner, -borderWidth_, -borderWidth_);
        // The whole of r is filled here although only the border ring is needed; the inner bevel
        // and the final fill then cover the middle. Without this fill the ring between the two
        // bevels would stay unpainted.
        canvas->FillRect(r);
        r = inner;
    }
    if (bevelInner_ != bvNone) {
        bool raised = bevelInner_ == bvRaised;
        Frame3D(dc, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, bevelWidth_);
    }
    canvas->FillRect(r);
    std::string caption = GetText();
    if (caption.empty()) return;
    canvas->Brush().SetStyle(bsClear);
    canvas->Font().Assign(*Font());
    // The grey is set on the canvas font, so the control's own Font keeps its colour for when the
    // panel is enabled again.
    if (!Enabled()) canvas->Font().SetColor(clGrayText);
    // DT_VCENTER works only together with DT_SINGLELINE. Left alignment needs no branch below
    // because DT_LEFT is 0.
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    if (alignment_ == taCenter) flags |= DT_CENTER;
    if (alignment_ == taRightJustify) flags |= DT_RIGHT;
    canvas->DrawText(caption, r, flags);
}

// ---------------------------------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 105, 105);
    // Changes made through Picture() come back through this callback, which is how they reach the
    // size and the screen.
    picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::SetStretch(bool v) {
    if (stretch_ == v) return;
    stretch_ = v;
    Invalidate();
}

void TImage::SetCenter(bool v) {
    if (center_ == v) return;
    center_ = v;
    Invalidate();
}

void TImage::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    Invalidate();
}

// There is no early return for an unchanged value, so setting true again fits the control to the
// picture once more. Turning it off keeps the current size.
void TImage::SetAutoSize(bool v) {
    autoSize_ = v;
    if (v) PictureChanged();
}

// An empty picture leaves the size alone, so clearing the picture does not collapse an auto-sized
// control to nothing. SetBounds is called only when a dimension really differs.
void TImage::PictureChanged() {
    if (autoSize_ && !picture_.Empty() && (Width() != picture_.Width() || Height() != picture_.Height()))
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    Invalidate();
}

// Stretch takes precedence over Center. A 40-pixel-wide picture centred in a control of width 100
// starts at x = 30; one 140 wide starts at -20, so an equal part is cut off on both sides.
RECT TImage::DestRect() const {
    int w = picture_.Width();
    int h = picture_.Height();
    if (stretch_) return RECT{0, 0, Width(), Height()};
    RECT r{0, 0, w, h};
    if (center_) OffsetRect(&r, (Width() - w) / 2, (Height() - h) / 2);
    return r;
}

void TImage::Paint() {
    TCanvas* canvas = Canvas();
    TGraphic* graphic = picture_.Graphic();
    if (!canvas || !graphic || graphic->Empty()) return;
    TBitmap* bitmap = dynamic_cast<TBitmap*>(graphic);
    if (bitmap) {
        // The image decides whether the bitmap's transparent colour shows the parent through.
        bool saved = bitmap->Transparent();
        bitmap->SetTransparent(transparent_ && saved);
        canvas->StretchDraw(DestRect(), *bitmap);
        bitmap->SetTransparent(saved);
        return;
    }
    canvas->StretchDraw(DestRect(), *graphic);
}

// ---------------------------------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
    if (shape_ == v) return;
    shape_ = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
    if (style_ == v) return;
    style_ = v;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* canvas = Canvas();
    if (!canvas || shape_ == bsSpacer) return;
    HDC dc = canvas->Handle();
    // The two colours swap with the style: first is drawn on the upper or left side of an edge,
    // second on the lower or right side, and that contrast makes the edge look sunken or raised.
    TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    RECT r = ClientRect();
    int w = r.right, h = r.bottom;
    auto line = [&](int x1, int y1, int x2, int y2, TColor c) {
        RECT lr{x1, y1, x2, y2};
        HBRUSH b = CreateSolidBrush(ColorToRGB(c));
        FillRect(dc, &lr, b);
        DeleteObject(b);
    };
    switch (shape_) {
    case bsBox: {
        RECT box = r;
        Frame3D(dc, box, first, second, 1);
        break;
    }
    case bsFrame: {
        // Two one-colour frames are shifted by one pixel against each other and read as an etched
        // groove or ridge. The outer one is drawn last, so it wins where they cross.
        RECT outer{0, 0, w - 1, h - 1};
        RECT inner{1, 1, w, h};
        Frame3D(dc, inner, second, second, 1);
        Frame3D(dc, outer, first, first, 1);
        break;
    }
    case bsTopLine:
        line(0, 0, w, 1, first);
        line(0, 1, w, 2, second);
        break;
    case bsBottomLine:
        // The line is two pixels thick and lies against the bottom edge: with h = 50 it fills rows
        // 48 and 49.
        line(0, h - 2, w, h - 1, first);
        line(0, h - 1, w, h, second);
        break;
    case bsLeftLine:
        line(0, 0, 1, h, first);
        line(1, 0, 2, h, second);
        break;
    case bsRightLine:
        line(w - 2, 0, w - 1, h, first);
        line(w - 1, 0, w, h, second);
        break;
    case bsSpacer:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// TShape

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 65);
    // Pen and Brush are handed out by reference, so these callbacks are the way a change made by a
    // caller gets painted.
    pen_.OnChange = [this] { Invalidate(); };
    brush_.OnChange = [this] { Invalidate(); };
}

void TShape::SetShape(TShapeType v) {
    if (shape_ == v) return;
    shape_ = v;
    Invalidate();
}

void TShape::Paint() {
    TCanvas* canvas = Canvas();
    if (!canvas) return;
    canvas->Pen().Assign(pen_);
    canvas->Brush().Assign(brush_);
    // GDI centres a wide pen on the outline, so the figure is moved in by half the pen to keep its
    // stroke inside the control. With a pen of 3 and a width of 65, x is 1 and w is 63; the stroke
    // then covers columns 0 to 64.
    int half = pen_.Width() / 2;
    int x = half, y = half;
    int w = Width() - pen_.Width() + 1;
    int h = Height() - pen_.Width() + 1;
    // A width of 0 still draws a one-pixel line in GDI, so the extra pixel added by the + 1 above
    // is taken off again. Both 0 and 1 then give w = Width().
    if (pen_.Width() == 0) {
        --w;
        --h;
    }
    if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
        // The shorter side sets the size and the figure is centred along the longer one: 65 x 45
        // gives a side of 45 and moves x by 10.
        int side = std::min(w, h);
        x += (w - side) / 2;
        y += (h - side) / 2;
        w = h = side;
    }
    switch (shape_) {
    case stRectangle:
    case stSquare:
        canvas->Rectangle(x, y, x + w, y + h);
        break;
    case stRoundRect:
    case stRoundSquare: {
        // RoundRect is called on GDI directly, not through a canvas method, so the selection
        // object supplies the device context with the drawing tools for the length of this block.
        TCanvasSelection selection(*canvas);
        int corner = std::min(w, h) / 4;
        RoundRect(selection.Handle(), x, y, x + w, y + h, corner, corner);
        break;
    }
    case stEllipse:
    case stCircle:
        canvas->Ellipse(x, y, x + w, y + h);
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(TComponent* owner) : TCustomGroupBox(owner) {
    TabStop = true;
    // During destruction the items may still report changes; the check keeps them from building
    // new buttons on a dying group.
    items_.OnChange = [this](TObject*) {
        if (!Destroying()) UpdateButtons();
    };
}

TRadioGroup::~TRadioGroup() {
    // Marks the group as being destroyed before its members go, which is what the check in the
    // OnChange handler relies on.
    BeginDestroy();
}

// Throws the old buttons away and builds one for each item, so pointers obtained earlier from
// Buttons() are dead afterwards. The checked position is kept by index, not by text. If the list
// became too short, itemIndex_ drops to -1 without a Click.
void TRadioGroup::UpdateButtons() {
    for (TRadioButton* button : buttons_) delete button;
    buttons_.clear();
    for (int i = 0; i < items_.Count(); ++i) {
        auto* button = new TRadioButton(this);
        button->SetCaption(items_.Strings(i));
        button->SetParent(this);
        button->OnClick = [this](TObject* sender) { ButtonClicked(sender); };
        buttons_.push_back(button);
    }
    if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
    // While updating_ is set, ButtonClicked ignores events, so restoring the check mark is not
    // taken for a choice by the user.
    updating_ = true;
    if (itemIndex_ >= 0) buttons_[static_cast<size_t>(itemIndex_)]->SetChecked(true);
    updating_ = false;
    ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index) {
    // An index out of range counts as -1 and clears the choice. The limit is the number of
    // buttons, since those are what gets indexed below.
    if (index < -1 || index >= static_cast<int>(buttons_.size())) index = -1;
    if (index == itemIndex_) return;
    updating_ = true;
    if (index >= 0) {
        buttons_[static_cast<size_t>(index)]->SetChecked(true);
    } else if (itemIndex_ >= 0 && itemIndex_ < static_cast<int>(buttons_.size())) {
        buttons_[static_cast<size_t>(itemIndex_)]->SetChecked(false);
    }
    updating_ = false;
    // The index is stored before Click, so a handler that reads ItemIndex sees the new value.
    itemIndex_ = index;
    Click();
}

void TRadioGroup::ButtonClicked(TObject* sender) {
    if (updating_) return;
    auto it = std::find(buttons_.begin(), buttons_.end(), sender);
    if (it == buttons_.end()) return;
    auto* button = *it;
    // An event from a button that is not checked says nothing about the new choice, and a click on
    // the button already chosen must not fire Click a second time.
    if (!button->Checked()) return;
    int index = static_cast<int>(it - buttons_.begin());
    if (index == itemIndex_) return;
    itemIndex_ = index;
    Click();
}

void TRadioGroup::SetColumns(int v) {
    v = std::max(1, std::min(v, 16));
    if (columns_ == v) return;
    columns_ = v;
    ArrangeButtons();
}

void TRadioGroup::Resize() {
    TCustomGroupBox::Resize();
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty()) return;
    RECT r = ClientRect();
    InflateRect(&r, -6, -2);
    int count = static_cast<int>(buttons_.size());
    // Rounds up so that the last, shorter column still has room. Five buttons in two columns give
    // (5 + 1) / 2 = 3 rows; they fill column by column, so button 4 lands in column 4 / 3 = 1, row
    // 4 % 3 = 1.
    int rows = (count + columns_ - 1) / columns_;
    int colWidth = std::max<int>(1, (r.right - r.left) / columns_);
    int rowHeight = std::max<int>(1, (r.bottom - r.top) / std::max(rows, 1));
    for (int i = 0; i < count; ++i) {
        int col = i / rows;
        int row = i % rows;
        // A button is at most 20 high and is centred in its row: in a row of 30 it starts 5 pixels
        // down.
        int height = std::min(rowHeight, 20);
        buttons_[static_cast<size_t>(i)]->SetBounds(r.left + col * colWidth, r.top + row * rowHeight +
                                                        (rowHeight - height) / 2,
                                                    colWidth, height);
    }
}

// ---------------------------------------------------------------------------------------------------
// TTimer

namespace {
std::map<UINT_PTR, TTimer*>& Timers() {
    static std::map<UINT_PTR, TTimer*> timers;
    return timers;
}
UINT_PTR g_nextTimerId = 1;
}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
    // With enabled_ cleared, Update only stops the system timer and removes the map entry, so a
    // late tick can no longer find this object.
    enabled_ = false;
    Update();
}

// One message-only window serves the timers of the program; they are told apart by id. It is made
// on first use and again if the old one has been destroyed.
HWND TTimer::Window() {
    static HWND window = nullptr;
    if (window && IsWindow(window)) return window;
    static const char* const kClass = "TTimerWindow";
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // fails harmlessly when the class exists
    window = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    return window;
}

LRESULT CALLBACK TTimer::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) {
        // KillTimer does not remove a WM_TIMER that is already queued, so a tick can arrive for a
        // timer that was stopped or freed. The lookup by id finds nothing then and the tick is
        // dropped.
        auto it = Timers().find(static_cast<UINT_PTR>(wParam));
        if (it == Timers().end()) {
            KillTimer(hwnd, wParam);
            return 0;
        }
        TTimer* timer = it->second;
        // The handler may free the timer, so nothing touches it after this call.
        Guarded([timer] { timer->Timer(); });
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void TTimer::SetEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    Update();
}

void TTimer::SetInterval(unsigned ms) {
    if (interval_ == ms) return;
    interval_ = ms;
    Update();
}

// The single place where a system timer starts or stops. It first stops the running one, so each
// change of Enabled or Interval begins a full new interval, and id_ is non-zero exactly while a
// timer is registered in the map.
void TTimer::Update() {
    if (id_ != 0) {
        KillTimer(Window(), id_);
        Timers().erase(id_);
        id_ = 0;
    }
    if (!enabled_ || interval_ == 0 || Destroying()) return;
    HWND window = Window();
    if (!window) throw Exception("Not enough timers available");
    // Ids are counted upwards instead of reusing the one just stopped, so a tick left in the queue
    // does not match the restarted timer. 0 is skipped because id_ uses it for "not running".
    UINT_PTR id = g_nextTimerId++;
    if (g_nextTimerId == 0) g_nextTimerId = 1;
    if (!SetTimer(window, id, interval_, nullptr)) throw Exception("Not enough timers available");
    // Only set once SetTimer has succeeded; after an exception Running() therefore reports false.
    id_ = id;
    Timers()[id] = this;
}

void TTimer::Timer() {
    if (OnTimer) OnTimer(this);
}

}  // namespace vcl
