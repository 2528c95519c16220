// Components with owners, and string lists.
#include "vcl/Classes.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

int CompareNoCase(const std::string& a, const std::string& b) {
    int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                           static_cast<int>(b.size()));
    // CompareStringA returns 1, 2 or 3 for less, equal or greater; subtracting CSTR_EQUAL, which
    // is 2, gives the usual negative, zero or positive result. The order follows the user's
    // locale, not byte values.
    return r - CSTR_EQUAL;
}

void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// ---- TComponent ----

TComponent::TComponent(TComponent* owner) {
    // The owner is notified while the new component is still in its base constructor: Name is
    // empty and the derived part does not exist yet.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    // The loop runs over a copy because a listener may change listeners_ from within its
    // Notification. By now the derived part of this object is gone, so listeners should use the
    // pointer only to drop their references.
    for (TComponent* listener : std::vector<TComponent*>(listeners_)) {
        listener->Notification(this, opRemove);
        // Links are kept on both sides. Without removing this half, the listener would later
        // notify a freed object from its own destructor.
        auto& back = listener->listeners_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
    }
    listeners_.clear();
    DestroyComponents();
    // When the owner is freeing this component, DestroyComponents has already cleared owner_ and
    // this step is skipped.
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
    destroying_ = true;
    // Owned components go last-made first; each leaves our list as it is freed.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        // The entry is popped and the owner cleared before the delete, so the component's
        // destructor does not call back into RemoveComponent. The loop looks at the list afresh
        // each time, since one destructor may free siblings.
        c->owner_ = nullptr;
        delete c;
    }
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->owner_ == this) return;
    // A component has one owner at most, so it leaves the old one first; otherwise both would
    // delete it.
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    // This only detaches. The component is not freed, and whoever removed it must now see to that.
    components_.erase(it);
    component->owner_ = nullptr;
    if (!destroying_) Notification(component, opRemove);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Unnamed components have an empty Name, so an empty search would otherwise return the first
    // of them. The search covers direct children only and does not descend.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (CompareNoCase(c->Name, name) == 0) return c;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* listener) {
    if (!listener || listener == this) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
    // Both ways, so whichever goes first tells the other.
    if (std::find(listener->listeners_.begin(), listener->listeners_.end(), this) == listener->listeners_.end())
        listener->listeners_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* listener) {
    // Both halves of the link go, whichever side registered it, so neither object hears of the
    // other's end afterwards.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    if (listener)
        listener->listeners_.erase(std::remove(listener->listeners_.begin(), listener->listeners_.end(), this),
                                   listener->listeners_.end());
}

// ---- TStrings ----

int TStrings::Add(const std::string& s) {
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const std::string& s, void* object) {
    int index = Add(s);
    // The index comes from Add because a sorted list chooses the position itself. If a sorted list
    // ignores a duplicate, the existing item receives the new object.
    if (index >= 0) PutItemObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetItemObject(i));
    EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
    // Assigning a list to itself must stop here, since Clear would empty the source before it is
    // copied.
    if (&other == this) return;
    BeginUpdate();
    Clear();
    for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetItemObject(i));
    EndUpdate();
}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareNoCase(Get(i), s) == 0) return i;
    return -1;
}

void TStrings::Move(int from, int to) {
    if (from == to) return;
    CheckIndex(from, Count());
    std::string s = Get(from);
    void* obj = GetItemObject(from);
    BeginUpdate();
    // The target index counts after the removal: in an unsorted list A, B, C, moving 0 to 2 gives
    // B, C, A.
    Delete(from);
    Insert(to, s);
    PutItemObject(to, obj);
    EndUpdate();
}

void TStrings::Exchange(int a, int b) {
    CheckIndex(a, Count());
    CheckIndex(b, Count());
    // Texts and objects of both items are saved before the first Put overwrites one of them.
    std::string sa = Get(a), sb = Get(b);
    void* oa = GetItemObject(a);
    void* ob = GetItemObject(b);
    BeginUpdate();
    Put(a, sb);
    PutItemObject(a, ob);
    Put(b, sa);
    PutItemObject(b, oa);
    EndUpdate();
}

