// Menus over Win32 HMENUs: items rebuilt in place, command ids, shortcuts and their texts.
#include "vcl/Menus.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// Never freed: items alive at process exit leave it during static destruction.
std::map<UINT, TMenuItem*>& Commands() {
    // Created on first use, so items constructed during static initialization find it ready.
    static auto* map = new std::map<UINT, TMenuItem*>();
    return *map;
}

// Hands out ids from 100 to 0xFFFF in turn and then starts again at 100, skipping those still held
// by living items. Ids must fit in 16 bits, as WM_COMMAND carries them in a low word, and are
// never 0, which TrackPopupMenu returns when nothing was chosen.
UINT AllocateCommand(TMenuItem* item) {
    static UINT next = 100;
    auto& map = Commands();
    // There are 65436 ids in the range, so 65536 tries reach each one before giving up.
    for (int tries = 0; tries < 0x10000; ++tries) {
        UINT id = next++;
        if (next > 0xFFFF) next = 100;
        if (!map.count(id)) {
            map[id] = item;
            return id;
        }
    }
    throw Exception("Out of menu command ids");
}

struct KeyName {
    WORD key;
    const char* name;
};

// Serves both directions: TextToShortCut compares against KeyToText, so an entry added here can be
// shown and parsed.
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},   {VK_ESCAPE, "Esc"}, {VK_RETURN, "Enter"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},  {VK_HOME, "Home"},    {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// Letter and digit key codes equal their ASCII codes. An empty result means the key has no name,
// and callers then treat it as no shortcut.
std::string KeyToText(WORD key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return "Num " + std::to_string(key - VK_NUMPAD0);
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    return std::string();
}

// Requires pos <= s.size(), since the unsigned subtraction would wrap otherwise. TextToShortCut
// keeps to this by advancing only past prefixes that matched.
bool StartsWithNoCase(const std::string& s, size_t pos, const std::string& prefix) {
    if (s.size() - pos < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[pos + i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The item and every parent up to the menu are visible and enabled.
bool Reachable(const TMenuItem* item) {
    // Stops before the root, which has no parent, so the root's own flags are not consulted.
    for (const TMenuItem* i = item; i && i->Parent(); i = i->Parent())
        if (!i->Visible() || !i->Enabled()) return false;
    return true;
}

}  // namespace

// The key must fit in the low byte, below the modifier bits. 'N' (0x4E) with Ctrl gives 0x404E.
TShortCut ShortCut(WORD key, TShiftState shift) {
    if (key == 0 || key > 0xFF) return scNone;
    TShortCut sc = key;
    if (shift & ssShift) sc |= scShift;
    if (shift & ssCtrl) sc |= scCtrl;
    if (shift & ssAlt) sc |= scAlt;
    return sc;
}

void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = 0;
    if (shortCut & scShift) shift |= ssShift;
    if (shortCut & scCtrl) shift |= ssCtrl;
    if (shortCut & scAlt) shift |= ssAlt;
}

// Modifiers come out in the fixed order Shift, Ctrl, Alt: 0x6071 is "Shift+Ctrl+F2". A key without
// a name gives an empty text even when modifiers are set.
std::string ShortCutToText(TShortCut shortCut) {
    std::string name = KeyToText(shortCut & 0xFF);
    if (name.empty()) return std::string();
    std::string text;
    if (shortCut & scShift) text += "Shift+";
    if (shortCut & scCtrl) text += "Ctrl+";
    if (shortCut & scAlt) text += "Alt+";
    return text + name;
}

// Prefixes are accepted in any order. The key is then found by trying every code through
// KeyToText: "ctrl+n" leaves "n", which matches 0x4E and returns 0x404E.
TShortCut TextToShortCut(const std::string& text) {
    TShortCut mods = 0;
    size_t pos = 0;
    for (;;) {
        if (StartsWithNoCase(text, pos, "Shift+")) {
            mods |= scShift;
            pos += 6;
        } else if (StartsWithNoCase(text, pos, "Ctrl+")) {
            mods |= scCtrl;
            pos += 5;
        } else if (StartsWithNoCase(text, pos, "Alt+")) {
            mods |= scAlt;
            pos += 4;
        } else {
            break;
        }
    }
    std::string rest = text.substr(pos);
    if (rest.empty()) return scNone;
    for (WORD key = 1; key <= 0xFF; ++key) {
        std::string name = KeyToText(key);
        // The lengths must agree, or "F12" would already match at "F1".
        if (!name.empty() && name.size() == rest.size() && StartsWithNoCase(rest, 0, name))
            return static_cast<TShortCut>(key | mods);
    }
    return scNone;
}

TMenuItem* FindMenuItemByCommand(UINT command) {
    auto& map = Commands();
    auto it = map.find(command);
    return it == map.end() ? nullptr : it->second;
}

// The new item has no parent yet; it shows up in a menu only after Add or Insert.
TMenuItem* NewItem(TComponent* owner, const std::string& caption, TShortCut shortCut, TNotifyEvent onClick) {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    item->OnClick = std::move(onClick);
    return item;
}

// ---------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { command_ = AllocateCommand(this); }

// BeginDestroy comes first, so that Rebuild and UpdateState can see through Destroying() that this
// menu is going away.
TMenuItem::~TMenuItem() {
    BeginDestroy();
    while (!items_.empty()) {
        TMenuItem* child = items_.back();
        items_.pop_back();
        // With the link cut, the child's destructor does not call back into Remove on this item.
        child->parent_ = nullptr;
        delete child;
    }
    // The parent rebuilds its menu without this item before the sub-menu handle is destroyed
    // below.
    if (parent_) parent_->Remove(this);
    Commands().erase(command_);
    if (handle_) DestroyMenu(handle_);
}

// handle_ is set before Rebuild, which does nothing without it. Rebuild fills in each visible
// child, and FillInfo asks a child with children for its own Handle(), so the first call builds
// the visible tree downwards.
HMENU TMenuItem::Handle() {
    if (!handle_) {
        handle_ = isBar_ ? CreateMenu() : CreatePopupMenu();
        Rebuild();
    }
    return handle_;
}

// info points into text, so the caller must keep text alive and unchanged until the info has been
// used.
void TMenuItem::FillInfo(MENUITEMINFOA& info, std::string& text) {
    info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    info.wID = command_;
    // Only an item with children gets a sub-menu; one without stays a plain command.
    info.hSubMenu = items_.empty() ? nullptr : Handle();
    if (IsLine()) {
        info.fType = MFT_SEPARATOR;
    } else {
        info.fMask |= MIIM_STRING;
        info.fType = MFT_STRING | (radioItem_ ? MFT_RADIOCHECK : 0u);
        text = caption_;
        std::string sc = ShortCutToText(shortCut_);
        // The bar shows no shortcut texts.
        if (!sc.empty() && !(parent_ && parent_->isBar_)) text += "\t" + sc;
        // Taken after the shortcut is appended, since appending may move the buffer. The tab puts
        // the shortcut in its own column.
        info.dwTypeData = &text[0];
        info.cch = static_cast<UINT>(text.size());
    }
    info.fState = (enabled_ ? MFS_ENABLED : MFS_GRAYED) | (checked_ ? MFS_CHECKED : MFS_UNCHECKED);
}

void TMenuItem::Rebuild() {
    // Without a handle there is nothing to update yet; Handle() fills the menu from the current
    // fields when it is first made.
    if (!handle_ || Destroying()) return;
    // RemoveMenu keeps the sub-menus; every visible child goes back in list order, so an item shown
    // again lands at its place.
    while (GetMenuItemCount(handle_) > 0) RemoveMenu(handle_, 0, MF_BYPOSITION);
    // Counts visible children only, so it can differ from the index in items_.
    UINT pos = 0;
    for (TMenuItem* child : items_) {
        if (!child->visible_) continue;
        MENUITEMINFOA info;
        std::string text;
        child->FillInfo(info, text);
        InsertMenuItemA(handle_, pos++, TRUE, &info);
    }
    // A pop-up is drawn afresh whenever it opens; only the bar itself needs redrawing.
    if (isBar_)
        if (TMenu* menu = GetParentMenu()) menu->Changed();
}

// Caption, shortcut and visibility live in the parent's Win32 menu, so a change to them rebuilds
// the parent and not this item's own sub-menu.
void TMenuItem::RebuildParent() {
    if (parent_) parent_->Rebuild();
}

// Enabling or checking changes the item's state alone: no need to rebuild its menu.
void TMenuItem::UpdateState() {
    // A hidden item has no entry in the Win32 menu; its state is picked up when Rebuild puts it
    // back.
    if (!parent_ || !parent_->handle_ || parent_->Destroying() || !visible_) return;
    UINT pos = 0;
    // Has to count as Rebuild does: with a hidden first item, the third one stands at position 1.
    for (TMenuItem* s : parent_->items_) {
        if (s == this) break;
        if (s->visible_) ++pos;
    }
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    info.fState = (enabled_ ? MFS_ENABLED : MFS_GRAYED) | (checked_ ? MFS_CHECKED : MFS_UNCHECKED);
    SetMenuItemInfoA(parent_->handle_, pos, TRUE, &info);
    if (parent_->isBar_)
        if (TMenu* menu = GetParentMenu()) menu->Changed();
}

void TMenuItem::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    RebuildParent();
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    if (shortCut == shortCut_) return;
    shortCut_ = shortCut;
    RebuildParent();
}

void TMenuItem::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    UpdateState();
}

