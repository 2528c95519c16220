// The twelve exports over the player's automation objects. Every interface and string obtained is
// released before an export returns, on every path, except the playlist GetPlayList hands out.
#include "Morrin.h"

#include <ole2.h>
#include <wmp.h>

#include <cstring>

namespace {

// Whether this library's own CoInitialize succeeded, and on which thread: only that thread may end it.
bool g_comInitialised = false;
DWORD g_comThread = 0;

template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    ~Bstr() { SysFreeString(s_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* Out() { return &s_; }
    BSTR Get() const { return s_; }
    // An ANSI text as an automation string; false when there is no memory for it.
    bool From(const char* text) {
        int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (n <= 0) return false;
        s_ = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
        if (!s_) return false;
        MultiByteToWideChar(CP_ACP, 0, text, -1, s_, n);
        return true;
    }

private:
    BSTR s_ = nullptr;
};

// An automation call succeeded only with S_OK and its object; S_FALSE and a missing object fail. The
// object is looked at here, after the call has filled it.
template <class T>
HRESULT Got(HRESULT hr, const Com<T>& object) {
    if (hr != S_OK) return hr;
    return object.Get() ? S_OK : E_POINTER;
}

#define RETURN_IF_FAILED(expression) \
    do { \
        HRESULT morrin_hr_ = (expression); \
        if (morrin_hr_ != S_OK) return morrin_hr_; \
    } while (0)

// Converts into a caller's buffer of MORRIN_TEXT_SIZE bytes; the buffer is written only when it fits.
int32_t ToBuffer(BSTR text, char* buffer) {
    if (!buffer) return E_POINTER;
    char converted[MORRIN_TEXT_SIZE];
    const wchar_t* wide = text ? text : L"";
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, converted, sizeof converted, nullptr, nullptr) == 0)
        return MORRIN_TEXT_TOO_LONG;
    std::memcpy(buffer, converted, std::strlen(converted) + 1);
    return 0;
}

HRESULT AllMedia(IWMPCore* core, Com<IWMPMediaCollection>& collection, Com<IWMPPlaylist>& all) {
    if (!core) return E_POINTER;
    RETURN_IF_FAILED(Got(core->get_mediaCollection(collection.Out()), collection));
    return Got(collection->getAll(all.Out()), all);
}

HRESULT PlaylistAt(IWMPCore* core, int32_t number, Com<IWMPPlaylist>& playlist) {
    if (!core) return E_POINTER;
    Com<IWMPPlaylistCollection> collection;
    RETURN_IF_FAILED(Got(core->get_playlistCollection(collection.Out()), collection));
    Com<IWMPPlaylistArray> all;
    RETURN_IF_FAILED(Got(collection->getAll(all.Out()), all));
    return Got(all->Item(number, playlist.Out()), playlist);
}

// The library item at a number, with the range checked against the library's count (101 outside it).
int32_t LibraryItem(IWMPCore* core, int32_t number, Com<IWMPMedia>& item) {
    Com<IWMPMediaCollection> collection;
    Com<IWMPPlaylist> all;
    RETURN_IF_FAILED(AllMedia(core, collection, all));
    LONG count = 0;
    RETURN_IF_FAILED(all->get_count(&count));
    if (number < 0 || number >= count) return MORRIN_NO_SUCH_ITEM;
    return Got(all->get_Item(number, item.Out()), item);
}

int32_t ItemText(IWMPMedia* item, const wchar_t* attribute, char* buffer) {
    Bstr name, value;
    if (!(*name.Out() = SysAllocString(attribute))) return E_OUTOFMEMORY;
    RETURN_IF_FAILED(item->getItemInfo(name.Get(), value.Out()));
    return ToBuffer(value.Get(), buffer);
}

