// The player, its media collection, playlists and media items over a library file (see WmpLibrary.h).
// Objects live in one apartment, as the player's do, so nothing is locked.
#include "WmpLibrary.h"

#include <windows.h>
#include <ole2.h>
#include <wmp.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Set by DllMain on process attach; Library::FileName uses it to find the folder this DLL lies in.
HMODULE g_module = nullptr;
// Live Dispatch objects plus LockServer locks. DllCanUnloadNow lets the DLL go when this is 0.
std::atomic<long> g_objects{0};

// The first call measures and the second converts. The length is passed explicitly, so no
// terminator is counted and embedded NULs survive. Empty text returns early because the API
// rejects a length of 0.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The last two arguments have to be null for CP_UTF8, or the call fails.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// By COM convention a null BSTR means an empty string. SysStringLen takes the stored length, so
// text after an embedded NUL is kept.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The caller owns the returned string and frees it with SysFreeString. Empty text still gives an
// allocated BSTR of length 0, so null in the result means that memory ran out.
HRESULT ToBstr(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// One media item of the library. The library's list, the playlists and the Media objects share it
// by pointer, so a changed attribute shows in all of them, and the pointer itself serves as the
// item's identity.
struct Entry {
    std::wstring location;
    std::map<std::wstring, std::wstring> attributes;  // keyed in lower case
    std::set<std::wstring> readOnly;                  // lower case
};

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// A playlist as stored; its items point to the same entries as Library::media.
struct PlaylistData {
    std::wstring name;
    std::vector<std::shared_ptr<Entry>> items;
};

// The library file in memory. Each Player loads one and shares it with the collections, playlists
// and media items it hands out, which keep it alive after the player is released. Changes are made
// in memory first, and Save then rewrites the whole file.
struct Library {
    std::string file;
    std::vector<std::shared_ptr<Entry>> media;
    std::vector<PlaylistData> playlists;

    static std::string FileName() {
        char value[MAX_PATH * 2];
        DWORD n = GetEnvironmentVariableA(wmplibrary::kLibraryVariable, value, sizeof value);
        // When the buffer is too small the API returns the size it needs, which is at least sizeof
        // value, so an overlong setting is passed over like a missing one and the DLL's folder is
        // used.
        if (n > 0 && n < sizeof value) return std::string(value, n);
        char path[MAX_PATH * 2] = {};
        GetModuleFileNameA(g_module, path, sizeof path);
        std::string folder(path);
        // For C:\App\lib.dll this gives C:\App\MediaLibrary.txt. Without a backslash, npos + 1
        // wraps to 0 and the bare file name is left.
        return folder.substr(0, folder.find_last_of('\\') + 1) + "MediaLibrary.txt";
    }

    // Reads one record per line with fields parted by tabs: M, location, then name=value or !name
    // fields; or P, name, then zero-based positions among the M records. It appends to both lists,
    // so it expects an empty Library. A file that cannot be opened leaves the library empty, and
    // lines of other kinds are skipped, so the next Save does not write them back.
    void Load() {
        file = FileName();
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> fields;
            std::stringstream split(line);
            // The line is split before its fields are unescaped, so a tab that Unescape yields
            // stays inside its field.
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(wmplibrary::Unescape(field));
            if (fields.size() < 2) continue;
            if (fields[0] == "M") {
                auto entry = std::make_shared<Entry>();
                entry->location = Wide(fields[1]);
                for (size_t i = 2; i < fields.size(); ++i) {
                    const std::wstring field = Wide(fields[i]);
                    if (!field.empty() && field[0] == L'!') {
                        entry->readOnly.insert(Lower(field.substr(1)));
                    } else if (size_t equals = field.find(L'='); equals != std::wstring::npos) {
                        // Split at the first equals sign, so the value may contain more: Title=a=b
                        // is stored as title with the value a=b. Names are put in lower case
                        // because lookups use lower-case keys.
                        entry->attributes[Lower(field.substr(0, equals))] = field.substr(equals + 1);
                    }
                }
                media.push_back(entry);
            } else if (fields[0] == "P") {
                PlaylistData playlist{Wide(fields[1]), {}};
                for (size_t i = 2; i < fields.size(); ++i) {
                    size_t n = static_cast<size_t>(std::atoi(fields[i].c_str()));
                    // Positions resolve against the M records read so far, which is why those must
                    // come first in the file. A negative number turns into a huge size_t and fails
                    // this test, so the item is dropped.
                    if (n < media.size()) playlist.items.push_back(media[n]);
                }
                playlists.push_back(std::move(playlist));
            }
        }
    }

    // Writes the media before the playlists, as Load needs the entries in place to resolve a
    // playlist's positions.
    void Save() const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const auto& entry : media) {
            out << "M\t" << wmplibrary::Escape(Utf8(entry->location));
            for (const auto& [name, value] : entry->attributes) out << '\t' << wmplibrary::Escape(Utf8(name + L"=" + value));
            for (const auto& name : entry->readOnly) out << "\t!" << wmplibrary::Escape(Utf8(name));
            out << '\n';
        }
        for (const auto& playlist : playlists) {
            out << "P\t" << wmplibrary::Escape(Utf8(playlist.name));
            for (const auto& item : playlist.items) {
                // Positions are worked out afresh on each save. If the second of three entries has
                // been removed, the former third, once written as 2, is now written as 1. An item
                // no longer in media is left out.
                auto at = std::find(media.begin(), media.end(), item);
                if (at != media.end()) out << '\t' << (at - media.begin());
            }
            out << '\n';
        }
    }
};

