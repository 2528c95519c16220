// Base classes of the layer: objects, owned components, string lists and event types.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TObject;

// A weak handle that tells whether an object still exists (events may free their sender).
class TObjectRef {
public:
    TObjectRef() = default;
    explicit TObjectRef(const TObject* object);
    bool Alive() const { return !token_.expired(); }
    explicit operator bool() const { return Alive(); }

private:
    std::weak_ptr<int> token_;
};

class TObject {
public:
    TObject() : alive_(std::make_shared<int>(0)) {}
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // Frees the object (a null pointer is fine).
    static void Free(TObject* object) { delete object; }

private:
    friend class TObjectRef;
    std::shared_ptr<int> alive_;
};

inline TObjectRef::TObjectRef(const TObject* object) {
    if (object) token_ = object->alive_;
}

using TNotifyEvent = std::function<void(TObject* sender)>;

// Shift and mouse-button state of key and mouse events (a bit set).
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;
constexpr TShiftState ssDouble = 1u << 6;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// A component frees the components it owns when it is freed; a freed component leaves its owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
    // Finds an owned component by Name (case-insensitive), or nullptr.
    TComponent* FindComponent(const std::string& name) const;

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Called on every owned component and on registered listeners when a component goes away.
    void FreeNotification(TComponent* listener);
    void RemoveFreeNotification(TComponent* listener);

    std::string Name;
    intptr_t Tag = 0;

    bool Destroying() const { return destroying_; }

protected:
    enum TOperation { opInsert, opRemove };
    virtual void Notification(TComponent* component, TOperation operation) {}
    // Lets a derived destructor mark the object early, before its own members go.
    void BeginDestroy() { destroying_ = true; }
    // Frees the owned components now (last made first), while the derived object is still whole.
    void DestroyComponents();

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> listeners_;
    bool destroying_ = false;
};

// An ordered list of strings, each with an optional object pointer.
class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s) = 0;
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void* GetItemObject(int index) const { return nullptr; }
    virtual void PutItemObject(int index, void* object) {}

    virtual int Add(const std::string& s);
    int AddObject(const std::string& s, void* object);
    void AddStrings(const TStrings& other);
    void Assign(const TStrings& other);
    // Case-insensitive, as names of files and items are compared in this program.
    virtual int IndexOf(const std::string& s) const;
    std::string Strings(int index) const { return Get(index); }
    std::string operator[](int index) const { return Get(index); }
    void* Objects(int index) const { return GetItemObject(index); }
    void Move(int from, int to);
    void Exchange(int a, int b);

    // Lines joined with CR LF (each line ends with it); setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(const std::string& text);
    // Name=Value pairs.
    std::string Names(int index) const;
    std::string Values(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);
    int IndexOfName(const std::string& name) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() {
        if (updateCount_ > 0 && --updateCount_ == 0) Changed();
    }

    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    int updateCount_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(const TStringList& other);
    TStringList& operator=(const TStringList& other);

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    void* GetItemObject(int index) const override;
    void PutItemObject(int index, void* object) override;
    int Add(const std::string& s) override;
    int IndexOf(const std::string& s) const override;

    // Keeps the list sorted (case-insensitive) from now on.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    void Sort();
    TDuplicates Duplicates = dupAccept;

private:
    struct Item {
        std::string text;
        void* object = nullptr;
    };
    bool Find(const std::string& s, int& index) const;
    std::vector<Item> items_;
    bool sorted_ = false;
};

}  // namespace vcl
