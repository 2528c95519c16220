// Standard controls over the system BUTTON, EDIT, COMBOBOX and LISTBOX classes, and the painted label
// and group box.
#include "vcl/StdCtrls.h"

#include <algorithm>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// Calls an event handler without letting an exception cross the window procedure.
template <class F>
void Guarded(F&& f) {
    // An exception ends here, so the code after a Guarded call still runs, such as setting
    // message.Result or giving back a DC.
    try {
        f();
    } catch (...) {
        HandleEventException();
    }
}

// Text extent of s in font, measured on a screen DC.
SIZE MeasureText(const TFont& font, const std::string& s, UINT flags, int width) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    // A width of 0 or less leaves the rectangle without a width, which suits single-line text;
    // word-wrapped text needs the real width to break at.
    RECT r{0, 0, width > 0 ? width : 0, 0};
    // An empty text is measured as one space, so an empty label or caption still gets the height
    // of a line.
    std::string text = s.empty() ? std::string(" ") : s;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
    // The font belongs to the TFont, so the DC must get its old object back before it is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

bool IsAccel(char key, const std::string& caption) {
    // Only the first single "&" counts, and "&&" stands for a plain ampersand. In "Save && &Quit"
    // the pair is skipped as one, then the "&" before "Q" makes Q the accelerator. Stopping one
    // character before the end ignores a trailing "&".
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // CharUpperA treats an argument whose high word is zero as a single character and returns
        // it in upper case. The casts go through unsigned char so that characters above 127 are
        // not sign-extended into something that looks like a pointer.
        return CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(key)))) ==
               CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(caption[i + 1]))));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetParentColor(true);
    SetBounds(0, 0, 65, 13);
}

TColor TLabel::EffectiveColor() const {
    // Asks the parent at each paint, so no copy of its colour is kept here that could grow stale.
    if (ParentColor() && Parent()) return Parent()->Color();
    return Color();
}

void TLabel::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    Invalidate();
}

void TLabel::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout v) {
    if (layout_ == v) return;
    layout_ = v;
    Invalidate();
}

void TLabel::SetAutoSize(bool v) {
    if (autoSize_ == v) return;
    autoSize_ = v;
    // AdjustSize returns at once when automatic sizing was just turned off, so the label then
    // keeps its last size.
    AdjustSize();
}

void TLabel::SetWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    AdjustSize();
    Invalidate();
}

void TLabel::SetShowAccelChar(bool v) {
    if (showAccelChar_ == v) return;
    showAccelChar_ = v;
    AdjustSize();
    Invalidate();
}

UINT TLabel::DrawFlags() const {
    // Shared by AdjustSize and Paint, so the text is measured with the same wrapping and prefix
    // rules it is drawn with. DT_NOPREFIX makes "&" an ordinary character, which changes the
    // width.
    UINT flags = DT_EXPANDTABS;
    flags |= wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
    if (!showAccelChar_) flags |= DT_NOPREFIX;
    if (alignment_ == taCenter) flags |= DT_CENTER;
    if (alignment_ == taRightJustify) flags |= DT_RIGHT;
    return flags;
}

void TLabel::AdjustSize() {
    if (!autoSize_) return;
    // Alignment does not alter the extent, so its flags are left out. When wrapping, the present
    // width is the limit and only the height follows the text.
    SIZE size = MeasureText(*Font(), GetText(), DrawFlags() & ~(DT_CENTER | DT_RIGHT),
                            wordWrap_ ? Width() : 0);
    int left = Left();
    // A right-aligned label keeps its right edge, a centred one its centre.
    if (!wordWrap_) {
        // With Left 10, Width 100 and a text 60 wide, right alignment gives 10 + 100 - 60 = 50, so
        // the right edge stays at 110. Centring gives 10 + 40 / 2 = 30, so the centre stays at 60.
        if (alignment_ == taRightJustify) left = Left() + Width() - size.cx;
        if (alignment_ == taCenter) left = Left() + (Width() - size.cx) / 2;
    }
    int width = wordWrap_ ? Width() : size.cx;
    // SetBounds is called only for a real change, which spares needless moves when a new text has
    // the same size.
    if (left != Left() || width != Width() || size.cy != Height()) SetBounds(left, Top(), width, size.cy);
}

void TLabel::TextChanged() {
    TGraphicControl::TextChanged();
    AdjustSize();
    Invalidate();
}

void TLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustSize();
    Invalidate();
}

void TLabel::ColorChanged() {
    TGraphicControl::ColorChanged();
    Invalidate();
}

void TLabel::EnabledChanged() {
    TGraphicControl::EnabledChanged();
    Invalidate();
}

void TLabel::WndProc(TMessage& message) {
    // A label cannot take the focus itself, so its accelerator passes it to FocusControl. When the
    // key does not match or that control cannot take the focus, the message goes on to the
    // inherited handler.
    if (message.Msg == CM_DIALOGCHAR && FocusControl && showAccelChar_ &&
        IsAccel(static_cast<char>(message.WParam), GetText()) && FocusControl->CanFocus()) {
        FocusControl->SetFocus();
        message.Result = 1;
        return;
    }
    TGraphicControl::WndProc(message);
}

