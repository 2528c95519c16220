// The CD information lookup of the rip window, through the CD information control.
#include <objbase.h>

#include <algorithm>
#include <cstring>

#include "cd/CDRipunit.h"
#include "outside/cdinfo/CdInfo.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/Registry.h"

// A disc object of the control, kept by a drive's disc information.
class TCddbDisc {
public:
    // Takes over a reference the caller already owns and adds none, so the caller must call AddRef
    // first if it goes on using or releasing its own pointer.
    explicit TCddbDisc(ICddbDisc* disc) : disc_(disc) {}
    ~TCddbDisc() {
        if (disc_) disc_->Release();
    }
    // A copy would release the same reference a second time; sharing goes through the shared_ptr
    // in TCDDBinfo.
    TCddbDisc(const TCddbDisc&) = delete;
    TCddbDisc& operator=(const TCddbDisc&) = delete;
    ICddbDisc* get() const { return disc_; }

private:
    ICddbDisc* disc_;
};

namespace {

// Null until CreateCddbControl succeeds in making the control, after a control that is too old,
// and after ReleaseCddbControl. The methods below test it before calling the control.
ICddbControl* cddb = nullptr;
ICddbOptions* cddbOptions = nullptr;

// The build's identity at the CD information service.
const wchar_t kClientId[] = L"5316082";
const wchar_t kClientKey[] = L"A1C5E7062B8F4D93E0A6C2B75F18D4E9";

// ANSI text of a BSTR, which is freed.
std::string Text(BSTR s) {
    std::string out;
    if (s) {
        // The length counts the closing zero: "Abc" gives 4, so four bytes are converted and the
        // string is cut back to 3. A null or empty BSTR gives an empty string.
        int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
            out.assign(size_t(n), '\0');
            WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
            out.resize(size_t(n - 1));
        }
        SysFreeString(s);
    }
    return out;
}

// A failed call of the control, as the exception it stands for.
void Check(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    std::string text;
    IErrorInfo* info = nullptr;
    // GetErrorInfo also clears the thread's error object, so it must be asked right after the
    // failed call. Without a description the fixed text below is used.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description))) text = Text(description);
        info->Release();
    }
    throw vcl::Exception(text.empty() ? "The CD information control failed." : text);
}

// Owns a BSTR made from ANSI text for one call.
struct TWideText {
    BSTR text;
    explicit TWideText(const std::string& s) {
        int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
        // The length includes the closing zero. If the conversion fails it is 0, and the one zero
        // character kept here yields an empty BSTR.
        std::wstring w(size_t(n > 0 ? n : 1), L'\0');
        MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
        text = SysAllocString(w.c_str());
    }
    ~TWideText() { SysFreeString(text); }
};

// Holds one COM reference and releases it at the end of the scope, also when Check throws. out()
// does not release what p held before, so use it on an empty TRef only. To hand the reference on,
// copy p and set it to null.
template <class T>
struct TRef {
    T* p = nullptr;
    ~TRef() {
        if (p) p->Release();
    }
    T** out() { return &p; }
};

void ShowError(int id) { ShowResourceMessage(TStringId(id), MB_ICONERROR); }

}  // namespace

void TCDRipForm::CreateCddbControl() {
    // COM must already be initialised on this thread. If the control cannot be made, cddb stays
    // null and a lookup only marks the disc information as not valid.
    if (FAILED(CoCreateInstance(CLSID_CddbControl, nullptr, CLSCTX_INPROC_SERVER, IID_ICddbControl,
                                reinterpret_cast<void**>(&cddb)))) {
        cddb = nullptr;
        return;
    }
    try {
        TWideText id(""), key(""), two("2");
        SysReAllocString(&id.text, kClientId);
        SysReAllocString(&key.text, kClientKey);
        Check(cddb->SetClientInfo(id.text, key.text, two.text, 0));
        BSTR version = nullptr;
        Check(cddb->GetVersion(&version));
        std::string v = Text(version);
        // The 13th character of the version text is taken as the deciding digit. A '1' there is
        // below 2 and counts as too old, a '2' is accepted, and a shorter text or another
        // character counts as a failed set-up.
        if (v.size() < 13 || v[12] < '0' || v[12] > '9') throw vcl::Exception("The control's version cannot be read.");
        if (v[12] - '0' < 2) {
            cddb->Shutdown();
            cddb->Release();
            cddb = nullptr;
            // Tells this case from a control that could not be made: the lookup then shows message
            // 479 instead of ending silently.
            LowCddbVersion = true;
            return;
        }
        Check(cddb->SetOwnerWindow(Handle(), 2));
        Check(cddb->GetOptions(&cddbOptions));
        Check(cddbOptions->SetProgressUI(0));
        // The changed options are handed back to the control; the object itself is kept until the
        // options dialog fetches a new one or the control is released.
        Check(cddb->SetOptions(cddbOptions));
    } catch (const std::exception&) {
        // cddb stays set after a failed set-up, so ReleaseCddbControl still shuts the control
        // down.
        LookupDiscItem->SetEnabled(false);
        downloadTracksBtn->SetEnabled(false);
    }
}

