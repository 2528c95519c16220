// Common controls over comctl32: status bar, progress bar, track bar, tab control, up-down buttons.
#include "vcl/ComCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// Runs an event handler called from window message handling. An exception must not unwind through
// the system's message dispatch, so it is caught here and passed to HandleEventException, and the
// caller goes on as if the handler had returned.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        HandleEventException();
    }
}

}  // namespace

// The control constructors call this before a window can be made, because the system window
// classes must be registered first. Later calls return at once.
void InitCommonControlClasses() {
    static bool done = false;
    if (done) return;
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES;
    // A failed registration leaves the flag false, so the next control constructed tries again.
    done = InitCommonControlsEx(&icc) != FALSE;
}

// ---------------------------------------------------------------------------------------------------
// Status bar

void TStatusPanel::SetText(const std::string& s) {
    if (text_ == s) return;
    text_ = s;
    bar_.UpdatePanel(index_);
}

// A negative width is stored as 0. The whole bar is laid out again, since a panel's width moves
// the right edge of the panels after it.
void TStatusPanel::SetWidth(int v) {
    if (width_ == v) return;
    width_ = std::max(v, 0);
    bar_.UpdateParts();
}

void TStatusPanel::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    bar_.UpdatePanel(index_);
}

// Count() is taken before the panel joins the list, so it equals the panel's position: the third
// panel gets index 2. UpdatePanel relies on that index. The returned pointer belongs to the list
// and is valid until Clear.
TStatusPanel* TStatusPanels::Add() {
    panels_.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(bar_, Count())));
    bar_.UpdateParts();
    return panels_.back().get();
}

void TStatusPanels::Clear() {
    panels_.clear();
    bar_.UpdateParts();
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner), panels_(*this) {
    InitCommonControlClasses();
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

// These styles are read when the window is made, which is why SetSizeGrip has to build a new
// window.
void TStatusBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = STATUSCLASSNAMEA;
    // Our own alignment places the bar; the system must not move it.
    params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    if (sizeGrip_) params.Style |= SBARS_SIZEGRIP;
}

// A new window knows nothing of the panels, so parts, texts and simple mode are sent again from
// the fields.
void TStatusBar::HandleCreated() {
    TWinControl::HandleCreated();
    UpdateParts();
}