void TMenuItem::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    RebuildParent();
}

// Changes only the fields, without touching the Win32 menu. Callers follow it with RebuildParent,
// which shows the whole group's new state at once.
void TMenuItem::TurnSiblingsOff() {
    if (!parent_) return;
    for (TMenuItem* s : parent_->items_)
        if (s != this && s->radioItem_ && s->groupIndex_ == groupIndex_ && s->checked_) s->checked_ = false;
}

void TMenuItem::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    // Checking a radio item may alter several entries, hence the full rebuild; otherwise one
    // entry's state is enough.
    if (checked && radioItem_) {
        TurnSiblingsOff();
        RebuildParent();
    } else {
        UpdateState();
    }
}

void TMenuItem::SetRadioItem(bool radio) {
    if (radio == radioItem_) return;
    radioItem_ = radio;
    // An item that joins a group while checked wins over the one checked there before.
    if (radio && checked_) TurnSiblingsOff();
    RebuildParent();
}

void TMenuItem::SetGroupIndex(uint8_t index) {
    if (index == groupIndex_) return;
    groupIndex_ = index;
    if (radioItem_ && checked_) TurnSiblingsOff();
    RebuildParent();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The index counts the list without this item and is clamped, not rejected. In A, B, C, moving A
// to 1 gives B, A, C, and moving it to 5 gives B, C, A.
void TMenuItem::SetMenuIndex(int index) {
    if (!parent_) return;
    TMenuItem* p = parent_;
    auto& v = p->items_;
    v.erase(std::find(v.begin(), v.end(), this));
    index = std::max(0, std::min(index, static_cast<int>(v.size())));
    v.insert(v.begin() + index, this);
    p->Rebuild();
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item || item == this) return;
    if (item->parent_) item->parent_->Remove(item);
    if (index < 0 || index > Count()) throw Exception("Menu index out of range");
    items_.insert(items_.begin() + index, item);
    // Must be set before Rebuild, because FillInfo looks at the parent to decide whether to show
    // the shortcut text.
    item->parent_ = this;
    Rebuild();
    // The first child turns this item into a sub-menu in its parent.
    if (items_.size() == 1) RebuildParent();
}

void TMenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) throw Exception("Menu index out of range");
    // The item's destructor takes it out of items_ through Remove, so erasing it here as well
    // would drop a second item.
    delete items_[static_cast<size_t>(index)];
}

// An item that is not a direct child is ignored. The removed item is not freed; that is left to
// the caller or its owner.
void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    Rebuild();
    // Without children this item becomes a plain command again, so its parent must drop the
    // sub-menu link.
    if (items_.empty()) RebuildParent();
}

// The loop ends because each deleted child removes itself from items_.
void TMenuItem::Clear() {
    while (!items_.empty()) delete items_.back();
}

// Searches direct children only and returns the first match. Accelerator marks are ignored on both
// sides, so "Open" finds "&Open", but case counts.
TMenuItem* TMenuItem::Find(const std::string& caption) const {
    auto strip = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != '&') out += c;
        return out;
    };
    std::string want = strip(caption);
    for (TMenuItem* c : items_)
        if (strip(c->caption_) == want) return c;
    return nullptr;
}

void TMenuItem::Click() {
    if (!enabled_) return;
    TObjectRef self(this);
    // Toggled before OnClick, so the handler sees the new state.
    if (AutoCheck) SetChecked(!checked_);
    if (OnClick) OnClick(this);
}

// Only a root item carries menu_, so the result is nullptr for items not yet placed in a menu.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* i = this;
    while (i->parent_) i = i->parent_;
    return i->menu_;
}

