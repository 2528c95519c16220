// The CD information control: an in-process COM server that finds the titles of an audio CD by its
// table of contents in a CD information service (the CDDB protocol over HTTP), keeps what it found in a
// local cache, and renders a track's ID3 tag. Contract shared by the control and its callers.
//
// Interfaces are dual (IDispatch-based) and called through their vtables; the slot of each call is
// given counted from 0 with the three IUnknown and four IDispatch calls included, and unused slots
// are held by Reserved calls. Every failure is DISP_E_EXCEPTION (or another failure code) with an
// IErrorInfo whose description says what went wrong; callers treat any failure as an exception.
//
// A table of contents is the text the rip window keeps as its disc key: for every track its start
// frame + 150 followed by a blank, then the end of the last track + 150 (frames of 1/75 s).
//
// The control's options live under HKEY_CURRENT_USER\Software\Kestrune CD Information:
//   Server    host:port of the service (default freedb.freedb.org:80)
//   Path      the service's query path (default /~cddb/cddb.cgi)
//   Cache     the folder of the local cache (default: "CD Information" in the user's application data)
//   Choice    answers the match chooser without showing it: the 1-based entry, 0 to choose none
//   Editor    any value: the disc editor is not shown
//   Timeout   milliseconds a request to the service may take (default 10000)
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>

// {F4BAFF02-F907-11D2-8F8F-00C04F4C3B9F}
constexpr CLSID CLSID_CddbControl = {0xF4BAFF02, 0xF907, 0x11D2, {0x8F, 0x8F, 0x00, 0xC0, 0x4F, 0x4C, 0x3B, 0x9F}};
// {F4BAFF01-F907-11D2-8F8F-00C04F4C3B9F}
constexpr IID IID_ICddbControl = {0xF4BAFF01, 0xF907, 0x11D2, {0x8F, 0x8F, 0x00, 0xC0, 0x4F, 0x4C, 0x3B, 0x9F}};
// {471D8C3F-D01A-42D5-8132-39AF8A3C0ECC}
constexpr IID IID_ICddbOptions = {0x471D8C3F, 0xD01A, 0x42D5, {0x81, 0x32, 0x39, 0xAF, 0x8A, 0x3C, 0x0E, 0xCC}};
// {B0528CE3-F67E-11D2-8F8E-00C04F4C3B9F}
constexpr IID IID_ICddbDisc = {0xB0528CE3, 0xF67E, 0x11D2, {0x8F, 0x8E, 0x00, 0xC0, 0x4F, 0x4C, 0x3B, 0x9F}};
// {B0528CDF-F67E-11D2-8F8E-00C04F4C3B9F}
constexpr IID IID_ICddbDiscs = {0xB0528CDF, 0xF67E, 0x11D2, {0x8F, 0x8E, 0x00, 0xC0, 0x4F, 0x4C, 0x3B, 0x9F}};
// The control's inner objects; fixed here, never asked for by the rip window.
constexpr IID IID_ICddbTrack = {0xB0528CE4, 0xF67E, 0x11D2, {0x8F, 0x8E, 0x00, 0xC0, 0x4F, 0x4C, 0x3B, 0x9F}};
constexpr IID IID_ICddbTagger = {0xB0528CE5, 0xF67E, 0x11D2, {0x8F, 0x8E, 0x00, 0xC0, 0x4F, 0x4C, 0x3B, 0x9F}};
constexpr IID IID_ICddbTag = {0xB0528CE6, 0xF67E, 0x11D2, {0x8F, 0x8E, 0x00, 0xC0, 0x4F, 0x4C, 0x3B, 0x9F}};

// Results of LookupMediaByToc.
enum : int32_t { CDDB_LOOKUP_NONE = 1, CDDB_LOOKUP_SEVERAL = 2, CDDB_LOOKUP_ONE = 3 };
// GetServiceState: the service answered the last request.
constexpr int32_t CDDB_SERVICE_ONLINE = 264;
// GetDiscState flags: a disc made here, not known to the service; its information may be edited.
enum : int32_t { CDDB_DISC_NEW = 0x100, CDDB_DISC_SUBMITTABLE = 0x400 };

