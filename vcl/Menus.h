// Menus as real Win32 menus: main menus, pop-up menus and their items, shortcuts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

class TCustomForm;

// Virtual key in the low byte plus modifier bits, as stored in menu items.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift);
// "Ctrl+N", "Shift+Ctrl+F2", "Del"; empty for scNone.
std::string ShortCutToText(TShortCut shortCut);
// The reverse of ShortCutToText (case-insensitive); scNone when the text is no shortcut.
TShortCut TextToShortCut(const std::string& text);

class TMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner = nullptr);
    ~TMenuItem() override;

    // "-" makes a separator; "&" marks the accelerator letter.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // An invisible item is taken out of the Win32 menu and put back at its place when shown.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // Radio items of one GroupIndex uncheck each other; drawn with a bullet.
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool radio);
    uint8_t GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(uint8_t index);
    bool AutoCheck = false;
    bool IsLine() const { return caption_ == "-"; }
    std::string Hint;

    // The WM_COMMAND id of this item (unique in the process).
    UINT Command() const { return command_; }
    // The pop-up menu holding the children (made on first need).
    HMENU Handle();

    TMenuItem* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
    TMenuItem* operator[](int index) const { return Items(index); }
    int IndexOf(const TMenuItem* item) const;
    int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    void SetMenuIndex(int index);

    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Frees the item at index.
    void Delete(int index);
    // Takes the item out without freeing it.
    void Remove(TMenuItem* item);
    // Frees every child.
    void Clear();
    TMenuItem* Find(const std::string& caption) const;

    // What a click does: AutoCheck, then OnClick.
    virtual void Click();
    TNotifyEvent OnClick;

    TMenu* GetParentMenu() const;

private:
    friend class TMenu;
    void Rebuild();
    void RebuildParent();
    void UpdateState();
    void FillInfo(MENUITEMINFOA& info, std::string& text);
    void TurnSiblingsOff();

    std::string caption_;
    TShortCut shortCut_ = scNone;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool radioItem_ = false;
    uint8_t groupIndex_ = 0;
    UINT command_ = 0;
    HMENU handle_ = nullptr;
    bool isBar_ = false;  // the root of a main menu: a menu bar, not a pop-up
    TMenu* menu_ = nullptr;  // set on a root item
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
public:
    ~TMenu() override;
    TMenuItem* Items() const { return items_; }
    HMENU Handle() { return items_->Handle(); }
    // The item (at any depth) with this WM_COMMAND id, or nullptr.
    TMenuItem* FindItem(UINT command) const;
    // The item whose sub-menu handle this is, or nullptr.
    TMenuItem* FindItemByHandle(HMENU handle) const;
    // Runs the item with this id when it is enabled (and visible); true when one was run.
    bool DispatchCommand(UINT command);
    // Finds the item with this shortcut and runs it; disabled and invisible items (or inside
    // disabled or invisible parents) do not fire. True when an item ran.
    bool IsShortCut(WORD key, TShiftState shift);
    // Called when the Win32 menu changed so the window showing it redraws its menu bar.
    virtual void Changed() {}

protected:
    TMenu(TComponent* owner, bool bar);

private:
    TMenuItem* items_;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner = nullptr);
    ~TMainMenu() override;
    // The form showing this menu (set by TCustomForm::SetMenu).
    TCustomForm* Form() const { return form_; }
    void Changed() override;

private:
    friend class TCustomForm;
    TCustomForm* form_ = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner = nullptr);
    // Shows the menu at screen coordinates and runs the chosen item.
    void Popup(int x, int y);
    TPopupAlignment Alignment = paLeft;
    TNotifyEvent OnPopup;
    // The control the menu was opened for.
    TComponent* PopupComponent = nullptr;
};

// The item with this WM_COMMAND id in any menu, or nullptr.
TMenuItem* FindMenuItemByCommand(UINT command);

// Builds a menu item in code (captions with "&", "-" for a separator).
TMenuItem* NewItem(TComponent* owner, const std::string& caption, TShortCut shortCut = scNone,
                   TNotifyEvent onClick = nullptr);

}  // namespace vcl