void TStatusBar::SetSimplePanel(bool v) {
    if (simplePanel_ == v) return;
    simplePanel_ = v;
    if (!HandleAllocated()) return;
    SendMessageA(Handle(), SB_SIMPLE, v ? TRUE : FALSE, 0);
    // SetSimpleText sends nothing while simple mode is off, so the stored text has to be sent when
    // the mode is switched on.
    if (v) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void TStatusBar::SetSimpleText(const std::string& s) {
    simpleText_ = s;
    if (HandleAllocated() && simplePanel_)
        SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void TStatusBar::SetSizeGrip(bool v) {
    if (sizeGrip_ == v) return;
    sizeGrip_ = v;
    if (HandleAllocated()) {
        DestroyHandle();
        HandleNeeded();
    }
}

// Sends the whole layout from the stored panels: part edges first, then the texts, then simple
// mode. Without a window it does nothing, and HandleCreated calls it later.
void TStatusBar::UpdateParts() {
    if (!HandleAllocated()) return;
    HWND hwnd = Handle();
    int count = panels_.Count();
    if (count == 0) {
        // With no panels the bar still has one part. An edge of -1 means up to the right border,
        // and the empty text removes what a former panel showed.
        int whole = -1;
        SendMessageA(hwnd, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
        SendMessageA(hwnd, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
    } else {
        // The system wants right edges measured from the left of the bar, not widths. Panels of
        // 50, 70 and 30 give running sums 50, 120 and 150, and the last is then replaced, so the
        // edges sent are 50, 120 and -1. The width of the last panel therefore has no effect on
        // the screen.
        std::vector<int> edges(static_cast<size_t>(count));
        int right = 0;
        for (int i = 0; i < count; ++i) {
            right += panels_.Items(i)->Width();
            edges[static_cast<size_t>(i)] = right;
        }
        // The last panel takes the rest of the bar.
        edges.back() = -1;
        SendMessageA(hwnd, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(edges.data()));
        // The texts follow the edges because a text is addressed to a part that must already
        // exist.
        for (int i = 0; i < count; ++i) UpdatePanel(i);
    }
    SendMessageA(hwnd, SB_SIMPLE, simplePanel_ ? TRUE : FALSE, 0);
    if (simplePanel_) SendMessageA(hwnd, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

// Sends one panel's text. Calls made before the window exists or with an index outside the list
// are ignored, as UpdateParts sends every panel once there is a window.
void TStatusBar::UpdatePanel(int index) {
    if (!HandleAllocated() || index < 0 || index >= panels_.Count()) return;
    const TStatusPanel* panel = panels_.Items(index);
    // The system centres the text after one tab and right-aligns it after two.
    std::string text = panel->Text();
    if (panel->Alignment() == taCenter) text = "\t" + text;
    if (panel->Alignment() == taRightJustify) text = "\t\t" + text;
    SendMessageA(Handle(), SB_SETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

// Reads a part's text back from the window and undoes the tabs that UpdatePanel put in front, so
// "\t\tOK" comes back as "OK". Tabs that were at the start of the panel's own text are dropped as
// well, and a text made of tabs alone gives an empty string.
std::string TStatusBar::PartText(int index) {
    HWND hwnd = Handle();
    LRESULT length = SendMessageA(hwnd, SB_GETTEXTLENGTHA, static_cast<WPARAM>(index), 0);
    // The low word of the reply is the length and the high word is the drawing style, so the high
    // word must be cut off. One more byte holds the closing NUL that the control writes.
    std::string text(static_cast<size_t>(LOWORD(length)) + 1, '\0');
    SendMessageA(hwnd, SB_GETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(strlen(text.c_str()));
    size_t start = text.find_first_not_of('\t');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// ---------------------------------------------------------------------------------------------------
// Progress bar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    InitCommonControlClasses();
    SetBounds(0, 0, 150, 16);
}

void TProgressBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = PROGRESS_CLASSA;
    if (smooth_) params.Style |= PBS_SMOOTH;
    if (orientation_ == pbVertical) params.Style |= PBS_VERTICAL;
}

// Replays the stored state into a new window. The range goes first because the control limits a
// position to its current range, which would cut off a value outside the system's default range.
void TProgressBar::HandleCreated() {
    TWinControl::HandleCreated();
    HWND hwnd = Handle();
    SendMessageA(hwnd, PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
    SendMessageA(hwnd, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    if (barColor_ != clDefault) SendMessageA(hwnd, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(ColorToRGB(barColor_)));
}

// Smoothness and direction are window styles fixed at creation, so changing them needs a new
// window. The position is read from the old window before it is destroyed, and HandleCreated sends
// it to the new one.
void TProgressBar::Recreate() {
    if (!HandleAllocated()) return;
    position_ = Position();
    DestroyHandle();
    HandleNeeded();
}

// Swapped limits are put in order, so (100, 0) gives the range 0 to 100. This also keeps
// std::clamp valid, as it needs its lower limit not to exceed the upper one. A position outside
// the new range moves to the nearer end.
void TProgressBar::SetRange(int min, int max) {
    if (max < min) std::swap(min, max);
    min_ = min;
    max_ = max;
    position_ = std::clamp(position_, min_, max_);
    if (HandleAllocated()) {
        SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
        SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    }
}

// While there is a window it is the authority, since raw messages such as PBM_STEPIT can move the
// bar without passing through SetPosition. The answer is kept in the field for the time after the
// window is gone.
int TProgressBar::Position() {
    if (HandleAllocated()) position_ = static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0));
    return position_;
}

void TProgressBar::SetPosition(int v) {
    position_ = std::clamp(v, min_, max_);
    if (HandleAllocated()) SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::SetSmooth(bool v) {
    if (smooth_ == v) return;
    smooth_ = v;
    Recreate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation v) {
    if (orientation_ == v) return;
    orientation_ = v;
    Recreate();
}

void TProgressBar::SetBarColor(TColor color) {
    barColor_ = color;
    if (HandleAllocated())
        SendMessageA(Handle(), PBM_SETBARCOLOR, 0,
                     static_cast<LPARAM>(color == clDefault ? CLR_DEFAULT : ColorToRGB(color)));
}

void TProgressBar::WndProc(TMessage& message) {
    // Callers also colour the bar with the raw message; remember it so a new window keeps it.
    if (message.Msg == PBM_SETBARCOLOR)
        barColor_ = static_cast<COLORREF>(message.LParam) == CLR_DEFAULT ? clDefault
                                                                          : static_cast<TColor>(message.LParam);
    TWinControl::WndProc(message);
}

// ---------------------------------------------------------------------------------------------------
// Track bar

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
    InitCommonControlClasses();
    TabStop = true;
    SetBounds(0, 0, 150, 45);
}

// Turns the stored settings into window styles. The setters for direction, tick style, tick marks
// and slider visibility therefore call Recreate, while range, sizes and position can be changed by
// message.
void TTrackBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = TRACKBAR_CLASSA;
    // TBS_FIXEDLENGTH lets the thumb length sent by ApplySettings take effect, and
    // TBS_ENABLESELRANGE does the same for the selection messages.
    params.Style |= TBS_ENABLESELRANGE | TBS_FIXEDLENGTH;
    params.Style |= orientation_ == trVertical ? TBS_VERT : TBS_HORZ;
    if (tickStyle_ == tsNone) params.Style |= TBS_NOTICKS;
    if (tickStyle_ == tsAuto) params.Style |= TBS_AUTOTICKS;
    if (tickMarks_ == tmTopLeft) params.Style |= TBS_TOP;
    if (tickMarks_ == tmBoth) params.Style |= TBS_BOTH;
    if (!sliderVisible_) params.Style |= TBS_NOTHUMB;
}

void TTrackBar::HandleCreated() {
    TWinControl::HandleCreated();
    ApplySettings();
}

// Brings a new window up to the stored settings. The range must come before the selection and the
// position, which the control limits to it. The range and selection messages ask for no redraw,
// and the last message, for the position, does.
void TTrackBar::ApplySettings() {
    HWND hwnd = Handle();
    SendMessageA(hwnd, TBM_SETRANGEMIN, FALSE, min_);
    SendMessageA(hwnd, TBM_SETRANGEMAX, FALSE, max_);
    SendMessageA(hwnd, TBM_SETPAGESIZE, 0, pageSize_);
    SendMessageA(hwnd, TBM_SETLINESIZE, 0, lineSize_);
    SendMessageA(hwnd, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(thumbLength_), 0);
    // The tick frequency has meaning just for a track bar with automatic ticks, so it is sent
    // under the same condition that sets TBS_AUTOTICKS.
    if (tickStyle_ == tsAuto) SendMessageA(hwnd, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
    SendMessageA(hwnd, TBM_SETSEL, FALSE, MAKELPARAM(selStart_, selEnd_));
    SendMessageA(hwnd, TBM_SETPOS, TRUE, position_);
}

// Makes a new window with the current styles. The position needs no reading back here, because
// Scrolled and SetPosition keep the field up to date.
void TTrackBar::Recreate() {
    if (!HandleAllocated()) return;
    DestroyHandle();
    HandleNeeded();
}

// Keeps the lower limit from passing the upper one by raising the upper one. With a range of 0 to
// 10 and position 5, a new minimum of 20 gives the range 20 to 20.
void TTrackBar::SetMin(int v) {
    if (min_ == v) return;
    min_ = v;
    if (max_ < min_) max_ = min_;
    if (HandleAllocated()) {
        SendMessageA(Handle(), TBM_SETRANGEMIN, TRUE, min_);
        SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max_);
    }
    // Clamps the position into the new range. If that moves it, SetPosition stores the new value
    // and fires OnChange, so a change of limits can call the handler.
    SetPosition(position_);
}

void TTrackBar::SetMax(int v) {
    if (max_ == v) return;
    max_ = v;
    // The mirror of SetMin: a maximum below the minimum pulls the minimum down with it, so that
    // std::clamp in SetPosition has ordered limits.
    if (min_ > max_) min_ = max_;
    if (HandleAllocated()) {
        SendMessageA(Handle(), TBM_SETRANGEMIN, TRUE, min_);
        SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max_);
    }
    SetPosition(position_);
}

int TTrackBar::Position() const {
    if (!HandleAllocated()) return position_;
    return static_cast<int>(SendMessageA(const_cast<TTrackBar*>(this)->Handle(), TBM_GETPOS, 0, 0));
}

// Setting a position from code fires OnChange, as a move by the user does. Here an exception from
// the handler reaches the caller, while Scrolled catches it.
void TTrackBar::SetPosition(int v) {
    v = std::clamp(v, min_, max_);
    // The message is sent even when the field already has this value, which brings the thumb back
    // in line with the field. The test below suppresses just the event.
    if (HandleAllocated()) SendMessageA(Handle(), TBM_SETPOS, TRUE, v);
    if (v == position_) return;
    // The field is set before the event, so a handler that sets the same position again returns
    // early instead of calling itself without end.
    position_ = v;
    Changed();
}

void TTrackBar::SetPageSize(int v) {
    pageSize_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), TBM_SETPAGESIZE, 0, v);
}

void TTrackBar::SetLineSize(int v) {
    lineSize_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), TBM_SETLINESIZE, 0, v);
}

void TTrackBar::SetFrequency(int v) {
    // At least 1, as a distance of zero or less between ticks has no meaning.
    frequency_ = std::max(v, 1);
    if (HandleAllocated() && tickStyle_ == tsAuto)
        SendMessageA(Handle(), TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
}

void TTrackBar::SetThumbLength(int v) {
    thumbLength_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), TBM_SETTHUMBLENGTH, static_cast<WPARAM>(v), 0);
}

void TTrackBar::SetSelStart(int v) {
    selStart_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), TBM_SETSELSTART, TRUE, v);
}