void TLabel::Paint() {
    TCanvas* canvas = Canvas();
    if (!canvas) return;
    RECT r = ClientRect();
    if (!transparent_) {
        canvas->Brush().SetStyle(bsSolid);
        canvas->Brush().SetColor(EffectiveColor());
        canvas->FillRect(r);
    }
    canvas->Brush().SetStyle(bsClear);
    canvas->Font().Assign(*Font());
    std::string text = GetText();
    UINT flags = DrawFlags();
    if (layout_ != tlTop) {
        // DT_CALCRECT changes the rectangle it is given, so a copy is measured. In a label 40 high
        // with text 13 high, free is 27: tlCenter moves the top down by 13 and the remaining
        // layout by 27.
        RECT calc = r;
        canvas->DrawText(text, calc, flags | DT_CALCRECT);
        int h = calc.bottom - calc.top;
        int free = (r.bottom - r.top) - h;
        r.top += layout_ == tlCenter ? free / 2 : free;
    }
    if (!Enabled()) {
        // The engraved look of disabled text.
        RECT shifted = r;
        // The light copy goes one pixel right and down and is drawn first, so that the darker text
        // drawn last covers it and leaves only a light rim.
        OffsetRect(&shifted, 1, 1);
        canvas->Font().SetColor(clBtnHighlight);
        canvas->DrawText(text, shifted, flags);
        canvas->Font().SetColor(clBtnShadow);
    }
    canvas->DrawText(text, r, flags);
}

// ---------------------------------------------------------------------------------------------------
// Buttons

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
    TabStop = true;
    // BN_CLICKED makes the click; the layer's own mouse clicks would double it.
    ControlStyle &= ~(csClickEvents | csDoubleClicks);
}

void TButtonControl::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = "BUTTON";
}

void TButtonControl::WndProc(TMessage& message) {
    if (message.Msg == CM_DIALOGCHAR) {
        // BM_CLICK makes the system button act as if pressed, so the click comes back as
        // BN_CLICKED and takes the same path through Clicked as one made with the mouse.
        if (IsAccel(static_cast<char>(message.WParam), GetText()) && CanFocus()) {
            SetFocus();
            SendMessageA(Handle(), BM_CLICK, 0, 0);
            message.Result = 1;
            return;
        }
    }
    if (message.Msg == CN_COMMAND) {
        if (HIWORD(message.WParam) == BN_CLICKED) Guarded([this] { Clicked(); });
        // Other button notifications are consumed as well and do not reach the inherited handler.
        message.Result = 0;
        return;
    }
    TWinControl::WndProc(message);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    // Puts a default_ set before the window existed into its style; SetDefault changes an existing
    // window by message.
    params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool v) {
    if (default_ == v) return;
    default_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
    // The modal result is set before the inherited Click, so whatever runs there can still replace
    // it. mrNone leaves the form's result alone.
    if (ModalResult != mrNone) {
        if (TCustomForm* form = GetParentForm()) form->SetModalResult(ModalResult);
    }
    TButtonControl::Click();
}

void TButton::WndProc(TMessage& message) {
    if (message.Msg == CM_DIALOGKEY) {
        WPARAM key = message.WParam;
        // Enter goes to the default button and Escape to the cancel button. Showing and Enabled
        // are checked because the key arrives without the button having the focus, so a hidden or
        // disabled one must let it pass.
        if (((key == VK_RETURN && default_) || (key == VK_ESCAPE && Cancel)) && Showing() && Enabled()) {
            Guarded([this] { Click(); });
            message.Result = 1;
            return;
        }
    }
    TButtonControl::WndProc(message);
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 97, 17);
    // Its text stands on its parent's background, as in the VCL: on a dark panel the box is dark too.
    SetParentColor(true);
}

void TCheckBox::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    params.Style |= BS_AUTOCHECKBOX;
}

void TCheckBox::HandleCreated() {
    TButtonControl::HandleCreated();
    // A new window starts unchecked, so a state set earlier, or kept from a previous window, is
    // passed on here.
    SendMessageA(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::SetChecked(bool v) {
    if (checked_ == v) return;
    // The field is set before Click runs, so a handler sees the new state, and setting the same
    // state again from there returns at once.
    checked_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
    // BM_SETCHECK sends no BN_CLICKED, so a change made by the program reports its click here, and
    // only once.
    Click();
}

void TCheckBox::Clicked() {
    // The system box has toggled itself already.
    checked_ = SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
    Click();
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 113, 17);
    SetParentColor(true);
}

void TRadioButton::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    // Unlike BS_AUTORADIOBUTTON, this style does not mark itself when clicked. SetChecked does the
    // marking and also clears the others, so the field and the window change together.
    params.Style |= BS_RADIOBUTTON;
}

