// The control: lookups in the CD information service over HTTP, the local cache, the match chooser
// and disc editor (answered from the options when they say so), and the ID3 tags of tracks.
#include "Control.h"

#include <shlobj.h>
#include <winhttp.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DiscInfo.h"
#include "controls/ID3v2.h"

namespace cdinfo {
namespace {

// Turns the table of contents of an audio CD into titles and tags. LookupMediaByToc tries the
// cache folder first and the service second, and keeps the result in found_ for GetMatchedDisc.
// When there are several matches, the caller has ChooseMatch pick one and passes it to
// GetFullDisc, which fetches the whole entry. GetTagger leads to a Tag that writes one track's ID3
// data. The lookup has to come first, because it sets toc_, against which cached files are
// checked. Registry options are read at each use, so a change takes effect without a restart.
constexpr const char* kOptionsKey = "Software\\Kestrune CD Information";
constexpr const char* kVersion = "CddbControl 2.1.0";

// Gives the fallback when the key or value is missing, when the value is neither text nor a DWORD,
// and when it does not fit the buffer. An empty string that is present is returned as it is, not
// replaced.
std::string ReadOption(const char* name, const std::string& fallback) {
    // The registry may hold text without a terminator. The buffer is zeroed and one byte is kept
    // back from the size, so the text ends within it.
    char value[1024] = {};
    DWORD size = sizeof value - 1, type = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
    LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return fallback;
    // Numbers become decimal text, so a DWORD of 2 and the string "2" mean the same to callers.
    if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(value));
    return type == REG_SZ ? std::string(value) : fallback;
}

// Gives the folder with a trailing backslash, ready for a file name to be appended, or an empty
// string when no folder can be determined; callers then go without a cache.
std::string CacheFolder() {
    std::string folder = ReadOption("Cache", "");
    if (folder.empty()) {
        char appData[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData)))
            folder = std::string(appData) + "\\CD Information";
    }
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    // The result is ignored because the folder usually exists already. Only the last part of the
    // path is created, not missing parents.
    if (!folder.empty()) CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Encodes for a query string: "cddb read rock" becomes "cddb+read+rock", and a slash becomes
// "%2F". Bytes are taken as unsigned, since isalnum is undefined for negative values.
std::string UrlEncode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
        else if (c == ' ') out += '+';
        else {
            // Room for the percent sign, two digits and the terminator.
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// One command to the service; false with the reason when it cannot be asked.
bool AskService(const std::string& command, std::string& answer, std::string& why) {
    std::string server = ReadOption("Server", "freedb.freedb.org:80");
    std::string path = ReadOption("Path", "/~cddb/cddb.cgi");
    DWORD timeout = DWORD(std::strtoul(ReadOption("Timeout", "10000").c_str(), nullptr, 10));
    INTERNET_PORT port = 80;
    // "localhost:8080" is split into host "localhost" and port 8080. Without a colon the whole
    // text is the host and the port stays 80.
    size_t colon = server.rfind(':');
    if (colon != std::string::npos) {
        port = INTERNET_PORT(std::strtoul(server.c_str() + colon + 1, nullptr, 10));
        server.resize(colon);
    }
    const std::string query = path + "?cmd=" + UrlEncode(command) + "&hello=" + UrlEncode("user localhost Kestrune 1.0") +
                              "&proto=6";
    // Set in advance, so each plain false return below already has its reason; only the HTTP
    // status and length failures replace it.
    why = "The CD information service at " + server + " cannot be reached.";
    // Closes its handle on every way out. Locals are destroyed in reverse order, so the request
    // goes before its connection and the connection before the session.
    struct Handle {
        HINTERNET h;
        ~Handle() {
            if (h) WinHttpCloseHandle(h);
        }
    };
    Handle session{WinHttpOpen(L"Kestrune CD Information", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.h) return false;
    WinHttpSetTimeouts(session.h, int(timeout), int(timeout), int(timeout), int(timeout));
    Handle connection{WinHttpConnect(session.h, Wide(server).c_str(), port, 0)};
    if (!connection.h) return false;
    Handle request{WinHttpOpenRequest(connection.h, L"GET", Wide(query).c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, 0)};
    if (!request.h || !WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.h, nullptr))
        return false;
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    if (status != 200) {
        why = "The CD information service answered HTTP " + std::to_string(status) + ".";
        return false;
    }
    answer.clear();
    for (;;) {
        char buffer[4096];
        DWORD got = 0;
        if (!WinHttpReadData(request.h, buffer, sizeof buffer, &got)) return false;
        // A successful read of zero bytes marks the end of the answer.
        if (got == 0) break;
        answer.append(buffer, got);
        // Limits the answer to 1 MiB (1,048,576 bytes), so an endless reply cannot fill memory.
        if (answer.size() > (1u << 20)) {
            why = "The CD information service's answer is too long.";
            return false;
        }
    }
    return true;
}

// The service's texts are kept as it sent them (UTF-8) and become wide text on the way out.
BSTR ServiceBstr(const std::string& bytes) { return SysAllocString(ServiceText(bytes).c_str()); }

class Track : public Object<ICddbTrack> {
public:
    explicit Track(std::string title) : Object(IID_ICddbTrack), title_(std::move(title)) {}
    HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) override {
        if (!title) return E_POINTER;
        *title = ServiceBstr(title_);
        return S_OK;
    }

private:
    std::string title_;
};