// IUnknown and a dispatch interface that answers no late-bound calls.
template <class Interface>
class Dispatch : public Interface {
public:
    // Counts the object for DllCanUnloadNow from construction until the destructor runs.
    Dispatch() { ++g_objects; }
    // Virtual because Release deletes through this base, and the derived class still has its
    // shared pointers to let go.
    virtual ~Dispatch() { --g_objects; }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Interface is the one WMP interface the derived class implements; its own id is accepted
        // beside IUnknown and IDispatch, and other ids are refused with the result set to null.
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch) && !IsEqualGUID(iid, __uuidof(Interface)))
            return E_NOINTERFACE;
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    // Starts at 1: the code that creates the object holds the first reference and either passes it
    // on through Hand or releases it.
    std::atomic<ULONG> refs_{1};
};

// Passes a new object's first reference to the caller, so no AddRef is needed. With a null out
// pointer that reference is released instead, which deletes the object. Callers name the interface
// as T so that the derived pointer converts to it.
template <class T>
HRESULT Hand(T* object, T** out) {
    if (!out) {
        object->Release();
        return E_POINTER;
    }
    *out = object;
    return S_OK;
}

using LibraryPtr = std::shared_ptr<Library>;

// A COM view of one Entry. Playlist::get_Item and MediaCollection::add make a new Media on each
// call, so two interface pointers may stand for the same item; get_isIdentical tells.
class Media : public Dispatch<IWMPMedia> {
public:
    Media(LibraryPtr library, std::shared_ptr<Entry> entry) : library_(std::move(library)), entry_(std::move(entry)) {}
    const std::shared_ptr<Entry>& GetEntry() const { return entry_; }