void TRadioButton::HandleCreated() {
    TButtonControl::HandleCreated();
    SendMessageA(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
    // Unchecking stops here, which keeps the loop below from recursing: the siblings it clears
    // neither look for siblings of their own nor report a click.
    if (!v) return;
    if (TWinControl* parent = Parent()) {
        // The group is made of the radio buttons with the same parent. With A checked, checking B
        // sets B first, then clears A, and only then clicks, so a handler finds exactly the final
        // state.
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i));
            if (other && other != this) other->SetChecked(false);
        }
    }
    Click();
}

void TRadioButton::Clicked() {
    // A click on a button that is already checked ends in the early return of SetChecked, so no
    // Click follows.
    SetChecked(true);
}

// ---------------------------------------------------------------------------------------------------
// Edits

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    TabStop = true;
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

TCustomEdit::~TCustomEdit() {
    // The edit owns the brush it hands to the system in HandleCtlColor, so it has to delete it.
    if (brush_) DeleteObject(brush_);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = "EDIT";
    params.Style |= ES_AUTOHSCROLL | ES_LEFT;
    params.ExStyle |= WS_EX_CLIENTEDGE;
    if (readOnly_) params.Style |= ES_READONLY;
}

void TCustomEdit::HandleCreated() {
    TWinControl::HandleCreated();
    // A limit of 0 means the control's own maximum, so the unlimited case needs no special
    // treatment. The message has to be repeated for each new window.
    SendMessageA(Handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomEdit::SetMaxLength(int v) {
    maxLength_ = std::max(v, 0);
    if (HandleAllocated()) SendMessageA(Handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomEdit::SetReadOnly(bool v) {
    readOnly_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), EM_SETREADONLY, v ? TRUE : FALSE, 0);
}

bool TCustomEdit::Modified() const {
    // The flag lives in the window alone, so without one the answer is false. The const_cast is
    // needed because Handle is not a const method.
    return HandleAllocated() && SendMessageA(const_cast<TCustomEdit*>(this)->Handle(), EM_GETMODIFY, 0, 0) != 0;
}

void TCustomEdit::SetModified(bool v) {
    if (HandleAllocated()) SendMessageA(Handle(), EM_SETMODIFY, v ? TRUE : FALSE, 0);
}

int TCustomEdit::SelStart() {
    DWORD start = 0, end = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(start);
}

void TCustomEdit::SetSelStart(int v) {
    // Equal start and end make an empty selection, so this places the caret and drops what was
    // selected before.
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(v), static_cast<LPARAM>(v));
}

int TCustomEdit::SelLength() {
    DWORD start = 0, end = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int v) {
    int start = SelStart();
    // Keeps the start and moves only the end: with the start at 3, a length of 4 selects the
    // characters from 3 up to, but not including, 7.
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(start + v));
}

std::string TCustomEdit::SelText() {
    int start = SelStart();
    int length = SelLength();
    std::string text = GetText();
    // The position comes from the window while the text comes from GetText, which a derived class
    // may present differently. A start past the end therefore gives an empty string instead of an
    // exception from substr, and substr itself cuts a length that is too long.
    if (start < 0 || start > static_cast<int>(text.size())) return std::string();
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

void TCustomEdit::SetSelText(const std::string& s) {
    // Replaces the selection, or inserts at the caret when nothing is selected. TRUE lets the user
    // undo it.
    SendMessageA(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(s.c_str()));
}

void TCustomEdit::SetText(const std::string& s) {
    // The window's own text: a derived GetText may present it differently.
    if (TWinControl::GetText() == s) return;
    // Reached only when the text differs, so assigning the same text again leaves the caret and
    // selection where they are.
    TWinControl::SetText(s);
}

void TCustomEdit::SelectAll() {
    SendMessageA(Handle(), EM_SETSEL, 0, -1);
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

bool TCustomEdit::HandleCtlColor(TMessage& message) {
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    TColor back = Color();
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    SetBkColor(dc, ColorToRGB(back));
    // The system paints with the brush after this call returns, so it is kept in brush_ and not
    // deleted here. It is made anew only when the colour differs from the one it was created for,
    // which avoids creating one for each message.
    if (!brush_ || brushColor_ != back) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(ColorToRGB(back));
        brushColor_ = back;
    }
    message.Result = reinterpret_cast<LRESULT>(brush_);
    return true;
}

void TCustomEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
    case CN_COMMAND:
        // EN_CHANGE arrives after the text has been updated, so a handler of OnChange can read the
        // new text.
        if (HIWORD(message.WParam) == EN_CHANGE) Guarded([this] { Change(); });
        message.Result = 0;
        return;
    // A read-only or disabled edit asks for its colours with the static message instead of the
    // edit one; both get the control's own colours.
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
        HandleCtlColor(message);
        return;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

// The lines of a memo, read from and written to its text.
class TMemoStrings : public TStrings {
public:
    // Keeps no lines of its own. Each call splits the memo's present text, and each change to a
    // line joins the whole list and writes it back, so what the user types is seen at once, but
    // looping over Get costs a full split per line.
    explicit TMemoStrings(TMemo& memo) : memo_(memo) {}

    int Count() const override { return static_cast<int>(Split().size()); }
    std::string Get(int index) const override {
        std::vector<std::string> lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size())) throw Exception("List index out of bounds");
        return lines[static_cast<size_t>(index)];
    }
    void Put(int index, const std::string& s) override {
        std::vector<std::string> lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size())) throw Exception("List index out of bounds");
        lines[static_cast<size_t>(index)] = s;
        Join(lines);
    }
    void Insert(int index, const std::string& s) override {
        std::vector<std::string> lines = Split();
        // Unlike Put and Delete, an index equal to the number of lines is allowed; it appends.
        if (index < 0 || index > static_cast<int>(lines.size())) throw Exception("List index out of bounds");
        lines.insert(lines.begin() + index, s);
        Join(lines);
    }
    void Delete(int index) override {
        std::vector<std::string> lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size())) throw Exception("List index out of bounds");
        lines.erase(lines.begin() + index);
        Join(lines);
    }
    void Clear() override { memo_.SetText(""); }