void TTrackBar::SetSelEnd(int v) {
    selEnd_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), TBM_SETSELEND, TRUE, v);
}

void TTrackBar::SetSliderVisible(bool v) {
    if (sliderVisible_ == v) return;
    sliderVisible_ = v;
    Recreate();
}

void TTrackBar::SetOrientation(TTrackBarOrientation v) {
    if (orientation_ == v) return;
    orientation_ = v;
    Recreate();
}

void TTrackBar::SetTickStyle(TTickStyle v) {
    if (tickStyle_ == v) return;
    tickStyle_ = v;
    Recreate();
}

void TTrackBar::SetTickMarks(TTickMark v) {
    if (tickMarks_ == v) return;
    tickMarks_ = v;
    Recreate();
}

void TTrackBar::Changed() {
    if (OnChange) OnChange(this);
}

// Takes over a move made by the user. One drag brings several scroll messages, and the last of
// them can report an unchanged position, so OnChange is fired just when the value differs from the
// stored one.
void TTrackBar::Scrolled() {
    int pos = static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0));
    if (pos == position_) return;
    position_ = pos;
    Guarded([this] { Changed(); });
}

void TTrackBar::WndProc(TMessage& message) {
    // The control reports thumb moves to its parent as scroll messages. They arrive here as CN_
    // messages, horizontal or vertical depending on the direction of the bar.
    if (message.Msg == CN_HSCROLL || message.Msg == CN_VSCROLL) {
        Scrolled();
        message.Result = 0;
        return;
    }
    TWinControl::WndProc(message);
}

// ---------------------------------------------------------------------------------------------------
// Page control

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    // A sheet starts hidden, and SetActivePage shows it when it becomes the active page of a
    // control.
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    // Takes the sheet out of the control's list, which would otherwise keep a pointer to a freed
    // object. A control that was destroyed first has already cleared pageControl_.
    if (pageControl_) pageControl_->RemovePage(this);
}

// Moves the sheet to another control, or to none with a null pointer. It leaves the old control
// first, so that it is in one page list at a time.
void TTabSheet::SetPageControl(TPageControl* control) {
    if (pageControl_ == control) return;
    if (pageControl_) pageControl_->RemovePage(this);
    // Must be set before InsertPage. The first page is made active there, and SetActivePage
    // refuses a page whose pageControl_ is a different control.
    pageControl_ = control;
    if (control) {
        SetParent(control);
        control->InsertPage(this);
    } else {
        SetParent(nullptr);
    }
}

// The position in the control's page list, which is also the index of its tab. It is -1 without a
// control.
int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    const auto& pages = pageControl_->pages_;
    auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

void TTabSheet::TextChanged() {
    TWinControl::TextChanged();
    if (pageControl_) pageControl_->UpdateTab(this);
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    InitCommonControlClasses();
    TabStop = true;
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // Cuts the links from the pages back to this control. A page freed later would otherwise call
    // RemovePage on an object that no longer exists.
    for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
}

void TPageControl::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = WC_TABCONTROLA;
    params.Style |= WS_CLIPCHILDREN | TCS_TABS;
}