// The options and the discs kept for the drives came from the control, so they are let go before
// it is shut down. Clearing the pointers leaves a second call nothing to do.
void TCDRipForm::ReleaseCddbControl() {
    if (cddbOptions) cddbOptions->Release();
    cddbOptions = nullptr;
    for (auto& d : DiscInfoList) d->Disc.reset();
    if (cddb) {
        cddb->Shutdown();
        cddb->Release();
    }
    cddb = nullptr;
}

// The tag's ID3 bytes, through a file the tag writes; 0, or 480 (shown).
static int GetId3String(ICddbTag* tag, std::string& text) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "Id3TagFile.tmp";
    text.clear();
    TWideText wide(path);
    HRESULT hr = tag->WriteId3ToFile(wide.text);
    bool read = SUCCEEDED(hr) && ReadFileToString(path, text);
    // The file only carries the bytes from the tag to the string, so it goes whether or not it
    // could be read.
    DeleteFileA(path.c_str());
    if (!read) {
        ShowError(480);
        return 480;
    }
    return 0;
}

// Looks the disc up by DiscKey, settles on one disc object in disc.p, then copies its texts and
// tags to the drive's information and the rows. The possible results are one match, several, or
// none. A call wrapped in Check throws out of this method on failure, while the TRef objects
// release what was fetched so far.
void TCDRipForm::LookupDisc() {
    if (LowCddbVersion) {
        ShowError(479);
        return;
    }
    TCDDBinfo* d = SelectedDiscInfo();
    if (!d) return;
    if (!cddb) {
        d->Valid = false;
        return;
    }
    int32_t result = 0;
    {
        TWideText toc(DiscKey);
        if (FAILED(cddb->LookupMediaByToc(toc.text, 0, &result))) {
            ShowError(217);
            return;
        }
    }
    TRef<ICddbDisc> disc;
    if (result == CDDB_LOOKUP_ONE) {
        TRef<IDispatch> found;
        Check(cddb->GetMatchedDisc(found.out()));
        // QueryInterface gives a reference of its own, so found and disc are each released
        // separately.
        Check(found.p->QueryInterface(IID_ICddbDisc, reinterpret_cast<void**>(disc.out())));
    } else if (result == CDDB_LOOKUP_SEVERAL) {
        TRef<IDispatch> found;
        TRef<ICddbDiscs> matches;
        Check(cddb->GetMatchedDisc(found.out()));
        Check(found.p->QueryInterface(IID_ICddbDiscs, reinterpret_cast<void**>(matches.out())));
        TRef<ICddbDisc> chosen;
        Check(cddb->ChooseMatch(matches.p, chosen.out()));
        // The call can succeed without a disc being chosen. The drive then keeps the information
        // it had.
        if (!chosen.p) {
            ShowError(218);
            return;
        }
        BSTR a = nullptr, b = nullptr;
        Check(chosen.p->GetCategory(&a));
        Check(chosen.p->GetDiscId(&b));
        // A match with both a category and an id is fetched in full. Without them the chosen match
        // itself is used, and its reference moves to disc.
        if (!Text(a).empty() && !Text(b).empty()) {
            if (FAILED(cddb->GetFullDisc(chosen.p, 0, disc.out()))) disc.p = nullptr;
        } else {
            disc.p = chosen.p;
            chosen.p = nullptr;
        }
    } else if (result == CDDB_LOOKUP_NONE) {
        int32_t state = 0;
        Check(cddb->GetServiceState(&state));
        // No match while the service is not online proves nothing about the disc, so the drive's
        // information is left alone.
        if (state != CDDB_SERVICE_ONLINE) return;
        TRef<ICddbDisc> made;
        TWideText toc(DiscKey);
        Check(cddb->CreateDisc(toc.text, 0, 0, made.out()));
        int32_t flags = 0;
        Check(cddb->GetDiscState(made.p, 2, &flags));
        // Both flags must be set before the user is asked to fill in the disc. Otherwise the new
        // disc is released and the lookup ends without one.
        if ((flags & CDDB_DISC_NEW) && (flags & CDDB_DISC_SUBMITTABLE)) {
            int32_t edited = 0;
            Check(cddb->EditDisc(made.p, 0, &edited));
            // The disc made here stays the drive's disc, so that its information can be edited later.
            disc.p = made.p;
            made.p = nullptr;
        }
    }
    // Reached with a match whose full disc could not be fetched. When the service had no match,
    // the boxes keep their text.
    if (result != CDDB_LOOKUP_NONE && !disc.p) {
        ArtistNameEditBox->SetText("Not Available");
        AlbumNameEditBox->SetText("Not Available");
        ExtendedInfoItem->SetEnabled(false);
    }
    if (!disc.p) {
        d->Valid = false;
        return;
    }

    TRef<ICddbTagger> tagger;
    // Tags are optional: without a tagger the titles are still filled in and the tag slots stay as
    // they are.
    if (FAILED(cddb->GetTagger(tagger.out()))) tagger.p = nullptr;
    BSTR artist = nullptr, album = nullptr;
    Check(disc.p->GetArtist(&artist));
    Check(disc.p->GetTitle(&album));
    // A disc the service does not know has no texts yet: the boxes and rows keep what they show.
    const std::string artistText = Text(artist), albumText = Text(album);
    if (!artistText.empty()) d->Artist = artistText;
    if (!albumText.empty()) d->Album = albumText;
    d->Valid = true;
    d->Key = DiscKey;
    // disc releases its own reference when this method ends, so the kept object needs one more.
    // Assigning it lets go of the disc from an earlier lookup.
    disc.p->AddRef();
    d->Disc = std::make_shared<TCddbDisc>(disc.p);
    ArtistNameEditBox->SetText(d->Artist);
    AlbumNameEditBox->SetText(d->Album);
    int32_t count = 0;
    Check(disc.p->GetTrackCount(&count));
    d->TrackCount = count;
    // Slots hold 99 tracks; the service's track n names row n - 1.
    for (int32_t n = 1; n <= count && n <= kMaxTrackRows; ++n) {
        // The service may count more tracks than are listed. With 12 tracks and 10 rows the loop
        // ends at n = 11, while TrackCount stays 12.
        if (TrackListView->Items().Count() < n) break;
        if (tagger.p) {
            TRef<ICddbTag> tag;
            std::string bytes;
            if (SUCCEEDED(tagger.p->GetTag(disc.p, n, tag.out())) && GetId3String(tag.p, bytes) == 0) {
                // The block is zero-filled first, so a short tag is followed by zeros; a tag of
                // 5000 bytes is cut to 4096.
                d->Tags[n].reset(new uint8_t[kTagBlockBytes]());
                std::memcpy(d->Tags[n].get(), bytes.data(), std::min<size_t>(bytes.size(), kTagBlockBytes));
            } else {
                // Clears the slot so that a tag from an earlier lookup does not stay with this
                // track.
                d->Tags[n].reset();
            }
        }
        TRef<ICddbTrack> track;
        Check(disc.p->GetTrack(n, track.out()));
        BSTR title = nullptr;
        Check(track.p->GetTitle(&title));
        // An empty title would name every track's file ".wav" in a rip to burn.
        const std::string titleText = Text(title);
        if (!titleText.empty()) {
            d->Titles[n] = titleText;
            TrackListView->Items()[n - 1]->SetCaption(titleText);
        }
    }
    // The lookup counts as done only when the disc has tracks. With a count of 0 the pending flags
    // stay as they were.
    if (count > 0) {
        ExtendedInfoItem->SetEnabled(true);
        d->LookupPending = false;
        NewDiscPending = false;
        FLookupAllowed = false;
    } else {
        ShowError(219);
    }
}