private:
    // A text ending in a line break has no empty last line.
    std::vector<std::string> Split() const {
        std::string text = memo_.GetText();
        std::vector<std::string> lines;
        // For "a\r\nb", the first break is at 1, so "a" is taken; the "\n" after the "\r" moves
        // end to 2 and start becomes 3, from where "b" runs to the end. An empty text gives no
        // lines at all.
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) {
                lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            // "\r\n" is one break, while a lone "\r" or "\n" counts as a break of its own, so
            // "a\n\nb" has an empty line in the middle.
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
            start = end + 1;
        }
        return lines;
    }
    void Join(const std::vector<std::string>& lines) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Breaks go between the lines only. "\r\n" is the form a multiline EDIT control needs
            // to show a new line.
            if (i) text += "\r\n";
            text += lines[i];
        }
        memo_.SetText(text);
        Changed();
    }
    TMemo& memo_;
};

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(*this)) {
    SetBounds(0, 0, 185, 89);
}

TMemo::~TMemo() = default;

void TMemo::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
    // The base class asked for horizontal scrolling, and a multiline edit wraps its lines only
    // without that style.
    if (wordWrap_) params.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
    if (WantReturns) params.Style |= ES_WANTRETURN;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= WS_VSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= WS_HSCROLL;
}

void TMemo::SetScrollBars(TScrollStyle v) {
    if (scrollBars_ == v) return;
    scrollBars_ = v;
    if (HandleAllocated()) {
        // The scroll bars come from the styles CreateParams sets, so a new window is needed. The
        // text is saved before the old window goes and put back into the new one.
        std::string text = GetText();
        DestroyHandle();
        HandleNeeded();
        SetText(text);
    }
}

void TMemo::SetWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    if (HandleAllocated()) {
        // Wrapping is fixed when an EDIT window is created, so the window is replaced here and the
        // text carried across.
        std::string text = GetText();
        DestroyHandle();
        HandleNeeded();
        SetText(text);
    }
}

void TMemo::WndProc(TMessage& message) {
    // Keep Enter for the form's default button when the memo does not want it.
    if (message.Msg == WM_GETDLGCODE) {
        // The inherited handler must run first, because it supplies the Result from which the flag
        // is removed.
        TCustomEdit::WndProc(message);
        if (!WantReturns) message.Result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
        return;
    }
    TCustomEdit::WndProc(message);
}

// ---------------------------------------------------------------------------------------------------
// Combo and list boxes

class TListControlItems : public TStrings {
public:
    // Holds the texts and objects itself and mirrors the texts into the window when there is one,
    // so the items survive the window being destroyed and recreated. Positions in items_ and in
    // the window must stay equal. The selection is held by the window while it exists and by the
    // owner's itemIndex_ otherwise.
    explicit TListControlItems(TCustomListControl& owner) : owner_(owner) {}

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override { return At(index).text; }
    void Put(int index, const std::string& s) override {
        // Delete drops the whole item, so its object is saved to be attached to the new one. At
        // raises on a bad index before anything has changed.
        void* object = At(index).object;
        int selected = owner_.ItemIndex();
        Delete(index);
        if (owner_.Sorted()) {
            index = Add(s);
        } else {
            Insert(index, s);
        }
        PutItemObject(index, object);
        if (selected >= 0) owner_.SetItemIndex(selected);
    }
    void Insert(int index, const std::string& s) override {
        if (index < 0 || index > Count()) throw Exception("List index out of bounds");
        // A sorted list chooses the place itself, so the index is only checked for its range and
        // then ignored.
        if (owner_.Sorted()) {
            Add(s);
            return;
        }
        InsertAt(index, s, false);
    }
    int Add(const std::string& s) override {
        if (!owner_.Sorted()) return InsertAt(Count(), s, false);
        // Finds the place without a window: after the items that compare less or equal, ignoring
        // case. Adding "b" to "A", "B", "c" gives index 2. With a window, InsertAt takes the
        // position the window returns instead.
        int index = 0;
        while (index < Count() && lstrcmpiA(items_[static_cast<size_t>(index)].text.c_str(), s.c_str()) <= 0) ++index;
        return InsertAt(index, s, true);
    }
    void Delete(int index) override {
        // Called only for its range check, which raises before items_ or the window is touched.
        At(index);
        items_.erase(items_.begin() + index);
        if (owner_.HandleAllocated()) {
            SendMessageA(owner_.Handle(), owner_.ListMessages().remove, static_cast<WPARAM>(index), 0);
        } else if (owner_.itemIndex_ == index) {
            // Without a window the stored selection is adjusted by hand: deleting the selected
            // item clears it, and deleting item 1 while 3 is selected makes it 2, so the same item
            // stays selected.
            owner_.itemIndex_ = -1;
        } else if (owner_.itemIndex_ > index) {
            --owner_.itemIndex_;
        }
        Changed();
    }
    void Clear() override {
        items_.clear();
        owner_.itemIndex_ = -1;
        if (owner_.HandleAllocated()) SendMessageA(owner_.Handle(), owner_.ListMessages().reset, 0, 0);
        Changed();
    }
    void* GetItemObject(int index) const override { return At(index).object; }
    void PutItemObject(int index, void* object) override {
        // The object is kept in items_ only and is not sent to the window. The list does not own
        // it: Delete and Clear drop the pointer without freeing anything.
        const_cast<Item&>(At(index)).object = object;
    }