int32_t ReadItem(IWMPMedia* item, char* location, char* name, char* artist, char* album, char* genre, uint8_t* isAudio) {
    if (!isAudio) return E_POINTER;
    {
        Bstr url;
        RETURN_IF_FAILED(item->get_sourceURL(url.Out()));
        RETURN_IF_FAILED(ToBuffer(url.Get(), location));
    }
    {
        Bstr text;
        RETURN_IF_FAILED(item->get_name(text.Out()));
        RETURN_IF_FAILED(ToBuffer(text.Get(), name));
    }
    RETURN_IF_FAILED(ItemText(item, L"Artist", artist));
    RETURN_IF_FAILED(ItemText(item, L"Album", album));
    RETURN_IF_FAILED(ItemText(item, L"Genre", genre));
    char mediaType[MORRIN_TEXT_SIZE];
    RETURN_IF_FAILED(ItemText(item, L"MediaType", mediaType));
    *isAudio = lstrcmpiA(mediaType, "audio") == 0 ? 1 : 0;
    return 0;
}

// Writes the given attributes in order; an attribute the library holds read-only is left as it is.
int32_t WriteAttributes(IWMPMedia* item, const char* name, const char* artist, const char* album, const char* genre) {
    const struct {
        const wchar_t* attribute;
        const char* value;
    } fields[] = {{L"Name", name}, {L"Artist", artist}, {L"Album", album}, {L"Genre", genre}};
    for (const auto& field : fields) {
        if (!field.value) continue;
        Bstr attribute, value;
        if (!(*attribute.Out() = SysAllocString(field.attribute)) || !value.From(field.value)) return E_OUTOFMEMORY;
        VARIANT_BOOL readOnly = VARIANT_FALSE;
        RETURN_IF_FAILED(item->isReadOnlyItem(attribute.Get(), &readOnly));
        if (readOnly != VARIANT_FALSE) continue;
        RETURN_IF_FAILED(item->setItemInfo(attribute.Get(), value.Get()));
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t WINAPI InitializeWMPDatabase(IWMPCore** core) {
    if (!core) return E_POINTER;
    bool initialisedHere = false;
    if (!g_comInitialised) {
        HRESULT hr = CoInitialize(nullptr);
        if (hr == S_OK) {
            g_comInitialised = initialisedHere = true;
            g_comThread = GetCurrentThreadId();
        } else if (hr != S_FALSE) {
            return hr;
        }
    }
    CLSID player;
    HRESULT hr = CLSIDFromString(const_cast<LPOLESTR>(L"{6BF52A52-394A-11d3-B153-00C04F79FAA6}"), &player);
    IWMPCore* created = nullptr;
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(player, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              __uuidof(IWMPCore), reinterpret_cast<void**>(&created));
    }
    if (SUCCEEDED(hr) && created) {
        *core = created;
        return 0;
    }
    if (SUCCEEDED(hr)) hr = E_NOINTERFACE;  // "success" without an object
    if (initialisedHere) {
        CoUninitialize();
        g_comInitialised = false;
    }
    return hr;
}

int32_t WINAPI ReleaseWMPDatabase(IWMPCore* core) {
    if (core) core->Release();
    if (g_comInitialised && g_comThread == GetCurrentThreadId()) {
        CoUninitialize();
        g_comInitialised = false;
    }
    return 0;
}

int32_t WINAPI GetWMPDatabaseItemCount(IWMPCore* core, int32_t* count) {
    if (!count) return E_POINTER;
    Com<IWMPMediaCollection> collection;
    Com<IWMPPlaylist> all;
    RETURN_IF_FAILED(AllMedia(core, collection, all));
    LONG n = 0;
    RETURN_IF_FAILED(all->get_count(&n));
    *count = n;
    return 0;
}

int32_t WINAPI GetPlayListCount(IWMPCore* core, int32_t* count) {
    if (!core || !count) return E_POINTER;
    Com<IWMPPlaylistCollection> collection;
    RETURN_IF_FAILED(Got(core->get_playlistCollection(collection.Out()), collection));
    Com<IWMPPlaylistArray> all;
    RETURN_IF_FAILED(Got(collection->getAll(all.Out()), all));
    LONG n = 0;
    RETURN_IF_FAILED(all->get_count(&n));
    *count = n;
    return 0;
}

int32_t WINAPI GetTotalItemsInPlayList(IWMPCore* core, int32_t* count, int32_t number) {
    if (!count) return E_POINTER;
    Com<IWMPPlaylist> playlist;
    RETURN_IF_FAILED(PlaylistAt(core, number, playlist));
    LONG n = 0;
    RETURN_IF_FAILED(playlist->get_count(&n));
    *count = n;
    return 0;
}

// The caller owns the playlist and releases it, before ReleaseWMPDatabase ends COM on its thread.
int32_t WINAPI GetPlayList(IWMPCore* core, IWMPPlaylist** playlist, int32_t number) {
    if (!playlist) return E_POINTER;
    Com<IWMPPlaylist> found;
    RETURN_IF_FAILED(PlaylistAt(core, number, found));
    *playlist = found.Detach();
    return 0;
}

int32_t WINAPI GetPlayListName(IWMPCore* core, int32_t number, char* name) {
    Com<IWMPPlaylist> playlist;
    RETURN_IF_FAILED(PlaylistAt(core, number, playlist));
    Bstr text;
    RETURN_IF_FAILED(playlist->get_name(text.Out()));
    return ToBuffer(text.Get(), name);
}

int32_t WINAPI GetMediaItemInfo(IWMPCore* core, int32_t item, char* location, char* name, char* artist, char* album,
                                char* genre, uint8_t* isAudio) {
    Com<IWMPMedia> media;
    RETURN_IF_FAILED(LibraryItem(core, item, media));
    return ReadItem(media.Get(), location, name, artist, album, genre, isAudio);
}

int32_t WINAPI GetPlayListSongInfo(IWMPPlaylist* playlist, int32_t item, char* location, char* name, char* artist,
                                   char* album, char* genre, uint8_t* isAudio) {
    if (!playlist) return E_POINTER;
    Com<IWMPMedia> media;
    RETURN_IF_FAILED(Got(playlist->get_Item(item, media.Out()), media));
    return ReadItem(media.Get(), location, name, artist, album, genre, isAudio);
}

int32_t WINAPI SetMediaItemInfo(IWMPCore* core, int32_t item, const char* name, const char* artist, const char* album,
                                const char* genre) {
    Com<IWMPMedia> media;
    RETURN_IF_FAILED(LibraryItem(core, item, media));
    return WriteAttributes(media.Get(), name, artist, album, genre);
}

int32_t WINAPI AddMediaItem(IWMPCore* core, const char* location, const char* name, const char* artist,
                            const char* album, const char* genre, int32_t* newItem) {
    if (!core) return E_POINTER;
    Com<IWMPMediaCollection> collection;
    RETURN_IF_FAILED(Got(core->get_mediaCollection(collection.Out()), collection));
    if (!location || !*location) return MORRIN_NO_LOCATION;
    Bstr url;
    if (!url.From(location)) return E_OUTOFMEMORY;
    Com<IWMPMedia> added;
    RETURN_IF_FAILED(Got(collection->add(url.Get(), added.Out()), added));
    RETURN_IF_FAILED(WriteAttributes(added.Get(), name, artist, album, genre));

    Com<IWMPPlaylist> all;
    RETURN_IF_FAILED(Got(collection->getAll(all.Out()), all));
    LONG count = 0;
    RETURN_IF_FAILED(all->get_count(&count));
    for (LONG i = 0; i < count; ++i) {
        Com<IWMPMedia> media;
        RETURN_IF_FAILED(Got(all->get_Item(i, media.Out()), media));
        VARIANT_BOOL same = VARIANT_FALSE;
        RETURN_IF_FAILED(media->get_isIdentical(added.Get(), &same));
        if (same == VARIANT_TRUE) {
            if (newItem) *newItem = i;
            break;
        }
    }
    return 0;
}

// Takes the item out of the library only: the user's media file stays where it is.
int32_t WINAPI RemoveMediaItem(IWMPCore* core, int32_t item) {
    Com<IWMPMediaCollection> collection;
    Com<IWMPPlaylist> all;
    RETURN_IF_FAILED(AllMedia(core, collection, all));
    Com<IWMPMedia> media;
    RETURN_IF_FAILED(Got(all->get_Item(item, media.Out()), media));
    return collection->remove(media.Get(), VARIANT_FALSE);
}

}  // extern "C"

// Nothing of COM here: ending it under the loader lock, perhaps on another thread than the one that
// began it, can hang or crash the process. ReleaseWMPDatabase ends it on its own thread.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