// Rebuilds the tabs in the order of pages_, so that a tab's index in the window equals the page's
// index in the list. RemovePage, UpdateTab and the selection code all depend on that match.
void TPageControl::HandleCreated() {
    TWinControl::HandleCreated();
    HWND hwnd = Handle();
    SendMessageA(hwnd, TCM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < pages_.size(); ++i) {
        std::string caption = pages_[i]->Caption();
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        // The structure wants a writable buffer, so it points into a local copy of the caption.
        // For an empty caption this is the address of the closing NUL, which is still a valid
        // empty string.
        item.pszText = &caption[0];
        SendMessageA(hwnd, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(hwnd, TCM_SETCURSEL, static_cast<WPARAM>(ActivePageIndex()), 0);
    LayoutPages();
}

// Appends the page to the list and its tab to the window. The first page becomes the active one,
// and later pages stay hidden until they are selected.
void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    if (HandleAllocated()) {
        std::string caption = page->Caption();
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = &caption[0];
        SendMessageA(Handle(), TCM_INSERTITEMA, pages_.size() - 1, reinterpret_cast<LPARAM>(&item));
    }
    LayoutPages();
    if (!activePage_) {
        SetActivePage(page);
    } else {
        page->SetVisible(false);
    }
}

// Takes a page out without freeing it. It also runs from the destructor of the sheet, so it leaves
// the page's visibility alone. A page that is not in the list is ignored.
void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    int index = static_cast<int>(it - pages_.begin());
    pages_.erase(it);
    if (HandleAllocated()) SendMessageA(Handle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    page->pageControl_ = nullptr;
    if (activePage_ == page) {
        // Cleared before the next page is chosen, so that SetActivePage has no old page to hide;
        // the page leaving may be in the middle of its destruction.
        activePage_ = nullptr;
        // The page that moved into the free place becomes active, or the last one if the end was
        // removed. Of three pages, removing index 2 leaves two, and min(2, 1) selects index 1.
        if (!pages_.empty()) SetActivePage(pages_[static_cast<size_t>(std::min<int>(index, PageCount() - 1))]);
    } else if (HandleAllocated()) {
        // Removing a tab before the active one shifts the active index down by one, so the window
        // is told the current index again.
        SendMessageA(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(ActivePageIndex()), 0);
    }
}

void TPageControl::UpdateTab(TTabSheet* page) {
    int index = page->PageIndex();
    if (!HandleAllocated() || index < 0) return;
    std::string caption = page->Caption();
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = &caption[0];
    SendMessageA(Handle(), TCM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    LayoutPages();
}

int TPageControl::ActivePageIndex() const {
    auto it = std::find(pages_.begin(), pages_.end(), activePage_);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

// An index out of range selects no page, which hides the active one and clears the tab selection
// with -1.
void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

// Switches the visible page and the selected tab together. A page of another control is ignored.
// Called from code it fires neither OnChanging nor OnChange, because TCM_SETCURSEL sends no
// selection notifications.
void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->pageControl_ != this) return;
    TTabSheet* old = activePage_;
    activePage_ = page;
    if (page) {
        RECT r = DisplayRect();
        page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // The new page is placed and shown before the old one is hidden, so the area between them
        // is not left empty during the switch.
        page->SetVisible(true);
        page->BringToFront();
    }
    if (old && old != page) old->SetVisible(false);
    if (HandleAllocated()) SendMessageA(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(ActivePageIndex()), 0);
}

// The area for pages inside the frame and below the tabs. A control too small for them gives a
// width or height of 0 rather than a negative size.
RECT TPageControl::DisplayRect() {
    RECT r = ClientRect();
    if (HandleAllocated()) {
        SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    } else {
        // Roughly the system's frame and one row of tabs, until the window tells.
        r.left += 4;
        r.top += 24;
        r.right -= 4;
        r.bottom -= 4;
    }
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Hidden pages are sized too, so they already fit when they are selected.
void TPageControl::LayoutPages() {
    RECT r = DisplayRect();
    for (TTabSheet* page : pages_) page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TPageControl::Resize() {
    TWinControl::Resize();
    LayoutPages();
}

void TPageControl::WndProc(TMessage& message) {
    if (message.Msg == CN_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(message.LParam);
        message.Result = 0;
        // Sent before the tab changes. A result of TRUE forbids the change, so the answer is the
        // reverse of allow. Without a handler the change is allowed, and if the handler throws,
        // the value it had set by then counts.
        if (header->code == static_cast<UINT>(TCN_SELCHANGING)) {
            bool allow = true;
            if (OnChanging) Guarded([&] { OnChanging(this, allow); });
            message.Result = allow ? FALSE : TRUE;
            return;
        }
        if (header->code == static_cast<UINT>(TCN_SELCHANGE)) {
            // The window has already moved its selection at this point, so the new index is read
            // from it and the pages follow. OnChange comes last and sees the new active page.
            int index = static_cast<int>(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0));
            SetActivePageIndex(index);
            if (OnChange) Guarded([this] { OnChange(this); });
            return;
        }
        return;
    }
    TWinControl::WndProc(message);
}

// ---------------------------------------------------------------------------------------------------
// Up-down buttons

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
    InitCommonControlClasses();
    SetBounds(0, 0, 17, 25);
}

void TUpDown::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = UPDOWN_CLASSA;
    // UDS_SETBUDDYINT makes the system write the position into the associated control, and
    // UDS_ARROWKEYS lets the arrow keys change it. Thousands and Wrap are read just here, so
    // setting them later does not alter an existing window.
    params.Style |= UDS_SETBUDDYINT | UDS_ARROWKEYS;
    if (!Thousands) params.Style |= UDS_NOTHOUSANDS;
    if (Wrap) params.Style |= UDS_WRAP;
}