    // Fills a new window with the items.
    void Load() {
        HWND hwnd = owner_.Handle();
        const auto& m = owner_.ListMessages();
        SendMessageA(hwnd, m.reset, 0, 0);
        // Index -1 appends, and the insert message does not sort even in a window with a sort
        // style, so the window gets exactly the order of items_.
        for (const Item& item : items_)
            SendMessageA(hwnd, m.insert, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(item.text.c_str()));
    }
    void Resort() {
        // Compares as Add does, ignoring case; being stable, it leaves texts that differ only in
        // case in their previous order.
        std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            return lstrcmpiA(a.text.c_str(), b.text.c_str()) < 0;
        });
    }

private:
    struct Item {
        std::string text;
        void* object = nullptr;
    };
    const Item& At(int index) const {
        if (index < 0 || index >= Count()) throw Exception("List index out of bounds");
        return items_[static_cast<size_t>(index)];
    }
    int InsertAt(int index, const std::string& s, bool sorted) {
        // The window is changed first, so when it refuses the item the exception leaves items_ as
        // it was and both still agree.
        if (owner_.HandleAllocated()) {
            const auto& m = owner_.ListMessages();
            LRESULT at;
            if (sorted) {
                // The window's own sort order decides where the item goes.
                at = SendMessageA(owner_.Handle(), m.add, 0, reinterpret_cast<LPARAM>(s.c_str()));
            } else {
                at = SendMessageA(owner_.Handle(), m.insert, static_cast<WPARAM>(index),
                                  reinterpret_cast<LPARAM>(s.c_str()));
            }
            if (at < 0) throw Exception("Cannot add an item to the list");
            // items_ follows the position the window chose; the limit keeps the insertion within
            // the vector.
            index = static_cast<int>(std::min<LRESULT>(at, Count()));
        } else if (owner_.itemIndex_ >= index) {
            // An item inserted at or before the stored selection pushes it down: with 2 selected,
            // inserting at 1 makes it 3. A selection of -1 is below any valid index and stays.
            ++owner_.itemIndex_;
        }
        items_.insert(items_.begin() + index, Item{s, nullptr});
        Changed();
        return index;
    }

    TCustomListControl& owner_;
    std::vector<Item> items_;
};

TCustomListControl::TCustomListControl(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TListControlItems>(*this)) {
    TabStop = true;
    // Clicks come from the selection notifications.
    ControlStyle &= ~(csClickEvents | csDoubleClicks);
    SetColor(clWindow);
}

TCustomListControl::~TCustomListControl() = default;

TStrings& TCustomListControl::Items() {
    return *items_;
}

int TCustomListControl::ItemIndex() {
    // itemIndex_ can lag behind while a window exists, so it is trusted only without one;
    // otherwise the window is asked.
    if (!HandleAllocated()) return itemIndex_;
    LRESULT r = SendMessageA(Handle(), ListMessages().getCurSel, 0, 0);
    return r < 0 ? -1 : static_cast<int>(r);
}

void TCustomListControl::SetItemIndex(int index) {
    // An index out of range clears the selection instead of raising; -1 is also what the window
    // takes as no selection.
    if (index < -1 || index >= items_->Count()) index = -1;
    itemIndex_ = index;
    if (HandleAllocated()) SendMessageA(Handle(), ListMessages().setCurSel, static_cast<WPARAM>(index), 0);
}

void TCustomListControl::SetSorted(bool v) {
    if (sorted_ == v) return;
    sorted_ = v;
    // Turning sorting off keeps the present order and the window: InsertAt then uses the insert
    // message, which ignores the window's sort style.
    if (!v) return;
    // The selection is remembered by its text, since the sorting below moves the items to other
    // indexes.
    std::string selected = ItemIndex() >= 0 ? items_->Get(ItemIndex()) : std::string();
    bool hadSelection = ItemIndex() >= 0;
    items_->Resort();
    if (HandleAllocated()) {
        // The sort style takes effect only at creation. The new window is filled in the sorted
        // order by HandleCreated, which also restores the old index, so the right selection is set
        // afterwards.
        DestroyHandle();
        HandleNeeded();
    }
    SetItemIndex(hadSelection ? items_->IndexOf(selected) : -1);
}

