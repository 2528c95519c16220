// Standard controls: labels, buttons, check and radio boxes, edits, memos, combo and list boxes, group boxes.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

namespace vcl {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Whether key is the accelerator of caption ("&Default" has d; "&&" is a plain ampersand).
bool IsAccel(char key, const std::string& caption);

// Text painted by the parent window; no window of its own.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner = nullptr);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout v);
    // Fits the size to the caption whenever the caption or the font changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    // "&x" underlines x (shown as the accelerator) unless switched off.
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);

    // The colour the background is filled with: the parent's when ParentColor is set.
    TColor EffectiveColor() const;

    // Gets the focus when the caption's accelerator is pressed.
    TWinControl* FocusControl = nullptr;

    void WndProc(TMessage& message) override;

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;

private:
    UINT DrawFlags() const;
    void AdjustSize();

    bool transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
};

// Base of the controls made from the system BUTTON class.
class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* owner = nullptr);

protected:
    void CreateParams(TCreateParams& params) override;
    // Also takes the caption's accelerator: focus and click, as the system does in dialogs.
    void WndProc(TMessage& message) override;
    // BN_CLICKED arrived (the user clicked, or the system clicked for a key).
    virtual void Clicked() { Click(); }
};

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* owner = nullptr);

    // Set on the parent form when the button is clicked; a modal form then ends with it.
    TModalResult ModalResult = mrNone;
    // Enter on the form clicks the default button, Esc the cancel button.
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel = false;

    void Click() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    bool default_ = false;
};

class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* owner = nullptr);

    bool Checked() const { return checked_; }
    // Fires OnClick when the state changes (as a click of the user does).
    void SetChecked(bool v);

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void Clicked() override;

private:
    bool checked_ = false;
};

// Checking one radio button unchecks the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* owner = nullptr);

    bool Checked() const { return checked_; }
    // Fires OnClick when the button becomes checked.
    void SetChecked(bool v);

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void Clicked() override;

private:
    bool checked_ = false;
};

// Base of the edit boxes over the system EDIT class.
class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner = nullptr);
    ~TCustomEdit() override;

    int MaxLength() const { return maxLength_; }
    // 0 means no limit of our own.
    void SetMaxLength(int v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool Modified() const;
    void SetModified(bool v);

    int SelStart();
    void SetSelStart(int v);
    int SelLength();
    void SetSelLength(int v);
    std::string SelText();
    void SetSelText(const std::string& s);
    void SelectAll();
    void Clear() { SetText(""); }
    // Setting the text it already has changes nothing and fires no OnChange (so a change
    // handler may write the text back).
    void SetText(const std::string& s) override;

    // Fires after every change of the text (by the user or by code).
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void WndProc(TMessage& message) override;
    virtual void Change();
    // Colours the edit with the control's Color and the font's colour.
    bool HandleCtlColor(TMessage& message);

    int maxLength_ = 0;
    bool readOnly_ = false;
    HBRUSH brush_ = nullptr;
    TColor brushColor_ = 0;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* owner = nullptr) : TCustomEdit(owner) {}
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* owner = nullptr);
    ~TMemo() override;

    // The lines of the text; each change is written to the window at once.
    TStrings& Lines() { return *lines_; }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    // Enter starts a new line instead of going to the form's default button.
    bool WantReturns = true;

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    std::unique_ptr<TStrings> lines_;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
};

// Items of a combo or list box. They are kept here as well as in the window, so they survive
// a window being made again.
class TListControlItems;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

using TOwnerDrawState = uint32_t;
constexpr TOwnerDrawState odSelected = 1u << 0;
constexpr TOwnerDrawState odGrayed = 1u << 1;
constexpr TOwnerDrawState odDisabled = 1u << 2;
constexpr TOwnerDrawState odChecked = 1u << 3;
constexpr TOwnerDrawState odFocused = 1u << 4;
constexpr TOwnerDrawState odComboBoxEdit = 1u << 5;

using TDrawItemEvent =
    std::function<void(TWinControl* control, int index, const RECT& rect, TOwnerDrawState state)>;

class TCustomListControl : public TWinControl {
public:
    explicit TCustomListControl(TComponent* owner = nullptr);
    ~TCustomListControl() override;

    TStrings& Items();
    int ItemIndex();
    // -1 selects nothing; an index out of range selects nothing too. Fires no event.
    void SetItemIndex(int index);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    void Clear();

    // The canvas of an owner-drawn control, valid during OnDrawItem.
    TCanvas* Canvas() { return canvas_.get(); }
    TDrawItemEvent OnDrawItem;
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v);

protected:
    friend class TListControlItems;
    struct Messages {
        UINT add, insert, remove, reset, getCurSel, setCurSel, setItemData, findExact, count;
        int errorValue;
    };
    virtual const Messages& ListMessages() const = 0;
    void HandleCreated() override;
    void HandleDestroying() override;
    void WndProc(TMessage& message) override;
    // Draws an owner-drawn item through OnDrawItem, or its text when none is set.
    void DrawItem(const DRAWITEMSTRUCT& item);
    virtual bool OwnerDraw() const { return false; }

    std::unique_ptr<TListControlItems> items_;
    std::unique_ptr<TCanvas> canvas_;
    bool sorted_ = false;
    int itemHeight_ = 16;
    int itemIndex_ = -1;  // kept while there is no window
};

class TComboBox : public TCustomListControl {
public:
    explicit TComboBox(TComponent* owner = nullptr);

    TComboBoxStyle Style() const { return style_; }
    // Takes effect on the next window made; set it before the control is shown.
    void SetStyle(TComboBoxStyle v);
    int DropDownCount = 8;
    bool DroppedDown();
    void SetDroppedDown(bool v);
    // The window of the list that drops down (null before the box has its window).
    HWND DroppedList();
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);

    std::string GetText() const override;
    void SetText(const std::string& s) override;

    // A new selection by the user fires OnClick, then OnChange; typing in the edit fires OnChange.
    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    const Messages& ListMessages() const override;
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void WndProc(TMessage& message) override;
    bool OwnerDraw() const override { return style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable; }
    void BoundsChanged() override;
    virtual void Change();

private:
    // The window's height as the system wants it: the closed box plus the dropped-down list.
    int WindowHeight() const;
    TComboBoxStyle style_ = csDropDown;
    int maxLength_ = 0;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TListBox : public TCustomListControl {
public:
    explicit TListBox(TComponent* owner = nullptr);

    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle v);
    int TopIndex();
    void SetTopIndex(int v);
    // Index of the item at a client point, or -1.
    int ItemAtPos(POINT p, bool existing = true);

protected:
    const Messages& ListMessages() const override;
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
    bool OwnerDraw() const override { return style_ != lbStandard; }

private:
    TListBoxStyle style_ = lbStandard;
};

// A frame with a caption at the top left that holds other controls; painted by itself so that
// derived group boxes may paint it their own way.
class TCustomGroupBox : public TCustomControl {
public:
    explicit TCustomGroupBox(TComponent* owner = nullptr);
    // The area inside the frame, below the caption.
    RECT ClientRect() const override;

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    int CaptionHeight() const;
};

class TGroupBox : public TCustomGroupBox {
public:
    explicit TGroupBox(TComponent* owner = nullptr) : TCustomGroupBox(owner) {}
};

}  // namespace vcl