// Slots the rip window never calls: every implementation answers them the same way.
#define CDINFO_RESERVED(n) \
    virtual HRESULT STDMETHODCALLTYPE Reserved##n() { return E_NOTIMPL; }
// Ten reserved slots in a row: Reserved<d>0 .. Reserved<d>9.
#define CDINFO_RESERVED_DECADE(d) \
    CDINFO_RESERVED(d##0) CDINFO_RESERVED(d##1) CDINFO_RESERVED(d##2) CDINFO_RESERVED(d##3) \
    CDINFO_RESERVED(d##4) CDINFO_RESERVED(d##5) CDINFO_RESERVED(d##6) CDINFO_RESERVED(d##7) \
    CDINFO_RESERVED(d##8) CDINFO_RESERVED(d##9)

// One track of a disc.
struct ICddbTrack : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) = 0;  // 7
};
// The tag of one track.
struct ICddbTag : IDispatch {
    CDINFO_RESERVED(7) CDINFO_RESERVED(8) CDINFO_RESERVED(9) CDINFO_RESERVED_DECADE(1)
    CDINFO_RESERVED_DECADE(2) CDINFO_RESERVED(30) CDINFO_RESERVED(31) CDINFO_RESERVED(32)
    CDINFO_RESERVED(33) CDINFO_RESERVED(34) CDINFO_RESERVED(35) CDINFO_RESERVED(36)
    CDINFO_RESERVED(37) CDINFO_RESERVED(38)
    // 39: writes an ID3v2.3 tag, and nothing else, to the file (made or replaced).
    virtual HRESULT STDMETHODCALLTYPE WriteId3ToFile(BSTR path) = 0;
};
// A disc: a service's entry, a match of a lookup, or a disc made for a table of contents.
struct ICddbDisc : IDispatch {
    CDINFO_RESERVED(7) CDINFO_RESERVED(8)
    virtual HRESULT STDMETHODCALLTYPE GetTitle(BSTR* album) = 0;  // 9
    CDINFO_RESERVED(10)
    virtual HRESULT STDMETHODCALLTYPE GetArtist(BSTR* artist) = 0;  // 11
    CDINFO_RESERVED(12) CDINFO_RESERVED(13) CDINFO_RESERVED(14) CDINFO_RESERVED(15)
    CDINFO_RESERVED(16)
    virtual HRESULT STDMETHODCALLTYPE GetTrackCount(int32_t* count) = 0;  // 17
    CDINFO_RESERVED(18) CDINFO_RESERVED(19)
    // 20: the service's category of a match (empty on a full disc)
    virtual HRESULT STDMETHODCALLTYPE GetCategory(BSTR* category) = 0;
    // 21: the service's disc id of a match (empty on a full disc)
    virtual HRESULT STDMETHODCALLTYPE GetDiscId(BSTR* id) = 0;
    CDINFO_RESERVED(22) CDINFO_RESERVED(23) CDINFO_RESERVED(24) CDINFO_RESERVED(25)
    CDINFO_RESERVED(26) CDINFO_RESERVED(27) CDINFO_RESERVED(28) CDINFO_RESERVED(29)
    CDINFO_RESERVED_DECADE(3) CDINFO_RESERVED_DECADE(4) CDINFO_RESERVED(50) CDINFO_RESERVED(51)
    CDINFO_RESERVED(52) CDINFO_RESERVED(53) CDINFO_RESERVED(54) CDINFO_RESERVED(55)
    CDINFO_RESERVED(56) CDINFO_RESERVED(57) CDINFO_RESERVED(58)
    // 59: track 1..count
    virtual HRESULT STDMETHODCALLTYPE GetTrack(int32_t number, ICddbTrack** track) = 0;
};
// The matches of a lookup.
struct ICddbDiscs : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetCount(int32_t* count) = 0;  // 7
    // 8: entry 1..count
    virtual HRESULT STDMETHODCALLTYPE GetItem(int32_t number, ICddbDisc** disc) = 0;
};
// Renders the tags of a disc's tracks.
struct ICddbTagger : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetTag(ICddbDisc* disc, int32_t track, ICddbTag** tag) = 0;  // 7
};
// The control's options; set on it and applied through the control.
struct ICddbOptions : IDispatch {
    CDINFO_RESERVED(7) CDINFO_RESERVED(8) CDINFO_RESERVED(9) CDINFO_RESERVED_DECADE(1)
    CDINFO_RESERVED(20) CDINFO_RESERVED(21) CDINFO_RESERVED(22) CDINFO_RESERVED(23)
    CDINFO_RESERVED(24) CDINFO_RESERVED(25) CDINFO_RESERVED(26) CDINFO_RESERVED(27)
    // 28: 1: the options dialog shows every page
    virtual HRESULT STDMETHODCALLTYPE SetAllPages(int32_t all) = 0;
    CDINFO_RESERVED(29) CDINFO_RESERVED_DECADE(3) CDINFO_RESERVED(40) CDINFO_RESERVED(41)
    CDINFO_RESERVED(42) CDINFO_RESERVED(43)
    // 44: 1: progress windows during lookups
    virtual HRESULT STDMETHODCALLTYPE SetProgressUI(int32_t show) = 0;
};
// The control.
struct ICddbControl : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetVersion(BSTR* version) = 0;  // 7
    CDINFO_RESERVED(8)
    virtual HRESULT STDMETHODCALLTYPE SetClientInfo(BSTR id, BSTR key, BSTR version, int32_t flags) = 0;  // 9
    CDINFO_RESERVED(10) CDINFO_RESERVED(11)
    virtual HRESULT STDMETHODCALLTYPE GetOptions(ICddbOptions** options) = 0;  // 12
    virtual HRESULT STDMETHODCALLTYPE SetOptions(ICddbOptions* options) = 0;  // 13
    CDINFO_RESERVED(14)
    // 15: result: CDDB_LOOKUP_*
    virtual HRESULT STDMETHODCALLTYPE LookupMediaByToc(BSTR toc, int32_t flags, int32_t* result) = 0;
    // 16: after a lookup: the found disc (ICddbDisc), or the matches (ICddbDiscs)
    virtual HRESULT STDMETHODCALLTYPE GetMatchedDisc(IDispatch** found) = 0;
    CDINFO_RESERVED(17) CDINFO_RESERVED(18)
    virtual HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND owner, int32_t flags) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;  // 20
    CDINFO_RESERVED(21)
    // 22: chosen is null when the user chose none
    virtual HRESULT STDMETHODCALLTYPE ChooseMatch(ICddbDiscs* matches, ICddbDisc** chosen) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullDisc(ICddbDisc* match, int32_t flags, ICddbDisc** disc) = 0;  // 23
    CDINFO_RESERVED(24) CDINFO_RESERVED(25)
    virtual HRESULT STDMETHODCALLTYPE GetDiscState(ICddbDisc* disc, int32_t which, int32_t* flags) = 0;  // 26
    // 27: a disc without information for the table of contents
    virtual HRESULT STDMETHODCALLTYPE CreateDisc(BSTR toc, int32_t a, int32_t b, ICddbDisc** disc) = 0;
    // 28: shows the disc's information for editing
    virtual HRESULT STDMETHODCALLTYPE EditDisc(ICddbDisc* disc, int32_t flags, int32_t* result) = 0;
    CDINFO_RESERVED(29) CDINFO_RESERVED_DECADE(3) CDINFO_RESERVED(40) CDINFO_RESERVED(41)
    CDINFO_RESERVED(42) CDINFO_RESERVED(43) CDINFO_RESERVED(44) CDINFO_RESERVED(45)
    CDINFO_RESERVED(46) CDINFO_RESERVED(47) CDINFO_RESERVED(48)
    virtual HRESULT STDMETHODCALLTYPE AboutBox() = 0;  // 49
    CDINFO_RESERVED(50) CDINFO_RESERVED(51)
    virtual HRESULT STDMETHODCALLTYPE OptionsDialog(ICddbOptions* options, int32_t* result) = 0;  // 52
    virtual HRESULT STDMETHODCALLTYPE GetServiceState(int32_t* state) = 0;  // 53
    CDINFO_RESERVED(54) CDINFO_RESERVED(55) CDINFO_RESERVED(56)
    virtual HRESULT STDMETHODCALLTYPE GetTagger(ICddbTagger** tagger) = 0;  // 57
};