void TCustomListControl::Clear() {
    items_->Clear();
}

void TCustomListControl::SetItemHeight(int v) {
    // At least 1, so that an item cannot have a height of zero.
    itemHeight_ = std::max(v, 1);
    if (HandleAllocated() && OwnerDraw()) Invalidate();
}

void TCustomListControl::HandleCreated() {
    TWinControl::HandleCreated();
    // The items have to be loaded before the selection is set, since an index into an empty list
    // would be refused.
    items_->Load();
    SendMessageA(Handle(), ListMessages().setCurSel, static_cast<WPARAM>(itemIndex_), 0);
}

void TCustomListControl::HandleDestroying() {
    // Last chance to read the selection while the window is there; HandleCreated gives it to the
    // next window.
    LRESULT r = SendMessageA(Handle(), ListMessages().getCurSel, 0, 0);
    itemIndex_ = r < 0 ? -1 : static_cast<int>(r);
    TWinControl::HandleDestroying();
}

void TCustomListControl::DrawItem(const DRAWITEMSTRUCT& item) {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>();
    TOwnerDrawState state = 0;
    if (item.itemState & ODS_SELECTED) state |= odSelected;
    if (item.itemState & ODS_GRAYED) state |= odGrayed;
    if (item.itemState & ODS_DISABLED) state |= odDisabled;
    if (item.itemState & ODS_CHECKED) state |= odChecked;
    if (item.itemState & ODS_FOCUS) state |= odFocused;
    if (item.itemState & ODS_COMBOBOXEDIT) state |= odComboBoxEdit;
    // The DC belongs to the system, so whatever the canvas or a handler selects into it is undone
    // by RestoreDC at the end.
    int saved = SaveDC(item.hDC);
    canvas_->SetHandle(item.hDC);
    canvas_->Font().Assign(*Font());
    canvas_->Brush().SetStyle(bsSolid);
    // The colours are set before OnDrawItem runs, so a handler that merely draws text gets the
    // right ones for a selected item.
    if (state & odSelected) {
        canvas_->Brush().SetColor(clHighlight);
        canvas_->Font().SetColor(clHighlightText);
    } else {
        canvas_->Brush().SetColor(Color());
    }
    // The system passes an itemID of -1 when there is no item, as in an empty list. As an int it
    // fails the index >= 0 tests, so only the background and the focus are drawn.
    int index = static_cast<int>(item.itemID);
    if (OnDrawItem && index >= 0) {
        // The handler draws the whole item, its focus rectangle too: a second one would undo it.
        Guarded([&] { OnDrawItem(this, index, item.rcItem, state); });
    } else {
        canvas_->FillRect(item.rcItem);
        if (index >= 0 && index < items_->Count())
            canvas_->TextOut(item.rcItem.left + 2, item.rcItem.top, items_->Get(index));
        // DrawFocusRect works by XOR, so it must be called just once per drawing.
        if ((state & odFocused) && !(state & odComboBoxEdit)) DrawFocusRect(item.hDC, &item.rcItem);
    }
    // The DC is valid only during this message, so the canvas, which is kept for later calls, must
    // let go of it.
    canvas_->SetHandle(nullptr);
    RestoreDC(item.hDC, saved);
}

void TCustomListControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case CN_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam));
        message.Result = TRUE;
        return;
    case CN_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)->itemHeight = static_cast<UINT>(itemHeight_);
        message.Result = TRUE;
        return;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

TComboBox::TComboBox(TComponent* owner) : TCustomListControl(owner) {
    SetBounds(0, 0, 145, 21);
}

const TCustomListControl::Messages& TComboBox::ListMessages() const {
    // The shared list code sends its messages through this table, so the order has to match the
    // fields of Messages and the entries of TListBox::ListMessages.
    static const Messages m{CB_ADDSTRING,  CB_INSERTSTRING, CB_DELETESTRING,     CB_RESETCONTENT, CB_GETCURSEL,
                            CB_SETCURSEL,  CB_SETITEMDATA,  CB_FINDSTRINGEXACT,  CB_GETCOUNT,     CB_ERR};
    return m;
}

void TComboBox::SetStyle(TComboBoxStyle v) {
    if (style_ == v) return;
    style_ = v;
    if (HandleAllocated()) {
        // The kind of combo box is fixed at creation. HandleDestroying saves the selection and
        // HandleCreated reloads the items, so both survive the change.
        DestroyHandle();
        HandleNeeded();
    }
}

void TComboBox::CreateParams(TCreateParams& params) {
    TCustomListControl::CreateParams(params);
    params.SystemClassName = "COMBOBOX";
    params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
    switch (style_) {
    case csDropDown: params.Style |= CBS_DROPDOWN; break;
    case csSimple: params.Style |= CBS_SIMPLE; break;
    case csDropDownList: params.Style |= CBS_DROPDOWNLIST; break;
    // Both owner-drawn styles are list-only, which is why GetText and SetText treat them like
    // csDropDownList.
    case csOwnerDrawFixed: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED; break;
    case csOwnerDrawVariable: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE; break;
    }
    if (sorted_) params.Style |= CBS_SORT;
    params.Height = WindowHeight();
}