// ---------------------------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* owner, bool bar) : TComponent(owner), items_(new TMenuItem(nullptr)) {
    // The root has no owner and is freed by ~TMenu. isBar_ must be set before the first Handle()
    // call, which picks the kind of menu from it.
    items_->menu_ = this;
    items_->isBar_ = bar;
}

// Both links are cut before the root is deleted, so items going down with it find no menu to
// notify through GetParentMenu.
TMenu::~TMenu() {
    TMenuItem* root = items_;
    items_ = nullptr;
    root->menu_ = nullptr;
    delete root;
}

namespace {

// Goes depth first in list order, testing an item before its children. The root itself is never
// offered to match.
TMenuItem* FindIn(TMenuItem* root, const std::function<bool(TMenuItem*)>& match) {
    if (!root) return nullptr;
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* c = root->Items(i);
        if (match(c)) return c;
        if (TMenuItem* found = FindIn(c, match)) return found;
    }
    return nullptr;
}

}  // namespace

TMenuItem* TMenu::FindItem(UINT command) const {
    return FindIn(items_, [command](TMenuItem* i) { return i->Command() == command; });
}

TMenuItem* TMenu::FindItemByHandle(HMENU handle) const {
    if (!handle) return nullptr;
    // The count is tested first because Handle() would create a pop-up for an item without
    // children.
    return FindIn(items_, [handle](TMenuItem* i) { return i->Count() > 0 && i->Handle() == handle; });
}

// True means that the command belongs to this menu, even when the item was disabled or hidden and
// did not run.
bool TMenu::DispatchCommand(UINT command) {
    TMenuItem* item = FindItem(command);
    if (!item) return false;
    // An item the user cannot see or use does nothing, whoever sends its command.
    if (Reachable(item)) item->Click();
    return true;
}

bool TMenu::IsShortCut(WORD key, TShiftState shift) {
    // Other shift state bits are dropped, as they would keep the comparison below from matching.
    TShortCut sc = ShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
    if (sc == scNone) return false;
    // Reachability is part of the search, so a disabled item does not hide a usable one with the
    // same shortcut further on.
    TMenuItem* item = FindIn(items_, [sc](TMenuItem* i) { return i->ShortCut() == sc && Reachable(i); });
    if (!item) return false;
    item->Click();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMainMenu, TPopupMenu

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner, true) {}

// Detaches the menu from the form and its window before the base destructor destroys the Win32
// menu.
TMainMenu::~TMainMenu() {
    if (form_) {
        TCustomForm* form = form_;
        form_ = nullptr;
        form->menu_ = nullptr;
        if (form->HandleAllocated()) ::SetMenu(form->Handle(), nullptr);
    }
}

void TMainMenu::Changed() {
    // Windows does not repaint a menu bar by itself after its items change.
    if (form_ && form_->HandleAllocated()) DrawMenuBar(form_->Handle());
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner, false) {}

void TPopupMenu::Popup(int x, int y) {
    TObjectRef self(this);
    if (OnPopup) OnPopup(this);
    // The OnPopup handler may have freed this menu.
    if (!self) return;
    HWND owner = Application ? Application->ActiveFormHandle() : nullptr;
    if (!owner && Application) owner = Application->Handle();
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen id, or 0 when the menu was dismissed,
    // instead of sending WM_COMMAND to the owner window.
    UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    if (Alignment == paRight) flags |= TPM_RIGHTALIGN;
    if (Alignment == paCenter) flags |= TPM_CENTERALIGN;
    UINT cmd = static_cast<UINT>(TrackPopupMenu(Handle(), flags, x, y, 0, owner, nullptr));
    // An empty message after tracking makes the owner window's thread leave menu mode properly.
    if (owner) PostMessageA(owner, WM_NULL, 0, 0);
    // self is tested again, because TrackPopupMenu runs its own message loop, during which this
    // menu may be freed.
    if (cmd && self) DispatchCommand(cmd);
}

}  // namespace vcl