// Serves both as a full entry and as a match from a list. A match has category and discId but no
// track titles, so GetTrackCount gives 0 until GetFullDisc has read the entry.
class Disc : public Object<ICddbDisc> {
public:
    Disc() : Object(IID_ICddbDisc) {}
    HRESULT STDMETHODCALLTYPE GetTitle(BSTR* s) override { return Text(entry.album, s); }
    HRESULT STDMETHODCALLTYPE GetArtist(BSTR* s) override { return Text(entry.artist, s); }
    HRESULT STDMETHODCALLTYPE GetTrackCount(int32_t* count) override {
        if (!count) return E_POINTER;
        *count = int32_t(entry.titles.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCategory(BSTR* s) override { return Text(category, s); }
    HRESULT STDMETHODCALLTYPE GetDiscId(BSTR* s) override { return Text(discId, s); }
    HRESULT STDMETHODCALLTYPE GetTrack(int32_t number, ICddbTrack** track) override {
        if (!track) return E_POINTER;
        *track = nullptr;
        if (number < 1 || size_t(number) > entry.titles.size()) return Throw("No such track on the disc.");
        *track = new Track(entry.titles[size_t(number) - 1]);
        return S_OK;
    }

    TDiscEntry entry;
    std::string category, discId;  // set on a match that still has to be read
    int32_t state = 0;

private:
    static HRESULT Text(const std::string& v, BSTR* out) {
        if (!out) return E_POINTER;
        *out = ServiceBstr(v);
        return S_OK;
    }
};

// The cast is unchecked: the pointer must come from this control, as found, chosen or created
// disc.
Disc* AsDisc(ICddbDisc* d) { return static_cast<Disc*>(d); }

// Owns one reference to each item and releases it at the end.
class Discs : public Object<ICddbDiscs> {
public:
    Discs() : Object(IID_ICddbDiscs) {}
    ~Discs() override {
        for (Disc* d : items) d->Release();
    }
    HRESULT STDMETHODCALLTYPE GetCount(int32_t* count) override {
        if (!count) return E_POINTER;
        *count = int32_t(items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItem(int32_t number, ICddbDisc** disc) override {
        if (!disc) return E_POINTER;
        *disc = nullptr;
        if (number < 1 || size_t(number) > items.size()) return Throw("No such match.");
        // The caller gets a reference of its own, so the chosen disc outlives the list.
        items[size_t(number) - 1]->AddRef();
        *disc = items[size_t(number) - 1];
        return S_OK;
    }
    std::vector<Disc*> items;
};

// Copies the entry, so the tag remains usable after its disc is released.
class Tag : public Object<ICddbTag> {
public:
    Tag(const TDiscEntry& entry, int32_t track) : Object(IID_ICddbTag), entry_(entry), track_(track) {}
    HRESULT STDMETHODCALLTYPE WriteId3ToFile(BSTR path) override {
        const std::string file = Narrow(path);
        // CREATE_ALWAYS empties an existing file, so nothing of its old content follows the tag.
        // The handle is closed before WriteTag, because it was opened without sharing and would
        // block a second open.
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Throw("The tag file cannot be made.");
        CloseHandle(h);
        // Goes from the service's bytes through wide text to the code page text given to the tag.
        auto local = [](const std::string& s) { return CodePageText(ServiceText(s)); };
        TID3v2 tag;
        tag.SetTitle(size_t(track_) <= entry_.titles.size() ? local(entry_.titles[size_t(track_) - 1]) : std::string());
        tag.SetArtist(local(entry_.artist));
        tag.SetAlbum(local(entry_.album));
        tag.SetTrack(uint8_t(track_));
        tag.SetYear(local(entry_.year));
        tag.SetGenre(local(entry_.genre));
        if (!tag.WriteTag(file)) return Throw("The tag cannot be written.");
        return S_OK;
    }

private:
    TDiscEntry entry_;
    int32_t track_;
};

class Tagger : public Object<ICddbTagger> {
public:
    Tagger() : Object(IID_ICddbTagger) {}
    HRESULT STDMETHODCALLTYPE GetTag(ICddbDisc* disc, int32_t track, ICddbTag** tag) override {
        if (!tag || !disc) return E_POINTER;
        *tag = nullptr;
        const TDiscEntry& entry = AsDisc(disc)->entry;
        // Checked here, so that Tag can rely on a track number of at least 1.
        if (track < 1 || size_t(track) > entry.titles.size()) return Throw("No such track on the disc.");
        *tag = new Tag(entry, track);
        return S_OK;
    }
};

class Options : public Object<ICddbOptions> {
public:
    Options() : Object(IID_ICddbOptions) {}
    HRESULT STDMETHODCALLTYPE SetAllPages(int32_t all) override {
        allPages = all;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressUI(int32_t show) override {
        progressUI = show;
        return S_OK;
    }
    int32_t allPages = 0, progressUI = 1;
};

class Control : public Object<ICddbControl> {
public:
    Control() : Object(IID_ICddbControl) {}
    ~Control() override { Drop(); }

    HRESULT STDMETHODCALLTYPE GetVersion(BSTR* version) override {
        if (!version) return E_POINTER;
        *version = NewBstr(kVersion);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetClientInfo(BSTR id, BSTR key, BSTR, int32_t) override {
        // Only asks that id and key are present and not empty; their content is not compared with
        // anything.
        if (!id || !key || !*id || !*key) return Throw("The client is not identified.");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOptions(ICddbOptions** options) override {
        if (!options) return E_POINTER;
        *options = new Options();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOptions(ICddbOptions*) override { return S_OK; }

    // Replaces the result of the previous lookup. The order is cache, then service: a cached disc
    // is answered without a request and leaves state_ as it was. A query that finds nothing is a
    // success with CDDB_LOOKUP_NONE, while an unreadable table or an unreachable service is a
    // failure.
    HRESULT STDMETHODCALLTYPE LookupMediaByToc(BSTR tocText, int32_t, int32_t* result) override {
        if (!result) return E_POINTER;
        // Done before anything can fail, so a failed lookup does not leave the previous disc for
        // GetMatchedDisc.
        Drop();
        // Must be set before FromCache and Read, which compare with it and store it.
        toc_ = Narrow(tocText);
        TToc toc;
        if (!ParseToc(toc_, toc)) return Throw("The table of contents cannot be read.");
        const std::string id = DiscIdText(DiscId(toc));
        if (Disc* cached = FromCache(id)) {
            // The reference made with the new disc passes to found_, so there is no AddRef.
            found_ = cached;
            *result = CDDB_LOOKUP_ONE;
            return S_OK;
        }
        std::string answer, why;
        if (!AskService(QueryCommand(toc), answer, why)) {
            state_ = 0;
            return Throw(why);
        }
        state_ = CDDB_SERVICE_ONLINE;
        std::vector<TMatch> matches;
        int code = ParseQueryAnswer(answer, matches);
        // 202 is the protocol's "no match"; 210 and 211 announce lists, and an empty list is
        // treated alike.
        if (code == 202 || ((code == 210 || code == 211) && matches.empty())) {
            *result = CDDB_LOOKUP_NONE;
            return S_OK;
        }
        if (code != 200 && code != 210 && code != 211) return Throw("The CD information service refused the query.");
        // A single match is read at once, even when it came as a list, so the caller needs neither
        // ChooseMatch nor GetFullDisc.
        if (matches.size() == 1) {
            Disc* disc = Read(matches[0]);
            if (!disc) return Throw("The CD information service did not send the disc.");
            found_ = disc;
            *result = CDDB_LOOKUP_ONE;
            return S_OK;
        }
        auto* list = new Discs();
        for (const TMatch& m : matches) {
            auto* d = new Disc();
            d->category = m.category;
            d->discId = m.discId;
            // For "Artist / Album" the separator is at 6: the artist is characters 0 to 5 and the
            // album starts at 9. Without a separator both get the whole title.
            size_t slash = m.title.find(" / ");
            d->entry.artist = slash == std::string::npos ? m.title : m.title.substr(0, slash);
            d->entry.album = slash == std::string::npos ? m.title : m.title.substr(slash + 3);
            list->items.push_back(d);
        }
        found_ = list;
        *result = CDDB_LOOKUP_SEVERAL;
        return S_OK;
    }
    // Fails when the last lookup found nothing or none was made. The caller tells a disc from a
    // list by the lookup's result.
    HRESULT STDMETHODCALLTYPE GetMatchedDisc(IDispatch** found) override {
        if (!found) return E_POINTER;
        *found = found_;
        if (!found_) return Throw("No disc was looked up.");
        found_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND owner, int32_t) override {
        owner_ = owner;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Shutdown() override {
        Drop();
        return S_OK;
    }
    // Leaves chosen null and still returns S_OK when nothing is picked, so callers must test the
    // pointer and not only the result.
    HRESULT STDMETHODCALLTYPE ChooseMatch(ICddbDiscs* matches, ICddbDisc** chosen) override {
        if (!chosen || !matches) return E_POINTER;
        *chosen = nullptr;
        auto* list = static_cast<Discs*>(matches);
        int32_t pick = 0;
        std::string answer = ReadOption("Choice", "");
        if (!answer.empty()) {
            // "2" picks the second match. Text that is no number gives 0, which chooses none.
            pick = int32_t(std::strtol(answer.c_str(), nullptr, 10));
        } else {
            // The user goes through the matches one by one and takes the first one that is the disc.
            for (size_t i = 0; i < list->items.size() && pick == 0; ++i) {
                const Disc* d = list->items[i];
                std::wstring text = L"Is this the disc?\n\n" + ServiceText(d->entry.artist) + L" / " +
                                    ServiceText(d->entry.album) + L"\n(" + ServiceText(d->category) + L")";
                int a = MessageBoxW(owner_, text.c_str(), L"CD Information", MB_YESNOCANCEL | MB_ICONQUESTION);
                if (a == IDYES) pick = int32_t(i + 1);
                // No goes on to the next match, Cancel ends the questions with pick still 0, and
                // Yes ends them through the loop's condition.
                if (a == IDCANCEL) break;
            }
        }
        // A configured number beyond the list, such as 5 with three matches, counts as no choice.
        if (pick >= 1 && size_t(pick) <= list->items.size()) return list->GetItem(pick, chosen);
        return S_OK;
    }
    // Uses the match's category and id, but checks the cache against the table of the latest
    // lookup. The returned disc is a new object that belongs to the caller; the match is not
    // changed.
    HRESULT STDMETHODCALLTYPE GetFullDisc(ICddbDisc* match, int32_t, ICddbDisc** disc) override {
        if (!disc || !match) return E_POINTER;
        *disc = nullptr;
        Disc* m = AsDisc(match);
        Disc* full = FromCache(m->discId, m->category);
        // The last field stays empty because Read uses only category and id.
        if (!full) full = Read({m->category, m->discId, std::string()});
        if (!full) return Throw("The CD information service did not send the disc.");
        *disc = full;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDiscState(ICddbDisc* disc, int32_t, int32_t* flags) override {
        if (!disc || !flags) return E_POINTER;
        *flags = AsDisc(disc)->state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateDisc(BSTR tocText, int32_t, int32_t, ICddbDisc** disc) override {
        if (!disc) return E_POINTER;
        TToc toc;
        if (!ParseToc(Narrow(tocText), toc)) return Throw("The table of contents cannot be read.");
        auto* d = new Disc();
        d->state = CDDB_DISC_NEW | CDDB_DISC_SUBMITTABLE;
        // Empty titles give the new disc its track count, so GetTrack answers with an empty title
        // instead of failing.
        d->entry.titles.assign(toc.offsets.size(), std::string());
        *disc = d;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EditDisc(ICddbDisc* disc, int32_t, int32_t* result) override {
        if (!disc) return E_POINTER;
        const Disc* d = AsDisc(disc);
        // Any text in the Editor option skips the window, which would otherwise hold up the call
        // until it is dismissed. The result is 1 either way.
        if (ReadOption("Editor", "").empty()) {
            std::wstring text = L"This disc is not known to the CD information service.\n\nArtist: " +
                                ServiceText(d->entry.artist) + L"\nAlbum: " + ServiceText(d->entry.album) +
                                L"\nTracks: " + std::to_wstring(d->entry.titles.size());
            MessageBoxW(owner_, text.c_str(), L"CD Information", MB_OK | MB_ICONINFORMATION);
        }
        if (result) *result = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AboutBox() override {
        MessageBoxA(owner_, (std::string(kVersion) + "\nLooks up audio CDs in a CD information service.").c_str(),
                    "About CD Information", MB_OK);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OptionsDialog(ICddbOptions*, int32_t* result) override {
        std::string text = "Service: " + ReadOption("Server", "freedb.freedb.org:80") + "\nCache: " + CacheFolder();
        MessageBoxA(owner_, text.c_str(), "CD Information Options", MB_OK);
        if (result) *result = 0;
        return S_OK;
    }
    // Reports how the last query of LookupMediaByToc went: 0 before the first one or after a
    // failed one. Reads through GetFullDisc do not change it.
    HRESULT STDMETHODCALLTYPE GetServiceState(int32_t* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTagger(ICddbTagger** tagger) override {
        if (!tagger) return E_POINTER;
        *tagger = new Tagger();
        return S_OK;
    }

private:
    // May be called repeatedly, since the pointer is cleared after its release.
    void Drop() {
        if (found_) found_->Release();
        found_ = nullptr;
    }
    // A disc kept from an earlier lookup (of any category unless one is named).
    Disc* FromCache(const std::string& id, const std::string& category = std::string()) {
        std::string folder = CacheFolder();
        if (folder.empty()) return nullptr;
        WIN32_FIND_DATAA f;
        // With id "940a1b0c" the pattern is "*-940a1b0c.txt", or "rock-940a1b0c.txt" when the
        // category is given. Only the first file found is considered.
        HANDLE h = FindFirstFileA((folder + (category.empty() ? "*" : category) + "-" + id + ".txt").c_str(), &f);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
        // The search gives the bare name, so the folder is put in front again to open it.
        std::string name = f.cFileName;
        FindClose(h);
        std::string text;
        HANDLE file = CreateFileA((folder + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        char buffer[4096];
        DWORD got;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got && text.size() < (1u << 20)) text.append(buffer, got);
        CloseHandle(file);
        auto* d = new Disc();
        // Different discs can share a disc id, so the table is compared as well. A mismatch counts
        // as not cached and sends the caller to the service.
        if (!ParseDiscEntry(text, d->entry) || !TocMatches(text)) {
            d->Release();
            return nullptr;
        }
        return d;
    }
    // A cached entry stands for this disc only with the same table of contents.
    bool TocMatches(const std::string& text) const {
        size_t at = text.find("# toc ");
        if (at == std::string::npos) return false;
        size_t end = text.find_first_of("\r\n", at);
        // In "# toc 150 20150 40150" followed by a line break at 21, the text starts at 6 and is
        // 21 - 0 - 6 = 15 characters long. It must equal toc_ exactly, blanks included.
        return text.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6) == toc_;
    }
    // Fetches one entry and caches it. Null covers an unreachable service, a refusal and an
    // unreadable entry alike; the caller words the error. Caching is optional: when it cannot be
    // done, the disc is returned all the same.
    Disc* Read(const TMatch& m) {
        std::string answer, why;
        if (!AskService("cddb read " + m.category + " " + m.discId, answer, why)) return nullptr;
        if (answer.compare(0, 3, "210") != 0) return nullptr;
        auto* d = new Disc();
        if (!ParseDiscEntry(answer, d->entry)) {
            d->Release();
            return nullptr;
        }
        std::string folder = CacheFolder();
        // Category and id come from the service and become part of a file name, so characters that
        // Windows forbids there, or an id that is not lowercase hexadecimal, prevent caching.
        // Without toc_ there would be nothing for TocMatches to compare.
        if (!folder.empty() && !toc_.empty() && m.category.find_first_of("\\/:*?\"<>|") == std::string::npos &&
            m.discId.find_first_not_of("0123456789abcdef") == std::string::npos) {
            // The first line is what TocMatches looks for later; both must keep the same prefix.
            std::string text = "# toc " + toc_ + "\r\n" + FormatDiscEntry(d->entry, m.discId);
            HANDLE file = CreateFileA((folder + m.category + "-" + m.discId + ".txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD written;
                WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
                CloseHandle(file);
            }
        }
        return d;
    }

    // Owns one reference, to a Disc after a single hit or to a Discs list after several.
    IDispatch* found_ = nullptr;
    std::string toc_;
    int32_t state_ = 0;
    HWND owner_ = nullptr;
};

}  // namespace

// Converts from the system code page, unlike ServiceBstr, which is for the service's texts. The
// length is passed, so no terminator is counted; an empty string gives n = 0 and skips the second
// call.
std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    if (n) MultiByteToWideChar(CP_ACP, 0, s.c_str(), int(s.size()), &w[0], n);
    return w;
}

// Null gives an empty string, so callers may pass a null BSTR.
std::string Narrow(const wchar_t* s) {
    if (!s) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    // With -1 the count includes the terminator: "abc" needs 4 bytes, and the resize below cuts
    // the result to 3. A failed conversion leaves one zero byte, which becomes an empty string.
    std::string out(size_t(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The caller owns the string and frees it with SysFreeString.
BSTR NewBstr(const std::string& s) { return SysAllocString(Wide(s).c_str()); }

ICddbControl* NewControl() { return new Control(); }

}  // namespace cdinfo