int TComboBox::WindowHeight() const {
    if (style_ == csSimple) return Height();
    // The height of a drop-down combo box window includes its open list. With a Height of 21,
    // items of 16 and a DropDownCount of 8 this is 21 + 128 + 2 = 151. A simple combo box shows
    // its list inside its own bounds, so Height is enough there.
    return Height() + itemHeight_ * std::max(DropDownCount, 1) + 2;
}

void TComboBox::BoundsChanged() {
    if (HandleAllocated() && !IsIconic(Handle()))
        SetWindowPos(Handle(), nullptr, Left(), Top(), Width(), WindowHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TComboBox::HandleCreated() {
    TCustomListControl::HandleCreated();
    if (maxLength_ > 0) SendMessageA(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    if (OwnerDraw()) SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, itemHeight_);
}

HWND TComboBox::DroppedList() {
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless cbSize is set beforehand. The result is null when there is no
    // window or the call fails.
    info.cbSize = sizeof info;
    return HandleAllocated() && GetComboBoxInfo(Handle(), &info) ? info.hwndList : nullptr;
}

bool TComboBox::DroppedDown() {
    return SendMessageA(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TComboBox::SetDroppedDown(bool v) {
    SendMessageA(Handle(), CB_SHOWDROPDOWN, v ? TRUE : FALSE, 0);
}

void TComboBox::SetMaxLength(int v) {
    maxLength_ = std::max(v, 0);
    if (HandleAllocated()) SendMessageA(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

std::string TComboBox::GetText() const {
    if (style_ != csDropDown && style_ != csSimple) {
        // The text of a list-only combo box is its selected item.
        auto* self = const_cast<TComboBox*>(this);
        int index = self->ItemIndex();
        return index >= 0 && index < items_->Count() ? items_->Get(index) : std::string();
    }
    return TCustomListControl::GetText();
}

void TComboBox::SetText(const std::string& s) {
    if (style_ != csDropDown && style_ != csSimple) {
        // Takes the first item with exactly this text, case included. Without a match the
        // selection is cleared, so GetText then gives an empty string.
        int index = -1;
        for (int i = 0; i < items_->Count(); ++i) {
            if (items_->Get(i) == s) {
                index = i;
                break;
            }
        }
        SetItemIndex(index);
        return;
    }
    TCustomListControl::SetText(s);
}

void TComboBox::Change() {
    if (OnChange) OnChange(this);
}

void TComboBox::WndProc(TMessage& message) {
    if (message.Msg == CN_COMMAND) {
        switch (HIWORD(message.WParam)) {
        case CBN_SELCHANGE:
            // The user's choice is copied to the field before the handlers run.
            itemIndex_ = ItemIndex();
            Guarded([this] {
                // A handler called by Click may destroy the combo box; alive then turns false and
                // Change is not called on a dead object.
                TObjectRef alive(this);
                Click();
                if (alive) Change();
            });
            break;
        case CBN_EDITCHANGE:
            Guarded([this] { Change(); });
            break;
        case CBN_DROPDOWN:
            if (OnDropDown) Guarded([this] { OnDropDown(this); });
            break;
        case CBN_CLOSEUP:
            if (OnCloseUp) Guarded([this] { OnCloseUp(this); });
            break;
        default:
            break;
        }
        message.Result = 0;
        return;
    }
    // The face asks its parent for its colours, the dropped list asks the box itself: both get the box's.
    if (message.Msg == CN_CTLCOLOREDIT || message.Msg == CN_CTLCOLORLISTBOX ||
        (message.Msg == WM_CTLCOLORLISTBOX && reinterpret_cast<HWND>(message.LParam) == DroppedList())) {
        // The list's own WM_CTLCOLORLISTBOX is accepted only when it comes from this box's dropped
        // list, so a list box placed inside it is not coloured by mistake. The brush covers the
        // area behind the text, so it has to match the background colour set here.
        HDC dc = reinterpret_cast<HDC>(message.WParam);
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SetBkColor(dc, ColorToRGB(Color()));
        message.Result = reinterpret_cast<LRESULT>(BackgroundBrush());
        return;
    }
    TCustomListControl::WndProc(message);
}

TListBox::TListBox(TComponent* owner) : TCustomListControl(owner) {
    SetBounds(0, 0, 121, 97);
}

const TCustomListControl::Messages& TListBox::ListMessages() const {
    static const Messages m{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING,    LB_RESETCONTENT, LB_GETCURSEL,
                            LB_SETCURSEL, LB_SETITEMDATA,  LB_FINDSTRINGEXACT, LB_GETCOUNT,     LB_ERR};
    return m;
}

void TListBox::SetStyle(TListBoxStyle v) {
    if (style_ == v) return;
    style_ = v;
    if (HandleAllocated()) {
        DestroyHandle();
        HandleNeeded();
    }
}

void TListBox::CreateParams(TCreateParams& params) {
    TCustomListControl::CreateParams(params);
    params.SystemClassName = "LISTBOX";
    // LBS_NOTIFY is needed for the selection and double-click notifications WndProc handles.
    // LBS_NOINTEGRALHEIGHT keeps the set height instead of rounding it to whole items, and
    // LBS_HASSTRINGS makes an owner-drawn list store its texts too.
    params.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | LBS_HASSTRINGS;
    params.ExStyle |= WS_EX_CLIENTEDGE;
    if (sorted_) params.Style |= LBS_SORT;
    if (style_ == lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED;
    if (style_ == lbOwnerDrawVariable) params.Style |= LBS_OWNERDRAWVARIABLE;
}

int TListBox::TopIndex() {
    return static_cast<int>(SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0));
}

void TListBox::SetTopIndex(int v) {
    SendMessageA(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(v), 0);
}

int TListBox::ItemAtPos(POINT p, bool existing) {
    // The low word of the result is an item index and the high word is non-zero for a point
    // outside. The coordinates are relative to the list box's client area.
    LRESULT r = SendMessageA(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    int index = LOWORD(r);
    bool outside = HIWORD(r) != 0;
    if (outside && existing) return -1;
    return index < Items().Count() ? index : (existing ? -1 : Items().Count());
}

void TListBox::WndProc(TMessage& message) {
    if (message.Msg == CN_COMMAND) {
        switch (HIWORD(message.WParam)) {
        case LBN_SELCHANGE:
            itemIndex_ = ItemIndex();
            // With the layer's mouse clicks switched off in the constructor, this is where a
            // selection becomes a click; the field is updated first so a handler finds it current.
            Guarded([this] { Click(); });
            break;
        case LBN_DBLCLK:
            Guarded([this] { DblClick(); });
            break;
        default:
            break;
        }
        message.Result = 0;
        return;
    }
    if (message.Msg == CN_CTLCOLORLISTBOX) {
        HDC dc = reinterpret_cast<HDC>(message.WParam);
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SetBkColor(dc, ColorToRGB(Color()));
        message.Result = reinterpret_cast<LRESULT>(BackgroundBrush());
        return;
    }
    TCustomListControl::WndProc(message);
}

// ---------------------------------------------------------------------------------------------------
// Group box

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
}

int TCustomGroupBox::CaptionHeight() const {
    TControl* self = const_cast<TCustomGroupBox*>(this);
    // Measures a fixed character, so the height depends on the font only and the client area does
    // not move when the caption changes or is empty.
    return MeasureText(*self->Font(), "0", DT_SINGLELINE, 0).cy;
}

RECT TCustomGroupBox::ClientRect() const {
    // The area for child controls, below the caption and inside the frame. For a box of 185 by 105
    // with a caption 13 high it runs from 1, 14 to 184, 104.
    RECT r = TCustomControl::ClientRect();
    r.top += CaptionHeight();
    InflateRect(&r, -1, -1);
    return r;
}

void TCustomGroupBox::Paint() {
    TCanvas* canvas = Canvas();
    if (!canvas) return;
    // Painting needs the whole area, so the inherited rectangle is used; the one from this class
    // leaves out the caption and the frame.
    RECT r = TCustomControl::ClientRect();
    canvas->Brush().SetStyle(bsSolid);
    canvas->Brush().SetColor(Color());
    canvas->FillRect(r);
    int h = CaptionHeight();
    RECT frame = r;
    // Puts the top line of the frame at half the caption's height, so that it runs into the middle
    // of the text.
    frame.top += h / 2;
    DrawEdge(canvas->Handle(), &frame, EDGE_ETCHED, BF_RECT);
    std::string caption = GetText();
    if (caption.empty()) return;
    canvas->Font().Assign(*Font());
    if (!Enabled()) canvas->Font().SetColor(clGrayText);
    RECT text{8, 0, 8, h};
    canvas->DrawText(caption, text, DT_SINGLELINE | DT_CALCRECT);
    // Makes a gap in the frame line with 2 pixels on each side of the text. A caption 40 wide is
    // measured as 8 to 48, and the cleared part runs from 6 to 50. The limit keeps a long caption
    // 4 pixels away from the right edge.
    text.right = std::min(text.right + 2, r.right - 4);
    text.left = 6;
    canvas->FillRect(text);
    // Back to the text's own start after clearing. The solid brush was needed for that FillRect,
    // so it is switched to clear only now.
    text.left = 8;
    canvas->Brush().SetStyle(bsClear);
    canvas->DrawText(caption, text, DT_SINGLELINE);
}

void TCustomGroupBox::TextChanged() {
    TCustomControl::TextChanged();
    Invalidate();
}

void TCustomGroupBox::FontChanged() {
    TCustomControl::FontChanged();
    // A new font changes the caption height and with it ClientRect, so aligned child controls have
    // to be placed again. A new caption text does not, which is why TextChanged only repaints.
    Realign();
    Invalidate();
}

}  // namespace vcl