bool TCDRipForm::LookupPossible() const {
    // Dovrik reports no track starts: its disc key is one number, which no service can look up.
    return UseRippingLibrary;
}

void TCDRipForm::LookupDiscClick() {
    // LookupDisc tests neither condition itself, so its callers have to.
    if (DriveCount > 0 && LookupPossible()) LookupDisc();
}

void TCDRipForm::downloadTracksBtnClick() {
    if (DriveCount > 0 && LookupPossible()) LookupDisc();
}

void TCDRipForm::AutoLookupClick() {
    // The tick changes before the registry is written, so a failed write still leaves the new
    // choice in force for this run.
    AutoLookupItem->SetChecked(!AutoLookupItem->Checked());
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey("\\Software\\Arvane Audio\\Kestrune\\Configuration", true))
            reg.WriteString("Autolookup CDDB", AutoLookupItem->Checked() ? "1" : "0");
    } catch (const std::exception&) {
        // registry failures are ignored
    }
}

void TCDRipForm::ExtendedInfoClick() {
    if (LowCddbVersion) {
        ShowError(479);
        return;
    }
    TCDDBinfo* d = SelectedDiscInfo();
    // Needs a disc kept by an earlier lookup on the selected drive.
    if (!cddb || !d || !d->Disc) return;
    int32_t flags = 0;
    Check(cddb->GetDiscState(d->Disc->get(), 2, &flags));
    if (flags != (CDDB_DISC_NEW | CDDB_DISC_SUBMITTABLE)) return;
    int32_t edited = 0;
    if (FAILED(cddb->EditDisc(d->Disc->get(), 0, &edited))) ShowError(220);
}

void TCDRipForm::CDDBOptionsClick() {
    if (LowCddbVersion) {
        ShowError(479);
        return;
    }
    if (!cddb) return;
    // GetOptions overwrites the pointer, so the old reference is released first. If the call
    // fails, the null left here keeps ReleaseCddbControl from releasing it again.
    if (cddbOptions) cddbOptions->Release();
    cddbOptions = nullptr;
    if (FAILED(cddb->GetOptions(&cddbOptions)) || !cddbOptions) return;
    int32_t result = 0;
    cddbOptions->SetAllPages(1);
    cddb->OptionsDialog(cddbOptions, &result);
    cddb->SetOptions(cddbOptions);
}

void TCDRipForm::AboutCDDBClick() {
    if (cddb) cddb->AboutBox();
}