std::string TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        // The last line gets a line break too, so a single empty item gives "\r\n" and stays
        // distinct from an empty list.
        out += "\r\n";
    }
    return out;
}

void TStrings::SetText(const std::string& text) {
    BeginUpdate();
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        // A "\r\n" pair counts as one break, while a lone "\r" or "\n" also ends a line.
        // "a\r\n\r\nb" gives "a", an empty line and "b". A break at the very end adds no empty
        // line, so the result of Text() reads back to the same items.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    EndUpdate();
}

std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        size_t eq = s.find('=');
        // Lines without "=" are never matched, even when the whole line equals the name.
        if (eq != std::string::npos && CompareNoCase(s.substr(0, eq), name) == 0) return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const {
    int i = IndexOfName(name);
    // A missing name and a name with an empty value both read as empty; IndexOfName tells them
    // apart.
    if (i < 0) return std::string();
    std::string s = Get(i);
    // The split is at the first "=", so "a=b=c" has the value "b=c".
    return s.substr(s.find('=') + 1);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    // Setting an empty value deletes the line, so SetValue never stores "name=".
    if (value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i >= 0) {
        Put(i, name + "=" + value);
    } else {
        Add(name + "=" + value);
    }
}

void TStrings::Changed() {
    // Inside an update block the counter is not zero and the event is held back, so bulk changes
    // don't fire it for each item.
    if (updateCount_ == 0 && OnChange) OnChange(this);
}

// ---- TStringList ----

TStringList::TStringList(const TStringList& other) : TStrings() {
    // Objects are copied as bare pointers, so both lists refer to the same ones. OnChange is not
    // taken over: the copy starts without a handler.
    items_ = other.items_;
    sorted_ = other.sorted_;
    Duplicates = other.Duplicates;
}

TStringList& TStringList::operator=(const TStringList& other) {
    if (this != &other) {
        items_ = other.items_;
        sorted_ = other.sorted_;
        Duplicates = other.Duplicates;
        Changed();
    }
    return *this;
}

std::string TStringList::Get(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& s) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)].text = s;
    // The changed text may belong elsewhere in a sorted list; afterwards the index passed in may
    // name another item.
    if (sorted_) Sort();
    Changed();
}

void TStringList::Insert(int index, const std::string& s) {
    if (index < 0 || index > Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    if (sorted_) {
        // A sorted list ignores the requested index, though it must still be in range. Add places
        // the text itself and does not call Insert, so the two cannot recurse.
        Add(s);
        return;
    }
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

void* TStringList::GetItemObject(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutItemObject(int index, void* object) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)].object = object;
}

bool TStringList::Find(const std::string& s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareNoCase(items_[static_cast<size_t>(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // A match does not end the search; it goes on to the left to reach the first of
            // several equal items. In a, b, b, c, searching "b" matches at 1, then moves past "a"
            // at 0 and ends with index 1.
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    // Without a match this is the position where the text has to be inserted to keep the order.
    // The result is meaningful only for a sorted list.
    index = lo;
    return found;
}

int TStringList::Add(const std::string& s) {
    if (!sorted_) {
        items_.push_back(Item{s, nullptr});
        Changed();
        return Count() - 1;
    }
    int index = 0;
    if (Find(s, index)) {
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw Exception("String list does not allow duplicates");
    }
    // An accepted duplicate goes in front of its equals, because Find returned the first of them.
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
    return index;
}

int TStringList::IndexOf(const std::string& s) const {
    if (!sorted_) return TStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    sorted_ = sorted;
    // Turning sorting off leaves the items in their present order; only later additions go to the
    // end.
    if (sorted_) Sort();
}

void TStringList::Sort() {
    // Find depends on this very comparison, so the two must change together. The stable sort keeps
    // equal texts in their previous order.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return CompareNoCase(a.text, b.text) < 0; });
    Changed();
}

}  // namespace vcl