    HRESULT STDMETHODCALLTYPE get_isIdentical(IWMPMedia* other, VARIANT_BOOL* same) override {
        if (!same) return E_POINTER;
        // The cast gives null for a null argument, and the answer is then VARIANT_FALSE.
        auto* media = dynamic_cast<Media*>(other);
        *same = media && media->entry_ == entry_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_sourceURL(BSTR* url) override { return ToBstr(entry_->location, url); }
    // An item without a name attribute gives an empty string and S_OK, as getItemInfo does for an
    // unknown attribute.
    HRESULT STDMETHODCALLTYPE get_name(BSTR* name) override { return getItemInfoText(L"name", name); }
    HRESULT STDMETHODCALLTYPE put_name(BSTR name) override { return SetAttribute(L"name", FromBstr(name)); }
    HRESULT STDMETHODCALLTYPE get_imageSourceWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_imageSourceHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_markerCount(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getMarkerTime(LONG, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getMarkerName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_duration(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_durationString(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_attributeCount(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getAttributeName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getItemInfo(BSTR name, BSTR* value) override {
        return getItemInfoText(Lower(FromBstr(name)), value);
    }
    HRESULT STDMETHODCALLTYPE setItemInfo(BSTR name, BSTR value) override {
        return SetAttribute(Lower(FromBstr(name)), FromBstr(value));
    }
    HRESULT STDMETHODCALLTYPE getItemInfoByAtom(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE isMemberOf(IWMPPlaylist*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // Answers from the same set that SetAttribute checks, so a name reported here as read-only is
    // refused there with E_ACCESSDENIED.
    HRESULT STDMETHODCALLTYPE isReadOnlyItem(BSTR name, VARIANT_BOOL* readOnly) override {
        if (!readOnly) return E_POINTER;
        *readOnly = entry_->readOnly.count(Lower(FromBstr(name))) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    // The key must already be in lower case, as the attribute map and the read-only set are;
    // put_name passes a lower-case literal and setItemInfo converts. An empty value is stored as
    // such and does not remove the attribute. For an item already removed from the library the
    // change stays in memory, since Save writes just the listed entries.
    HRESULT SetAttribute(const std::wstring& key, const std::wstring& value) {
        if (key.empty()) return E_INVALIDARG;
        if (entry_->readOnly.count(key)) return E_ACCESSDENIED;
        entry_->attributes[key] = value;
        library_->Save();
        return S_OK;
    }
    HRESULT getItemInfoText(const std::wstring& key, BSTR* value) {
        auto found = entry_->attributes.find(key);
        return ToBstr(found == entry_->attributes.end() ? std::wstring() : found->second, value);
    }

    LibraryPtr library_;
    std::shared_ptr<Entry> entry_;
};

// A fixed view of a list of entries. The vector is a copy made on creation, so count and positions
// hold steady while a caller walks it and removes items from the library. The entries themselves
// are shared, so attribute changes do show.
class Playlist : public Dispatch<IWMPPlaylist> {
public:
    Playlist(LibraryPtr library, std::wstring name, std::vector<std::shared_ptr<Entry>> items)
        : library_(std::move(library)), name_(std::move(name)), items_(std::move(items)) {}

    HRESULT STDMETHODCALLTYPE get_count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_name(BSTR* name) override { return ToBstr(name_, name); }
    HRESULT STDMETHODCALLTYPE put_name(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_attributeCount(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_attributeName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, IWMPMedia** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
        // The new Media shares the library pointer, so a later change to the item can save the
        // file.
        return Hand<IWMPMedia>(new Media(library_, items_[static_cast<size_t>(index)]), item);
    }
    HRESULT STDMETHODCALLTYPE getItemInfo(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE setItemInfo(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_isIdentical(IWMPPlaylist*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE clear() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE insertItem(LONG, IWMPMedia*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE appendItem(IWMPMedia*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE removeItem(IWMPMedia*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE moveItem(LONG, LONG) override { return E_NOTIMPL; }

private:
    LibraryPtr library_;
    std::wstring name_;
    std::vector<std::shared_ptr<Entry>> items_;
};

// Reads the library's playlists directly, with no copy. After Load no playlist is added or
// dropped, so positions stay valid; just their items change, when MediaCollection::remove takes an
// entry out.
class PlaylistArray : public Dispatch<IWMPPlaylistArray> {
public:
    explicit PlaylistArray(LibraryPtr library) : library_(std::move(library)) {}
    HRESULT STDMETHODCALLTYPE get_count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(library_->playlists.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(LONG index, IWMPPlaylist** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= library_->playlists.size()) return E_INVALIDARG;
        const PlaylistData& data = library_->playlists[static_cast<size_t>(index)];
        // Playlist takes the name and items by value, so the object handed out keeps its own copy
        // of the list.
        return Hand<IWMPPlaylist>(new Playlist(library_, data.name, data.items), item);
    }

private:
    LibraryPtr library_;
};

class PlaylistCollection : public Dispatch<IWMPPlaylistCollection> {
public:
    explicit PlaylistCollection(LibraryPtr library) : library_(std::move(library)) {}
    HRESULT STDMETHODCALLTYPE newPlaylist(BSTR, IWMPPlaylist**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getAll(IWMPPlaylistArray** all) override {
        return Hand<IWMPPlaylistArray>(new PlaylistArray(library_), all);
    }
    HRESULT STDMETHODCALLTYPE getByName(BSTR, IWMPPlaylistArray**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove(IWMPPlaylist*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE setDeleted(IWMPPlaylist*, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE isDeleted(IWMPPlaylist*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE importPlaylist(IWMPPlaylist*, IWMPPlaylist**) override { return E_NOTIMPL; }

private:
    LibraryPtr library_;
};

// Adds, lists and removes media in the shared library. Add and remove save the file before they
// return.
class MediaCollection : public Dispatch<IWMPMediaCollection> {
public:
    explicit MediaCollection(LibraryPtr library) : library_(std::move(library)) {}

    HRESULT STDMETHODCALLTYPE add(BSTR url, IWMPMedia** item) override {
        const std::wstring location = FromBstr(url);
        if (location.empty()) return E_INVALIDARG;
        auto& media = library_->media;
        // Locations are compared as text without regard to case, so adding a known file again
        // returns its existing entry unchanged and saves nothing. Two different spellings of one
        // path count as two items.
        auto found = std::find_if(media.begin(), media.end(), [&](const auto& e) { return lstrcmpiW(e->location.c_str(), location.c_str()) == 0; });
        std::shared_ptr<Entry> entry;
        if (found != media.end()) {
            entry = *found;
        } else {
            entry = std::make_shared<Entry>();
            entry->location = location;
            // C:\Music\Song.one.mp3 gives Song.one.mp3 here, and the next line cuts at the last
            // dot to leave Song.one. Without a separator or a dot the searches return npos, and
            // the whole text is kept.
            std::wstring name = location.substr(location.find_last_of(L"\\/") + 1);
            entry->attributes[L"name"] = name.substr(0, name.find_last_of(L'.'));
            entry->attributes[L"mediatype"] = L"audio";
            media.push_back(entry);
            library_->Save();
        }
        return Hand<IWMPMedia>(new Media(library_, entry), item);
    }
    HRESULT STDMETHODCALLTYPE getAll(IWMPPlaylist** items) override {
        // Playlist receives a copy of the list as it is now; later additions need a new call.
        return Hand<IWMPPlaylist>(new Playlist(library_, L"All Music", library_->media), items);
    }
    HRESULT STDMETHODCALLTYPE getByName(BSTR, IWMPPlaylist**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getByGenre(BSTR, IWMPPlaylist**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getByAuthor(BSTR, IWMPPlaylist**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getByAlbum(BSTR, IWMPPlaylist**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getByAttribute(BSTR, BSTR, IWMPPlaylist**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove(IWMPMedia* item, VARIANT_BOOL deleteFile) override {
        auto* media = dynamic_cast<Media*>(item);
        if (!media) return E_INVALIDARG;
        // Held by its own pointer, because the location is still needed after the entry has left
        // the library's lists.
        const std::shared_ptr<Entry> entry = media->GetEntry();
        auto& all = library_->media;
        auto found = std::find(all.begin(), all.end(), entry);
        // Reached when the item was removed before or belongs to another Player's library, since
        // entries are matched by pointer and not by location.
        if (found == all.end()) return E_INVALIDARG;
        all.erase(found);
        for (auto& playlist : library_->playlists) {
            auto& items = playlist.items;
            // Takes out each occurrence, as a playlist can hold the same entry more than once.
            // Playlist objects already handed out keep theirs.
            items.erase(std::remove(items.begin(), items.end(), entry), items.end());
        }
        // The file is saved before the media file is deleted. S_OK reports the removal from the
        // library, whether or not that deletion succeeds.
        library_->Save();
        // As the player does: the flag asks for the media file itself to go too.
        if (deleteFile) DeleteFileW(entry->location.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getAttributeStringCollection(BSTR, BSTR, IWMPStringCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE getMediaAtom(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE setDeleted(IWMPMedia*, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE isDeleted(IWMPMedia*, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    LibraryPtr library_;
};

// The root object a client creates. Its constructor reads the library file, and the collections it
// hands out work on that one Library, so a change made through one is seen by the others.
class Player : public Dispatch<IWMPCore> {
public:
    Player() : library_(std::make_shared<Library>()) { library_->Load(); }

    // Nothing is left to write here, because changes are saved as they are made.
    HRESULT STDMETHODCALLTYPE close() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_URL(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_URL(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_openState(WMPOpenState*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_playState(WMPPlayState*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_controls(IWMPControls**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_settings(IWMPSettings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_currentMedia(IWMPMedia**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_currentMedia(IWMPMedia*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_mediaCollection(IWMPMediaCollection** collection) override {
        return Hand<IWMPMediaCollection>(new MediaCollection(library_), collection);
    }
    HRESULT STDMETHODCALLTYPE get_playlistCollection(IWMPPlaylistCollection** collection) override {
        return Hand<IWMPPlaylistCollection>(new PlaylistCollection(library_), collection);
    }
    HRESULT STDMETHODCALLTYPE get_versionInfo(BSTR* version) override { return ToBstr(L"9.0.0.0", version); }
    HRESULT STDMETHODCALLTYPE launchURL(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_network(IWMPNetwork**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_currentPlaylist(IWMPPlaylist**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_currentPlaylist(IWMPPlaylist*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_cdromCollection(IWMPCdromCollection**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_closedCaption(IWMPClosedCaption**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_isOnline(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Error(IWMPError**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_status(BSTR*) override { return E_NOTIMPL; }

private:
    LibraryPtr library_;
};

// The one class factory, a static object that is not reference counted. It is not part of
// g_objects either, so a client that keeps just the factory uses LockServer to hold the DLL in
// memory.
class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the module
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* player = new Player;
        // The player starts with one reference. A successful query makes it two and the Release
        // below brings it back to one, the caller's. If the query fails, that Release takes it to
        // zero and deletes the player.
        HRESULT hr = player->QueryInterface(iid, out);
        player->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Locks share the counter with the objects, so each TRUE has to be matched by a FALSE
        // before the DLL can unload.
        lock ? ++g_objects : --g_objects;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CLSID player;
    // The class id is kept as text and parsed on each call; text that does not parse is answered
    // like an unknown class.
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(wmplibrary::kPlayerClass), &player)) || !IsEqualGUID(classId, player))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Has to be set before the first Player is created, because loading the library may need
        // the DLL's own path.
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