// The range is sent before the position, which is limited by it. The buddy is set before the
// position as well, so that the number is written into its text.
void TUpDown::HandleCreated() {
    TWinControl::HandleCreated();
    HWND hwnd = Handle();
    SendMessageA(hwnd, UDM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
    UDACCEL accel{0, static_cast<UINT>(std::max(increment_, 1))};
    SendMessageA(hwnd, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    if (associate_) SendMessageA(hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(associate_->Handle()), 0);
    SendMessageA(hwnd, UDM_SETPOS32, 0, position_);
}

void TUpDown::SetAssociate(TWinControl* control) {
    associate_ = control;
    if (control) {
        // Sits at the right edge of the edit, which gives up the room.
        int width = Width();
        // An edit at left 10 with width 100 and buttons 17 wide becomes 83 wide, and the buttons
        // go to 10 + 83 = 93. The edit must shrink first, because the next line uses its new
        // width.
        control->SetWidth(std::max(control->Width() - width, 0));
        SetBounds(control->Left() + control->Width(), control->Top(), width, control->Height());
        if (control->Parent() && Parent() != control->Parent()) SetParent(control->Parent());
    }
    if (HandleAllocated()) {
        SendMessageA(Handle(), UDM_SETBUDDY, control ? reinterpret_cast<WPARAM>(control->Handle()) : 0, 0);
        SendMessageA(Handle(), UDM_SETPOS32, 0, position_);
    } else if (control) {
        // Without a window the system cannot write the number into the edit, so it is done here.
        // SetPosition does the same.
        control->SetText(std::to_string(position_));
    }
}

void TUpDown::SetMin(int v) {
    min_ = v;
    // The limits may be given in reverse order, which up-down controls accept. std::clamp needs
    // them in order, so the smaller and larger of the two are worked out for it.
    position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
    if (HandleAllocated()) SendMessageA(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

void TUpDown::SetMax(int v) {
    max_ = v;
    position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
    if (HandleAllocated()) SendMessageA(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

// With a buddy the system takes the value from the buddy's text. If that text is not a valid
// number it reports an error, and the last known position is kept and returned.
int TUpDown::Position() {
    if (HandleAllocated()) {
        BOOL error = FALSE;
        int pos = static_cast<int>(SendMessageA(Handle(), UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
        if (!error) position_ = pos;
    }
    return position_;
}

void TUpDown::SetPosition(int v) {
    position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (HandleAllocated()) {
        SendMessageA(Handle(), UDM_SETPOS32, 0, position_);
    } else if (associate_) {
        associate_->SetText(std::to_string(position_));
    }
}

void TUpDown::SetIncrement(int v) {
    // At least 1, since a step of 0 would make the buttons do nothing and a negative one would
    // turn into a huge unsigned value in UDACCEL.
    increment_ = std::max(v, 1);
    if (HandleAllocated()) {
        UDACCEL accel{0, static_cast<UINT>(increment_)};
        SendMessageA(Handle(), UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    }
}

void TUpDown::WndProc(TMessage& message) {
    if (message.Msg == CN_VSCROLL || message.Msg == CN_HSCROLL) {
        if (LOWORD(message.WParam) == SB_THUMBPOSITION) {
            // The old value must be saved first, because Position() overwrites the field.
            // Comparing the two keeps OnClick from firing when the position did not move, for
            // example at the end of a range without wrapping.
            int old = position_;
            int now = Position();
            if (now != old && OnClick) {
                TUDBtnType button = now > old ? btNext : btPrev;
                Guarded([&] { OnClick(this, button); });
            }
        }
        message.Result = 0;
        return;
    }
    TWinControl::WndProc(message);
}

// ---------------------------------------------------------------------------------------------------
// List view

// The texts of a row's other columns; every change goes to the window at once.
class TListSubItems : public TStrings {
public:
    explicit TListSubItems(TListItem& item) : item_(item) {}
    int Count() const override { return static_cast<int>(texts_.size()); }
    std::string Get(int index) const override { return texts_.at(Checked(index)); }
    void Put(int index, const std::string& s) override {
        texts_.at(Checked(index)) = s;
        Refresh(index);
    }
    void Insert(int index, const std::string& s) override {
        if (index < 0 || index > Count()) throw Exception("List index out of bounds");
        texts_.insert(texts_.begin() + index, s);
        // The texts after the new one have moved one column to the right, so they are all sent
        // again.
        for (int i = index; i < Count(); ++i) Refresh(i);
    }
    void Delete(int index) override {
        texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(Checked(index)));
        // The loop goes one past the new end to blank the column that lost its text. With three
        // texts, deleting index 1 leaves two, and indexes 1 and 2 are refreshed; UpdateItemText
        // finds no text for 2 and sends an empty one.
        for (int i = index; i <= Count(); ++i) Refresh(i);
    }
    void Clear() override {
        // The old count is needed after the texts are gone, to blank the columns they filled.
        int old = Count();
        texts_.clear();
        for (int i = 0; i < old; ++i) Refresh(i);
    }

private:
    size_t Checked(int index) const {
        if (index < 0 || index >= Count()) throw Exception("List index out of bounds");
        return static_cast<size_t>(index);
    }
    void Refresh(int index) {
        // Column 0 of the window is the row's caption, so sub-item 0 is column 1.
        item_.view_.UpdateItemText(&item_, index + 1);
        Changed();
    }
    TListItem& item_;
    std::vector<std::string> texts_;
};

void TListColumn::SetCaption(const std::string& s) {
    caption_ = s;
    view_.UpdateColumns();
}

void TListColumn::SetWidth(int v) {
    width_ = std::max(v, 0);
    // UpdateColumns goes over the whole set, because a changed width also changes the room left
    // for an auto-sized column.
    view_.UpdateColumns();
}

void TListColumn::SetAlignment(TAlignment v) {
    alignment_ = v;
    view_.UpdateColumns();
}

void TListColumn::SetAutoSize(bool v) {
    autoSize_ = v;
    view_.UpdateColumns();
}

int TListColumn::Index() const {
    const auto& columns = view_.columns_.columns_;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].get() == this) return static_cast<int>(i);
    return -1;
}

// The column must be in the list before the window is told, as InsertColumnWindow reads its data
// from there. UpdateColumns then works out the widths again.
TListColumn* TListColumns::Add() {
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(view_)));
    view_.InsertColumnWindow(Count() - 1);
    view_.UpdateColumns();
    return columns_.back().get();
}

void TListColumns::Clear() {
    if (view_.HandleAllocated())
        for (int i = Count() - 1; i >= 0; --i) SendMessageA(view_.Handle(), LVM_DELETECOLUMN, static_cast<WPARAM>(i), 0);
    columns_.clear();
}

TListItem::TListItem(TListView& view) : view_(view), subItems_(std::make_unique<TListSubItems>(*this)) {}

TListItem::~TListItem() = default;

void TListItem::SetCaption(const std::string& s) {
    if (caption_ == s) return;
    caption_ = s;
    // In a view sorted by text a new caption can change the row's place, so the list is sorted and
    // the window refilled. Otherwise updating the one cell is enough.
    if (view_.sortType_ == stText || view_.sortType_ == stBoth) {
        view_.AlphaSort();
    } else {
        view_.UpdateItemText(this, 0);
    }
}

// Asks the window for a state bit of this row. Without a window the answer is false, so Checked,
// Selected and Focused use their stored fields in that case.
bool TListItem::State(UINT mask) const {
    int index = Index();
    if (!view_.HandleAllocated() || index < 0) return false;
    UINT state = static_cast<UINT>(
        SendMessageA(const_cast<TListView&>(view_).Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
    // The check mark is not a single bit but an image number held from bit 12 up: 1 is unchecked
    // and 2 is checked. A checked row has 0x2000, and 0x2000 >> 12 is 2.
    if (mask == LVIS_STATEIMAGEMASK) return (state >> 12) == 2;
    return (state & mask) != 0;
}

void TListItem::SetState(UINT mask, bool on) {
    int index = Index();
    if (!view_.HandleAllocated() || index < 0) return;
    LVITEMA item{};
    item.stateMask = mask;
    // The reverse of State: image 2 or 1 for the check mark, the bit itself or 0 for the other
    // states. The mask limits the change to the state asked for.
    item.state = mask == LVIS_STATEIMAGEMASK ? INDEXTOSTATEIMAGEMASK(on ? 2 : 1) : (on ? mask : 0);
    SendMessageA(view_.Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

bool TListItem::Checked() const {
    return view_.HandleAllocated() ? State(LVIS_STATEIMAGEMASK) : checked_;
}

void TListItem::SetChecked(bool v) {
    // The field is set along with the window, so the value is kept if there is no window yet;
    // InsertItemWindow applies it later. Selected and Focused work the same way.
    checked_ = v;
    SetState(LVIS_STATEIMAGEMASK, v);
}

bool TListItem::Selected() const {
    return view_.HandleAllocated() ? State(LVIS_SELECTED) : selected_;
}

void TListItem::SetSelected(bool v) {
    selected_ = v;
    SetState(LVIS_SELECTED, v);
}

bool TListItem::Focused() const {
    return view_.HandleAllocated() ? State(LVIS_FOCUSED) : focused_;
}

void TListItem::SetFocused(bool v) {
    focused_ = v;
    SetState(LVIS_FOCUSED, v);
}

int TListItem::Index() const {
    return view_.items_.IndexOf(this);
}

void TListItem::MakeVisible(bool partialOk) {
    int index = Index();
    if (view_.HandleAllocated() && index >= 0)
        SendMessageA(view_.Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk ? TRUE : FALSE);
}

void TListItem::Delete() {
    // This frees the row itself, so neither the object nor a pointer to it may be used afterwards.
    view_.items_.Delete(Index());
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

// The index asked for is checked but then replaced if the view is sorted by text. The row enters
// the list before the window, since InsertItemWindow looks it up there. The list owns the row.
TListItem* TListItems::Insert(int index) {
    if (index < 0 || index > Count()) throw Exception("List index out of bounds");
    // A sorted view puts a new, captionless row where the empty caption sorts: first.
    if (view_.sortType_ == stText || view_.sortType_ == stBoth) index = view_.SortedPosition("");
    items_.insert(items_.begin() + index, std::unique_ptr<TListItem>(new TListItem(view_)));
    view_.InsertItemWindow(index);
    return items_[static_cast<size_t>(index)].get();
}

int TListItems::IndexOf(const TListItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

void TListItems::Delete(int index) {
    if (index < 0 || index >= Count()) throw Exception("List index out of bounds");
    if (view_.HandleAllocated()) {
        // While filling_ is above zero, Notify ignores item changes. Here the window has already
        // lost the row while the list still has it, so an index in a notification could point to
        // the wrong row.
        ++view_.filling_;
        SendMessageA(view_.Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
        --view_.filling_;
    }
    items_.erase(items_.begin() + index);
}

void TListItems::Clear() {
    if (view_.HandleAllocated()) {
        ++view_.filling_;
        SendMessageA(view_.Handle(), LVM_DELETEALLITEMS, 0, 0);
        --view_.filling_;
    }
    items_.clear();
}

void TListItems::BeginUpdate() {
    if (view_.HandleAllocated()) SendMessageA(view_.Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate() {
    if (!view_.HandleAllocated()) return;
    SendMessageA(view_.Handle(), WM_SETREDRAW, TRUE, 0);
    // Nothing was drawn while redrawing was off, so the view has to be painted again. There is no
    // count of calls: one EndUpdate turns drawing on again.
    view_.Invalidate();
}

TListView::TListView(TComponent* owner) : TWinControl(owner), columns_(*this), items_(*this) {
    InitCommonControlClasses();
    TabStop = true;
    SetColor(clWindow);
    // The system reports clicks as notifications; its drag loop eats the button-up message.
    ControlStyle &= ~(csClickEvents | csDoubleClicks);
    SetBounds(0, 0, 250, 150);
}

TListView::~TListView() {
    BeginDestroy();
    // From here on Notify ignores item changes, so tearing down the window does not call event
    // handlers with rows that are being destroyed.
    filling_ = 1;
}

void TListView::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = WC_LISTVIEWA;
    params.ExStyle |= WS_EX_CLIENTEDGE;
    // The view style, label editing, selection rules and headers are set up here from the fields,
    // and their setters call Recreate to apply a change.
    switch (viewStyle_) {
    case vsIcon: params.Style |= LVS_ICON; break;
    case vsSmallIcon: params.Style |= LVS_SMALLICON; break;
    case vsList: params.Style |= LVS_LIST; break;
    case vsReport: params.Style |= LVS_REPORT; break;
    }
    if (!readOnly_) params.Style |= LVS_EDITLABELS;
    if (!hideSelection_) params.Style |= LVS_SHOWSELALWAYS;
    if (!multiSelect_) params.Style |= LVS_SINGLESEL;
    if (!showColumnHeaders_) params.Style |= LVS_NOCOLUMNHEADER;
}

void TListView::HandleCreated() {
    TWinControl::HandleCreated();
    ApplyExStyle();
    ApplyColors();
    // Columns go in before the rows, because the texts that InsertItemWindow sends for sub-items
    // belong to those columns.
    for (int i = 0; i < columns_.Count(); ++i) InsertColumnWindow(i);
    UpdateColumns();
    for (int i = 0; i < items_.Count(); ++i) InsertItemWindow(i);
}

void TListView::HandleDestroying() {
    // The states of the rows live in the window while it exists, so they are copied to the fields
    // before it goes. InsertItemWindow puts them into the next window.
    ReadStates();
    TWinControl::HandleDestroying();
}

// Copies check mark, selection and focus of each row from the window to the fields. State finds a
// row by its index, so the list and the window must have the same order when this runs.
void TListView::ReadStates() {
    if (!HandleAllocated()) return;
    for (auto& item : items_.items_) {
        item->checked_ = item->State(LVIS_STATEIMAGEMASK);
        item->selected_ = item->State(LVIS_SELECTED);
        item->focused_ = item->State(LVIS_FOCUSED);
    }
}

void TListView::Recreate() {
    if (!HandleAllocated()) return;
    DestroyHandle();
    HandleNeeded();
}

void TListView::ApplyExStyle() {
    if (!HandleAllocated()) return;
    DWORD ex = 0;
    if (checkboxes_) ex |= LVS_EX_CHECKBOXES;
    if (gridLines_) ex |= LVS_EX_GRIDLINES;
    if (rowSelect_) ex |= LVS_EX_FULLROWSELECT;
    // The first value is a mask of the bits to change: the three flags handled here are set or
    // cleared, and other extended styles stay as they are.
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                 ex);
}

void TListView::ApplyColors() {
    if (!HandleAllocated()) return;
    HWND hwnd = Handle();
    SendMessageA(hwnd, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    // The text has a background colour of its own, which must match the view's or the cells would
    // stand out.
    SendMessageA(hwnd, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    SendMessageA(hwnd, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font()->Color())));
    Invalidate();
}

void TListView::ColorChanged() {
    TWinControl::ColorChanged();
    ApplyColors();
}

void TListView::FontChanged() {
    TWinControl::FontChanged();
    ApplyColors();
}

void TListView::SetViewStyle(TViewStyle v) {
    if (viewStyle_ == v) return;
    viewStyle_ = v;
    Recreate();
}

void TListView::SetCheckboxes(bool v) {
    if (checkboxes_ == v) return;
    // The marks are read under the old style and written back after the new one is applied,
    // because adding check boxes gives the rows fresh state images.
    ReadStates();
    checkboxes_ = v;
    ApplyExStyle();
    if (v && HandleAllocated())
        for (auto& item : items_.items_) item->SetState(LVIS_STATEIMAGEMASK, item->checked_);
}

void TListView::SetGridLines(bool v) {
    gridLines_ = v;
    ApplyExStyle();
}

void TListView::SetRowSelect(bool v) {
    rowSelect_ = v;
    ApplyExStyle();
}

void TListView::SetReadOnly(bool v) {
    if (readOnly_ == v) return;
    readOnly_ = v;
    Recreate();
}

void TListView::SetHideSelection(bool v) {
    if (hideSelection_ == v) return;
    hideSelection_ = v;
    Recreate();
}

void TListView::SetMultiSelect(bool v) {
    if (multiSelect_ == v) return;
    multiSelect_ = v;
    Recreate();
}

void TListView::SetShowColumnHeaders(bool v) {
    if (showColumnHeaders_ == v) return;
    showColumnHeaders_ = v;
    Recreate();
}

void TListView::SetSortType(TSortType v) {
    sortType_ = v;
    if (v == stText || v == stBoth) AlphaSort();
}

// The place after the last caption that sorts before or equal to this one, ignoring case. With
// "a", "B" and "c", the caption "b" gives 2. The list must already be sorted, as the search stops
// at the first greater caption.
int TListView::SortedPosition(const std::string& caption) const {
    int index = 0;
    while (index < items_.Count() && lstrcmpiA(items_.Item(index)->caption_.c_str(), caption.c_str()) <= 0) ++index;
    return index;
}

// Sorts the rows and refills the window from them. Rows with equal captions keep their order, and
// pointers to rows stay valid because just the owning pointers move.
void TListView::AlphaSort() {
    // Must come before the sort: afterwards the row indexes no longer match the window, and states
    // would be read from the wrong rows.
    ReadStates();
    std::stable_sort(items_.items_.begin(), items_.items_.end(),
                     [](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                         return lstrcmpiA(a->caption_.c_str(), b->caption_.c_str()) < 0;
                     });
    if (!HandleAllocated()) return;
    // Removing the rows changes their states, and without this guard the user's handlers would be
    // called during the refill. InsertItemWindow raises the same counter for its own part.
    ++filling_;
    SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
    --filling_;
    for (int i = 0; i < items_.Count(); ++i) InsertItemWindow(i);
}

void TListView::InsertColumnWindow(int index) {
    if (!HandleAllocated()) return;
    const TListColumn* column = columns_.Items(index);
    std::string caption = column->caption_;
    LVCOLUMNA lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    lvc.fmt = column->alignment_ == taCenter ? LVCFMT_CENTER
              : column->alignment_ == taRightJustify ? LVCFMT_RIGHT
                                                     : LVCFMT_LEFT;
    lvc.cx = column->width_;
    lvc.pszText = &caption[0];
    SendMessageA(Handle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&lvc));
}

void TListView::UpdateColumns() {
    if (!HandleAllocated()) return;
    // An auto-sized column gets what the fixed ones leave. With a client width of 250 and fixed
    // columns of 100 and 50 it is 100 wide, and if the fixed ones need more than there is, it is
    // 0.
    int fixed = 0;
    for (int i = 0; i < columns_.Count(); ++i)
        if (!columns_[i]->autoSize_) fixed += columns_[i]->width_;
    for (int i = 0; i < columns_.Count(); ++i) {
        TListColumn* column = columns_[i];
        std::string caption = column->caption_;
        LVCOLUMNA lvc{};
        lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        // The first column of the system is always left-aligned.
        lvc.fmt = i == 0 ? LVCFMT_LEFT
                  : column->alignment_ == taCenter ? LVCFMT_CENTER
                  : column->alignment_ == taRightJustify ? LVCFMT_RIGHT
                                                         : LVCFMT_LEFT;
        lvc.cx = column->autoSize_ ? std::max(ClientWidth() - fixed, 0) : column->width_;
        lvc.pszText = &caption[0];
        SendMessageA(Handle(), LVM_SETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&lvc));
    }
}

// Puts a row that is already in the list into the window at the same index, then adds its texts
// and stored states. The counter keeps these steps from being reported as changes by the user.
void TListView::InsertItemWindow(int index) {
    if (!HandleAllocated()) return;
    TListItem* row = items_.Item(index);
    std::string caption = row->caption_;
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = &caption[0];
    item.lParam = reinterpret_cast<LPARAM>(row);
    ++filling_;
    SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    for (int i = 0; i < row->subItems_->Count(); ++i) UpdateItemText(row, i + 1);
    // The row's texts and states are sent after the insertion, because those messages address it
    // by index and it has to exist first.
    if (checkboxes_) row->SetState(LVIS_STATEIMAGEMASK, row->checked_);
    if (row->selected_) row->SetState(LVIS_SELECTED, true);
    if (row->focused_) row->SetState(LVIS_FOCUSED, true);
    --filling_;
}

// Sends one cell: column 0 is the caption, and column 1 is sub-item 0. A column with no stored
// text gets an empty string, which is how deleted sub-items vanish from the screen.
void TListView::UpdateItemText(const TListItem* row, int column) {
    int index = items_.IndexOf(row);
    if (!HandleAllocated() || index < 0) return;
    std::string text;
    if (column == 0) {
        text = row->caption_;
    } else if (column - 1 < row->subItems_->Count()) {
        text = row->subItems_->Get(column - 1);
    }
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = &text[0];
    SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

TListItem* TListView::Selected() const {
    if (!HandleAllocated()) {
        for (const auto& item : items_.items_)
            if (item->selected_) return item.get();
        return nullptr;
    }
    // Starting from -1 searches from the top, so with several rows selected this is the first one.
    // The loop above gives the same choice when there is no window.
    LRESULT index = SendMessageA(const_cast<TListView*>(this)->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                 LVNI_SELECTED);
    return index >= 0 && index < items_.Count() ? items_.Item(static_cast<int>(index)) : nullptr;
}

// Makes the given row the single selected one, also in a view with multiple selection. A null
// pointer clears the selection.
void TListView::SetSelected(TListItem* item) {
    for (auto& row : items_.items_)
        if (row.get() != item && row->Selected()) row->SetSelected(false);
    if (item) item->SetSelected(true);
}

int TListView::ItemIndex() const {
    TListItem* item = Selected();
    return item ? item->Index() : -1;
}

void TListView::SetItemIndex(int index) {
    SetSelected(index >= 0 && index < items_.Count() ? items_.Item(index) : nullptr);
}

TListItem* TListView::ItemFocused() const {
    for (const auto& item : items_.items_)
        if (item->Focused()) return item.get();
    return nullptr;
}

// Turns an index from the system into a row, or nullptr if there is none. The system uses -1 for a
// change to the whole list, so callers must check.
TListItem* TListView::ItemFromNotify(int index) const {
    return index >= 0 && index < items_.Count() ? items_.Item(index) : nullptr;
}

void TListView::Notify(const NMHDR& header, LRESULT& result) {
    result = 0;
    switch (header.code) {
    case LVN_ITEMCHANGED: {
        if (filling_) return;
        const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
        TListItem* item = ItemFromNotify(nm.iItem);
        if (!item) return;
        // A handler may free this view. The weak handle is made before the first event and tested
        // after it, so that OnChange is not read from a freed object.
        TObjectRef self(this);
        if (nm.uChanged & LVIF_STATE) {
            // XOR leaves the bits that differ, so OnSelectItem fires when the selected bit has
            // changed. If just the focus (bit 1) goes, 1 ^ 0 is 1, and masking with the selected
            // bit (2) gives 0, so there is no event.
            if (((nm.uOldState ^ nm.uNewState) & LVIS_SELECTED) && OnSelectItem) {
                OnSelectItem(this, item, (nm.uNewState & LVIS_SELECTED) != 0);
                if (!self) return;
            }
            if (OnChange) OnChange(this, item, ctState);
        } else if (nm.uChanged & LVIF_TEXT) {
            if (OnChange) OnChange(this, item, ctText);
        }
        return;
    }
    case NM_CLICK:
        // The constructor turned off the usual click events in ControlStyle, so Click and DblClick
        // are called from the notifications instead.
        Click();
        return;
    case NM_DBLCLK:
        DblClick();
        return;
    case LVN_BEGINLABELEDITA:
    case LVN_BEGINLABELEDITW:
        // A result of TRUE stops the edit before it begins.
        result = readOnly_ ? TRUE : FALSE;
        return;
    case LVN_ENDLABELEDITA: {
        const auto& info = reinterpret_cast<const NMLVDISPINFOA&>(header);
        TListItem* item = ItemFromNotify(info.item.iItem);
        // The text is null when the user cancelled the edit, and the caption then stays as it was.
        // Otherwise TRUE tells the window to accept the text, so the field can be set directly
        // without sending it back.
        if (item && info.item.pszText) {
            item->caption_ = info.item.pszText;
            result = TRUE;
            if (OnChange) OnChange(this, item, ctText);
        }
        return;
    }
    default:
        return;
    }
}

void TListView::WndProc(TMessage& message) {
    if (message.Msg == CN_NOTIFY) {
        LRESULT result = 0;
        // Guards the handlers called in Notify as Guarded does elsewhere. The result is copied
        // after the catch, so an answer set before the exception still counts.
        try {
            Notify(*reinterpret_cast<const NMHDR*>(message.LParam), result);
        } catch (...) {
            HandleEventException();
        }
        message.Result = result;
        return;
    }
    if (message.Msg == WM_SIZE) {
        // The base class goes first, so that the auto-sized columns are computed after it has
        // dealt with the new size.
        TWinControl::WndProc(message);
        UpdateColumns();
        return;
    }
    TWinControl::WndProc(message);
}

}  // namespace vcl
