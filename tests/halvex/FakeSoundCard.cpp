// The simulated sound card behind the test build of Halvex.dll (see FakeSoundCard.h).
#include "FakeSoundCard.h"
#include "Backend.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Mixer ids double as indexes into the card's list of mixers; the input mixer of wave-in device d
// is kInputMixer + d.
constexpr int kOutputMixer = 0, kInputMixer = 1;
constexpr DWORD kObjectKind = 0xF0000000;  // the MIXER_OBJECTF_* bits of a flag word

// One volume, switch or source list. Volumes and switches hold two values, left and right; a
// source list holds one value an item, with items, itemLines and values running in parallel.
struct Control {
    DWORD id = 0;
    DWORD type = 0;
    DWORD lineId = 0;
    std::vector<DWORD> values;  // one a channel, or one an item
    std::vector<std::string> items;  // list texts of a MUX or MIXER control
    std::vector<DWORD> itemLines;    // the line of each item
};

struct Line {
    DWORD id = 0;
    DWORD component = 0;
    std::string name;
    DWORD source = 0;  // position among the destination's sources
    bool destination = false;
};

// Queries, line numbering and the choice of the recorded source rely on the destination standing
// first, so lines[i] for i > 0 is source i - 1.
struct Mixer {
    std::vector<Line> lines;  // [0] is the destination
    std::vector<Control> controls;
};

// How an input mixer tells which source is recorded: a MUX list, a MIXER list, or no list at all
// and the mute switches of the sources.
enum class Layout { Mux, Mixer, Mute };

// All settings of the simulated hardware. Reset replaces the whole of it but carries the open
// handles and the next handle number over.
struct Card {
    // [0] the output mixer; [1 + d] the input mixer of wave-in device d.
    std::vector<Mixer> mixers = std::vector<Mixer>(2);
    Layout layout = Layout::Mux;
    // Bounds of the volume controls; Signal scales between them, so a minimum other than 0 still
    // means silence.
    DWORD minimum = 0, maximum = 65535;
    std::string outName = "Fake Out", inName = "Fake In";
    std::vector<std::string> inNames = {"Fake In"};  // one a wave-in device
    UINT defaultIn = 0;                                // the wave mapper's device
    // Loudness of the signal in parts of 32768: 16384 halves it, and larger values drive it into
    // clipping.
    int64_t peak = 32768;
    bool square = false;
    // Captured time against real time: 4 delivers four seconds of sound in one.
    int speed = 4;
    bool failRead = false, failWrite = false, failOpen = false, failStart = false;
    std::string lowFolder;
    std::map<UINT_PTR, std::pair<int, HWND>> handles;  // open mixer handles: mixer, window
    UINT_PTR nextHandle = 0x1000;
};

// The one wave input that can be open at a time, with the signal's position and the counters the
// tests read.
struct WaveIn {
    UINT device = 0;
    bool open = false;
    bool started = false;
    WAVEFORMATEX format{};
    // Id of the thread that gets the MM_WIM_* messages.
    DWORD thread = 0;
    // Headers belong to the caller; they stay here from AddBuffer until Fill hands them back,
    // oldest first.
    std::deque<WAVEHDR*> queue;
    uint64_t frame = 0;  // the signal's position: it runs only while captured
    HalvexFakeWaveIn state{};
    // Copy of the captured bytes, for a test to compare with what the library stored.
    std::vector<uint8_t> delivered;
};

// Guards g_card and g_in, which the device thread uses while callers change them.
std::recursive_mutex g_lock;
Card g_card;
WaveIn g_in;
std::thread g_device;
std::atomic<bool> g_deviceRun{false};
// 64 MB. A piece that would pass this is left out of the copy but still counted in bytesDelivered.
constexpr size_t kDeliveredCap = 64u << 20;
const HWAVEIN kWaveInHandle = reinterpret_cast<HWAVEIN>(UINT_PTR(0x7001));

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which a plain char can hold.
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cuts the text to size - 1 characters and ends it with a zero; size must be at least 1.
void CopyName(char* out, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Numbers the control by its place in the mixer: with firstId 200 the third control is 202. The
// returned reference holds only until the next control is added, as the vector may move.
Control& AddControl(Mixer& m, DWORD lineId, DWORD type, DWORD firstId, DWORD value) {
    Control c;
    c.id = firstId + DWORD(m.controls.size());
    c.type = type;
    c.lineId = lineId;
    c.values.assign(2, value);
    m.controls.push_back(c);
    return m.controls.back();
}

// "Name@kind" → line of that component type.
Line ParseLine(const std::string& item) {
    Line l;
    const size_t at = item.find('@');
    l.name = item.substr(0, at);
    // Without an "@" the whole text is the name and the kind is a plain line; so is a kind not
    // listed here.
    const std::string kind = at == std::string::npos ? "line" : item.substr(at + 1);
    l.component = kind == "cd"     ? MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC
                  : kind == "mic"  ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE
                  : kind == "wave" ? MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT
                                   : MIXERLINE_COMPONENTTYPE_SRC_LINE;
    return l;
}

// Drops empty parts, so a trailing or doubled separator does no harm and an empty text gives an
// empty list.
std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Fills an empty mixer: the destination, then the sources, then the controls. Ids come from
// firstId and the sizes so far, so both the mixer's emptiness and this order count.
void Build(Mixer& m, DWORD destinationType, const std::vector<std::string>& sources, DWORD firstId, bool input,
           bool reversed) {
    Card& c = g_card;
    Line d;
    d.destination = true;
    d.component = destinationType;
    d.name = input ? "Recording Control" : "Master Volume";
    // The high bits keep destinations apart from sources: firstId 200 gives 0xFFFF00C8 here and
    // 3200, 3201 and so on for its sources.
    d.id = 0xFFFF0000u | firstId;
    m.lines.push_back(d);
    for (const std::string& s : sources) {
        Line l = ParseLine(s);
        // The destination already takes one place, so the first source gets number 0.
        l.source = DWORD(m.lines.size() - 1);
        l.id = firstId * 16 + l.source;
        m.lines.push_back(l);
    }
    AddControl(m, d.id, MIXERCONTROL_CONTROLTYPE_VOLUME, firstId, c.maximum);
    AddControl(m, d.id, MIXERCONTROL_CONTROLTYPE_MUTE, firstId, 0);
    if (input && c.layout != Layout::Mute) {
        Control& x = AddControl(m, d.id,
                                c.layout == Layout::Mux ? MIXERCONTROL_CONTROLTYPE_MUX : MIXERCONTROL_CONTROLTYPE_MIXER,
                                firstId, 0);
        // Replaces the two channel values with one value an item.
        x.values.clear();
        for (size_t i = 1; i < m.lines.size(); ++i) {
            // Reversed lists the sources backwards: with four of them, item 1 is lines[4]. The
            // first item listed starts as the chosen one, so reversing also changes which source
            // is recorded at first.
            const Line& l = m.lines[reversed ? m.lines.size() - i : i];
            x.items.push_back(l.name);
            x.itemLines.push_back(l.id);
            x.values.push_back(i == 1 ? 1 : 0);
        }
    }
    for (size_t i = 1; i < m.lines.size(); ++i) {
        AddControl(m, m.lines[i].id, MIXERCONTROL_CONTROLTYPE_VOLUME, firstId, c.maximum);
        // Without a MUX or MIXER control the first source is the one not muted.
        AddControl(m, m.lines[i].id, MIXERCONTROL_CONTROLTYPE_MUTE, firstId,
                   input && c.layout == Layout::Mute && i > 1 ? 1 : 0);
    }
}

// Resolves a plain mixer id only. An object given as a handle or a wave device yields null, which
// the callers turn into MMSYSERR_BADDEVICEID.
Mixer* MixerOf(HMIXEROBJ obj, DWORD flags) {
    if ((flags & kObjectKind) != MIXER_OBJECTF_MIXER) return nullptr;
    const UINT_PTR id = reinterpret_cast<UINT_PTR>(obj);
    return id < g_card.mixers.size() ? &g_card.mixers[id] : nullptr;
}

// The pointer is into g_card, so it may be used only while g_lock is held and the mixers are not
// rebuilt.
Control* ControlOf(int mixer, DWORD id) {
    if (mixer < 0 || size_t(mixer) >= g_card.mixers.size()) return nullptr;
    for (Control& c : g_card.mixers[mixer].controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Control ids suffice to find the mixer because each mixer numbers from its own hundred: 100 for
// the output, 200, 300 and so on for the inputs. The -1 for an unknown id is one ControlOf accepts
// and answers with null.
int MixerOfControl(DWORD id) {
    for (int m = 0; size_t(m) < g_card.mixers.size(); ++m)
        if (ControlOf(m, id)) return m;
    return -1;
}

// Tells the windows registered for this mixer of a change. The message is posted, not sent, so no
// window procedure has to run while g_lock is held.
void Notify(int mixer, DWORD id) {
    for (const auto& h : g_card.handles)
        if (h.second.first == mixer && h.second.second)
            PostMessageA(h.second.second, MM_MIXM_CONTROL_CHANGE, WPARAM(h.first), LPARAM(id));
}

// Describes the line itself; the connection and control counts are set to 0 here and filled in by
// FakeMixerGetLineInfo, which knows the mixer.
void FillLine(const Line& l, MIXERLINEA* out) {
    out->dwDestination = 0;
    out->dwSource = l.destination ? 0 : l.source;
    out->dwLineID = l.id;
    out->fdwLine = MIXERLINE_LINEF_ACTIVE | (l.destination ? 0 : MIXERLINE_LINEF_SOURCE);
    out->dwComponentType = l.component;
    out->cChannels = 2;
    out->cConnections = 0;
    out->cControls = 0;
    CopyName(out->szShortName, sizeof out->szShortName, l.name);
    CopyName(out->szName, sizeof out->szName, l.name);
}

MMRESULT WINAPI FakeMixerGetLineInfo(HMIXEROBJ obj, LPMIXERLINEA line, DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Mixer* m = MixerOf(obj, flags);
    if (!m) return MMSYSERR_BADDEVICEID;
    const Line* found = nullptr;
    // A query of another kind finds nothing and ends in MIXERR_INVALLINE.
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
        case MIXER_GETLINEINFOF_DESTINATION:
            if (line->dwDestination == 0) found = &m->lines[0];
            break;
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            // Only the destination is compared; sources are reached by number or by line id.
            if (m->lines[0].component == line->dwComponentType) found = &m->lines[0];
            break;
        case MIXER_GETLINEINFOF_SOURCE:
            // Source numbers start at 0 behind the destination: with four sources, number 3 is
            // lines[4] and number 4 is refused.
            if (line->dwDestination == 0 && line->dwSource + 1 < m->lines.size()) found = &m->lines[line->dwSource + 1];
            break;
        case MIXER_GETLINEINFOF_LINEID:
            for (const Line& l : m->lines)
                if (l.id == line->dwLineID) found = &l;
            break;
    }
    if (!found) return MIXERR_INVALLINE;
    FillLine(*found, line);
    // Connections are the sources that feed a line, so a source line keeps 0.
    if (found->destination) line->cConnections = DWORD(m->lines.size() - 1);
    for (const Control& c : m->controls)
        if (c.lineId == found->id) ++line->cControls;
    return MMSYSERR_NOERROR;
}

void FillControl(const Control& c, MIXERCONTROLA* out) {
    out->dwControlID = c.id;
    out->dwControlType = c.type;
    // A list carries several items whose values hold for all channels together, which is what
    // these two flags say.
    out->fdwControl = c.items.empty() ? 0 : MIXERCONTROL_CONTROLF_MULTIPLE | MIXERCONTROL_CONTROLF_UNIFORM;
    out->cMultipleItems = DWORD(c.items.size());
    const bool volume = c.type == MIXERCONTROL_CONTROLTYPE_VOLUME;
    // Switches and lists run from 0 to 1 whatever the card's volume range is.
    out->Bounds.dwMinimum = volume ? g_card.minimum : 0;
    out->Bounds.dwMaximum = volume ? g_card.maximum : 1;
    CopyName(out->szShortName, sizeof out->szShortName, volume ? "Volume" : "Switch");
    CopyName(out->szName, sizeof out->szName, volume ? "Volume" : "Switch");
}

// Answers with one control, asked for by its id or by line and type. A request for all controls of
// a line matches nothing and gives MIXERR_INVALCONTROL.
MMRESULT WINAPI FakeMixerGetLineControls(HMIXEROBJ obj, LPMIXERLINECONTROLSA query, DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Mixer* m = MixerOf(obj, flags);
    if (!m) return MMSYSERR_BADDEVICEID;
    if (query->cControls < 1 || query->cbmxctrl < sizeof(MIXERCONTROLA)) return MMSYSERR_INVALPARAM;
    for (const Control& c : m->controls) {
        const DWORD kind = flags & MIXER_GETLINECONTROLSF_QUERYMASK;
        if ((kind == MIXER_GETLINECONTROLSF_ONEBYID && c.id == query->dwControlID) ||
            (kind == MIXER_GETLINECONTROLSF_ONEBYTYPE && c.lineId == query->dwLineID &&
             c.type == query->dwControlType)) {
            FillControl(c, query->pamxctrl);
            // A caller that asked by control id learns the line from this.
            query->dwLineID = c.lineId;
            return MMSYSERR_NOERROR;
        }
    }
    return MIXERR_INVALCONTROL;
}

MMRESULT WINAPI FakeMixerGetControlDetails(HMIXEROBJ obj, LPMIXERCONTROLDETAILS d, DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Mixer* m = MixerOf(obj, flags);
    if (!m) return MMSYSERR_BADDEVICEID;
    // The mixer's index is its distance from the start of the list.
    Control* c = ControlOf(int(m - g_card.mixers.data()), d->dwControlID);
    if (!c) return MIXERR_INVALCONTROL;
    // Tested after the lookup, so an unknown control is still reported as such during simulated
    // read failures.
    if (g_card.failRead) return MMSYSERR_ERROR;
    if (d->cChannels < 1) return MMSYSERR_INVALPARAM;
    const DWORD query = flags & MIXER_GETCONTROLDETAILSF_QUERYMASK;
    if (!c->items.empty()) {
        // The caller's array must have one entry for each item, or the loop would run past its end
        // or leave entries unfilled.
        if (d->cMultipleItems != c->items.size()) return MMSYSERR_INVALPARAM;
        for (size_t i = 0; i < c->items.size(); ++i) {
            if (query == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
                if (d->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTA)) return MMSYSERR_INVALPARAM;
                auto* t = static_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(d->paDetails) + i;
                // Gives the line id, by which a caller can match an item to its source line even
                // when the list is reversed.
                t->dwParam1 = c->itemLines[i];
                t->dwParam2 = 0;
                CopyName(t->szName, sizeof t->szName, c->items[i]);
            } else {
                static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(d->paDetails)[i].fValue = LONG(c->values[i]);
            }
        }
        return MMSYSERR_NOERROR;
    }
    // A volume or switch has values only, no list texts, and must be asked with an item count of
    // 0.
    if (query != MIXER_GETCONTROLDETAILSF_VALUE || d->cMultipleItems != 0) return MMSYSERR_INVALPARAM;
    // Two values are stored; a third or later channel repeats the second. Switches pass through
    // the same structure, as both value types are 32 bits wide.
    for (DWORD ch = 0; ch < d->cChannels; ++ch)
        static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails)[ch].dwValue = c->values[std::min<DWORD>(ch, 1)];
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeMixerSetControlDetails(HMIXEROBJ obj, LPMIXERCONTROLDETAILS d, DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Mixer* m = MixerOf(obj, flags);
    if (!m) return MMSYSERR_BADDEVICEID;
    const int mixer = int(m - g_card.mixers.data());
    Control* c = ControlOf(mixer, d->dwControlID);
    if (!c) return MIXERR_INVALCONTROL;
    if (g_card.failWrite) return MMSYSERR_ERROR;
    if (d->cChannels < 1 || (flags & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALPARAM;
    if (!c->items.empty()) {
        if (d->cMultipleItems != c->items.size()) return MMSYSERR_INVALPARAM;
        // Any non-zero value counts as chosen and is stored as 1. Several items may end up chosen,
        // even on a MUX; RecordGain then goes by the first.
        for (size_t i = 0; i < c->items.size(); ++i)
            c->values[i] = static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(d->paDetails)[i].fValue ? 1 : 0;
    } else {
        const auto* v = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails);
        // One channel given sets them all.
        c->values[0] = v[0].dwValue;
        c->values[1] = d->cChannels > 1 ? v[1].dwValue : v[0].dwValue;
    }
    // Sent for every successful write, including one that leaves the value as it was, and also to
    // the window of the program that wrote it.
    Notify(mixer, c->id);
    return MMSYSERR_NOERROR;
}

UINT WINAPI FakeMixerGetNumDevs() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return UINT(g_card.mixers.size());
}

// Maps a wave device to its mixer: wave-out 0 to mixer 0, wave-in 2 to mixer 3.
MMRESULT WINAPI FakeMixerGetID(HMIXEROBJ obj, UINT* id, DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const UINT_PTR device = reinterpret_cast<UINT_PTR>(obj);
    switch (flags & kObjectKind) {
        case MIXER_OBJECTF_WAVEOUT:
            if (device != 0) return MMSYSERR_BADDEVICEID;
            *id = kOutputMixer;
            return MMSYSERR_NOERROR;
        case MIXER_OBJECTF_WAVEIN:
            if (device >= g_card.inNames.size()) return MMSYSERR_BADDEVICEID;
            *id = kInputMixer + UINT(device);
            return MMSYSERR_NOERROR;
    }
    return MMSYSERR_INVALFLAG;
}

MMRESULT WINAPI FakeMixerOpen(LPHMIXER handle, UINT mixer, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (mixer >= g_card.mixers.size()) return MMSYSERR_BADDEVICEID;
    const UINT_PTR h = g_card.nextHandle++;
    // Only a window callback is kept; a handle opened any other way stays valid but gets no
    // notices.
    g_card.handles[h] = {int(mixer), (flags & CALLBACK_TYPEMASK) == CALLBACK_WINDOW ? HWND(callback) : nullptr};
    *handle = reinterpret_cast<HMIXER>(h);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeMixerClose(HMIXER handle) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // The map's erase returns the number removed, so closing a handle twice reports
    // MMSYSERR_INVALHANDLE.
    return g_card.handles.erase(reinterpret_cast<UINT_PTR>(handle)) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

UINT WINAPI FakeWaveOutGetNumDevs() { return 1; }
UINT WINAPI FakeWaveInGetNumDevs() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return UINT(g_card.inNames.size());
}

MMRESULT WINAPI FakeWaveOutGetDevCaps(UINT_PTR device, LPWAVEOUTCAPSA caps, UINT size) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (device != 0) return MMSYSERR_BADDEVICEID;
    *caps = WAVEOUTCAPSA{};
    CopyName(caps->szPname, sizeof caps->szPname, g_card.outName);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWaveInGetDevCaps(UINT_PTR device, LPWAVEINCAPSA caps, UINT size) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (device >= g_card.inNames.size()) return MMSYSERR_BADDEVICEID;
    *caps = WAVEINCAPSA{};
    CopyName(caps->szPname, sizeof caps->szPname, g_card.inNames[device]);
    return MMSYSERR_NOERROR;
}

// The volume of the line being recorded: the source chosen on the recorded device's input mixer, per
// channel.
void RecordGain(DWORD volume[2]) {
    // Stays 0, and so records silence, when no source is chosen.
    volume[0] = volume[1] = 0;
    Mixer& m = g_card.mixers[kInputMixer + g_in.device];
    DWORD lineId = 0;
    bool found = false;
    for (const Control& c : m.controls) {
        // With a MUX or MIXER list the first chosen item decides, and its line id leads to the
        // volume below.
        if (!c.items.empty()) {
            for (size_t i = 0; i < c.items.size() && !found; ++i)
                if (c.values[i]) lineId = c.itemLines[i], found = true;
        }
    }
    // Without a list the first source that is not muted counts. The destination's own mute is left
    // out, because it normally stands at 0 and would be taken for a source.
    if (g_card.layout == Layout::Mute)
        for (const Control& c : m.controls)
            if (!found && c.type == MIXERCONTROL_CONTROLTYPE_MUTE && c.lineId != m.lines[0].id && c.values[0] == 0)
                lineId = c.lineId, found = true;
    if (!found) return;
    for (const Control& c : m.controls)
        if (c.lineId == lineId && c.type == MIXERCONTROL_CONTROLTYPE_VOLUME) volume[0] = c.values[0], volume[1] = c.values[1];
}

// Computes one sample from its position, so the same frame, channel and volume always give the
// same value under the same card. With peak 16384 and full volume a square sample of 32767 becomes
// 16383.
int32_t Signal(uint64_t frame, int ch, DWORD volume) {
    const Card& c = g_card;
    // The square wave changes sign every 50 frames, 441 Hz at 44100 frames a second, and starts
    // low. The other signal takes the low 16 bits of a product, so neighbouring frames and the two
    // channels differ: channel 0 begins with 1 and then 7920.
    const int64_t base = c.square ? ((frame / 50) & 1 ? 32767 : -32767)
                                  : int64_t(int16_t(uint16_t(frame * 7919 + uint64_t(ch) * 12345 + 1)));
    const int64_t range = int64_t(c.maximum) - int64_t(c.minimum);
    // A range of 0 or less gives silence and avoids a division by zero.
    const int64_t level = range > 0 ? int64_t(volume) - int64_t(c.minimum) : 0;
    int64_t v = range > 0 ? base * c.peak / 32768 * level / range : 0;
    // A peak above 32768 can leave the 16-bit range, so the result is clipped.
    return int32_t(std::max<int64_t>(-32768, std::min<int64_t>(32767, v)));
}

// Fills up to frames frames of the head buffer; returns it when full (or when flushing).
void Fill(uint32_t frames, bool flush) {
    WaveIn& w = g_in;
    // With no buffer queued the signal's position stands still: a caller that is slow to queue
    // buffers loses no samples, the sound just resumes where it stopped.
    if (w.queue.empty()) return;
    WAVEHDR* h = w.queue.front();
    const uint32_t align = w.format.nBlockAlign;
    // Whole frames that still fit in the buffer.
    const uint32_t room = (h->dwBufferLength - h->dwBytesRecorded) / align;
    const uint32_t n = std::min(room, frames);
    DWORD volume[2];
    // Read once a call, so a volume change takes effect from the next tick.
    RecordGain(volume);
    auto* out = reinterpret_cast<uint8_t*>(h->lpData) + h->dwBytesRecorded;
    for (uint32_t f = 0; f < n; ++f, ++w.frame)
        for (int ch = 0; ch < w.format.nChannels; ++ch) {
            const int32_t v = Signal(w.frame, ch, volume[ch & 1]);
            // 8-bit samples are unsigned around 128: 0 becomes 128, -32768 becomes 0 and 32767
            // becomes 255. 16-bit samples are written low byte first.
            if (w.format.wBitsPerSample == 8) {
                *out++ = uint8_t((v >> 8) + 128);
            } else {
                *out++ = uint8_t(v & 0xFF);
                *out++ = uint8_t((v >> 8) & 0xFF);
            }
        }
    // Must be taken before dwBytesRecorded grows below, or it would point behind the new data.
    uint8_t* begin = reinterpret_cast<uint8_t*>(h->lpData) + h->dwBytesRecorded;
    if (w.delivered.size() + (out - begin) <= kDeliveredCap) w.delivered.insert(w.delivered.end(), begin, out);
    h->dwBytesRecorded += DWORD(out - begin);
    w.state.bytesDelivered += uint64_t(out - begin);
    // Full means that not one more frame fits, so a buffer whose length is not a multiple of the
    // frame size is returned with a few bytes unused.
    if (flush || h->dwBytesRecorded + align > h->dwBufferLength) {
        w.queue.pop_front();
        --w.state.queued;
        // The flags are final before the message goes out, so the receiving thread finds the
        // header done and may unprepare or queue it again.
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        PostThreadMessageA(w.thread, MM_WIM_DATA, WPARAM(kWaveInHandle), LPARAM(h));
    }
}

void DeviceLoop() {
    constexpr DWORD kTickMs = 5;
    while (g_deviceRun.load()) {
        {
            std::lock_guard<std::recursive_mutex> hold(g_lock);
            // At 44100 frames a second and speed 4 a tick asks for 44100 * 5 * 4 / 1000 = 882
            // frames. Fill serves one buffer a call, so smaller buffers come back at most one a
            // tick. The 64-bit product keeps high rates and speeds from overflowing.
            if (g_in.started) Fill(uint32_t(uint64_t(g_in.format.nSamplesPerSec) * kTickMs * g_card.speed / 1000), false);
        }
        // Sleeps outside the braces, with the lock released, so callers can get in between ticks.
        Sleep(kTickMs);
    }
}

// PCM of 8 or 16 bits, mono or stereo, 4000 to 192000 frames a second, with a block size that
// fits: 16-bit stereo needs 2 * 16 / 8 = 4.
bool Accepts(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
           (f->nChannels == 1 || f->nChannels == 2) && f->nSamplesPerSec >= 4000 && f->nSamplesPerSec <= 192000 &&
           f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

MMRESULT WINAPI FakeWaveInOpen(LPHWAVEIN handle, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR,
                               DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // Resolved before the range check, so the mapper passes through the same tests as a named
    // device.
    if (device == WAVE_MAPPER) device = g_card.defaultIn;
    if (device >= g_card.inNames.size()) return MMSYSERR_BADDEVICEID;
    if (!Accepts(format)) return WAVERR_BADFORMAT;
    // A format query ends here and changes nothing; it also succeeds while the input is open.
    if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (g_card.failOpen || g_in.open) return MMSYSERR_ALLOCATED;
    if ((flags & CALLBACK_TYPEMASK) != CALLBACK_THREAD) return MMSYSERR_INVALFLAG;
    // The device picks the input mixer whose source and volume shape the signal. The signal's
    // position is not set back, so a second recording continues where the first ended until Reset.
    g_in.device = device;
    g_in.open = true;
    g_in.started = false;
    g_in.format = *format;
    // With CALLBACK_THREAD the callback value is a thread id.
    g_in.thread = DWORD(callback);
    ++g_in.state.opens;
    *handle = kWaveInHandle;
    PostThreadMessageA(g_in.thread, MM_WIM_OPEN, WPARAM(kWaveInHandle), 0);
    return MMSYSERR_NOERROR;
}

// Checks the handle and counts a call on a wrong or closed one as misuse, which a test can read
// through HalvexFakeState.
bool Valid(HWAVEIN handle) {
    if (handle == kWaveInHandle && g_in.open) return true;
    ++g_in.state.misuse;
    return false;
}

MMRESULT WINAPI FakeWaveInPrepareHeader(HWAVEIN handle, LPWAVEHDR h, UINT) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWaveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR h, UINT) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
    // A queued buffer still belongs to the device, so giving it up early is refused and counted as
    // misuse.
    if (h->dwFlags & WHDR_INQUEUE) {
        ++g_in.state.misuse;
        return WAVERR_STILLPLAYING;
    }
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWaveInAddBuffer(HWAVEIN handle, LPWAVEHDR h, UINT) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
    // Requires a prepared header that is not queued yet; a second entry for the same header would
    // have it returned twice.
    if (!(h->dwFlags & WHDR_PREPARED) || (h->dwFlags & WHDR_INQUEUE)) {
        ++g_in.state.misuse;
        return WAVERR_UNPREPARED;
    }
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Fill writes behind this count, so a reused buffer must start again at 0.
    h->dwBytesRecorded = 0;
    g_in.queue.push_back(h);
    ++g_in.state.queued;
    g_in.state.bufferBytes = h->dwBufferLength;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWaveInStart(HWAVEIN handle) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
    if (g_card.failStart) return MMSYSERR_ERROR;
    g_in.started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWaveInReset(HWAVEIN handle) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
    // Stops the capture, then hands back each queued buffer, full or not, with the bytes it has.
    // Fill with 0 frames adds no sound and removes one buffer a call, which ends the loop.
    g_in.started = false;
    while (!g_in.queue.empty()) Fill(0, true);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWaveInClose(HWAVEIN handle) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
    // Reset has to come before closing while buffers are queued; this keeps the queue empty for
    // the next open.
    if (!g_in.queue.empty()) {
        ++g_in.state.misuse;
        return WAVERR_STILLPLAYING;
    }
    g_in.open = g_in.started = false;
    ++g_in.state.closes;
    PostThreadMessageA(g_in.thread, MM_WIM_CLOSE, WPARAM(kWaveInHandle), 0);
    return MMSYSERR_NOERROR;
}

BOOL WINAPI FakeGetDiskFreeSpaceEx(LPCSTR folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                   PULARGE_INTEGER free) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const std::string low = Lower(g_card.lowFolder);
    // Compares the start of the path without regard to case, so folders below the low one are low
    // as well. An empty setting makes no folder low.
    const bool isLow = !low.empty() && Lower(folder ? folder : "").compare(0, low.size(), low) == 0;
    // 50 MB on the low disk, 1 TB elsewhere.
    const uint64_t bytes = isLow ? 50ull << 20 : 1ull << 40;
    if (available) available->QuadPart = bytes;
    if (free) free->QuadPart = bytes;
    if (total) total->QuadPart = 2ull << 40;
    return TRUE;
}

// Builds the card from "key=value" pairs parted by semicolons, such as
// "input=mixer;max=100;speed=2"; keys left out keep their defaults. An unknown key or a bad number
// throws with the card half built, so the callers catch this and reset to the empty description.
void Reset(const std::string& description) {
    // Handles the library holds stay open across a new description.
    auto handles = std::move(g_card.handles);
    const UINT_PTR next = g_card.nextHandle;
    g_card = Card{};
    g_card.handles = std::move(handles);
    g_card.nextHandle = next;
    std::vector<std::string> inputs = {"Microphone@mic", "CD Audio@cd", "Line In", "Stereo Mix"};
    std::vector<std::string> outputs = {"Wave@wave"};
    std::vector<std::string> devices;
    bool reversed = false;
    for (const std::string& pair : Split(description, ';')) {
        const size_t eq = pair.find('=');
        // A pair without "=" is a key with an empty value.
        const std::string key = pair.substr(0, eq), value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        if (key == "input") g_card.layout = value == "mixer" ? Layout::Mixer : value == "mute" ? Layout::Mute : Layout::Mux;
        else if (key == "sources") inputs = Split(value, ',');
        else if (key == "outputs") outputs = Split(value, ',');
        else if (key == "reversed") reversed = value == "1";
        else if (key == "min") g_card.minimum = DWORD(std::stoul(value));
        else if (key == "max") g_card.maximum = DWORD(std::stoul(value));
        else if (key == "outname") g_card.outName = value;
        else if (key == "inname") g_card.inName = value;
        else if (key == "peak") g_card.peak = std::stoll(value);
        else if (key == "square") g_card.square = value == "1";
        else if (key == "speed") g_card.speed = std::max(1, std::stoi(value));
        else if (key == "devices") devices = Split(value, ',');
        else if (key == "default") g_card.defaultIn = UINT(std::stoul(value));
        else throw std::invalid_argument(key);
    }
    // Built after the loop, because the layout and the volume range must be known whatever the
    // order of the pairs.
    Build(g_card.mixers[kOutputMixer], MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, outputs, 100, false, false);
    if (devices.empty()) {
        g_card.inNames = {g_card.inName};
        Build(g_card.mixers[kInputMixer], MIXERLINE_COMPONENTTYPE_DST_WAVEIN, inputs, 200, true, reversed);
    } else {
        g_card.inNames.clear();
        // One output mixer and one input mixer for each device. "devices=Mic@mic,Line" makes mixer
        // 1 for "Mic" and mixer 2 for "Line", each with that single source and ids from 200 and
        // 300.
        g_card.mixers.resize(1 + devices.size());
        for (size_t d = 0; d < devices.size(); ++d) {
            g_card.inNames.push_back(ParseLine(devices[d]).name);
            Build(g_card.mixers[kInputMixer + d], MIXERLINE_COMPONENTTYPE_DST_WAVEIN, {devices[d]}, DWORD(200 + 100 * d),
                  true, false);
        }
    }
    // Possible only now that the devices are counted: default=1 needs at least two.
    if (g_card.defaultIn >= g_card.inNames.size()) throw std::invalid_argument("default");
    // The counts of opens, closes and queued buffers go on, since an open input and its queue
    // survive the reset; the remaining counters start again at 0.
    HalvexFakeWaveIn kept{};
    kept.opens = g_in.state.opens;
    kept.closes = g_in.state.closes;
    kept.queued = g_in.state.queued;
    g_in.state = kept;
    g_in.frame = 0;
    g_in.delivered.clear();
}

// Starts the device thread and sets up the first card; its one instance lives in Sys().
struct DeviceThread {
    DeviceThread() {
        g_deviceRun = true;
        g_device = std::thread(DeviceLoop);
        // A program that loads this library (not a test that sets it up) gets its card from the environment.
        char description[512] = {};
        const DWORD n = GetEnvironmentVariableA("KESTRUNE_HALVEX_FAKE", description, sizeof description);
        try {
            // An absent, empty or too long variable gives the default card.
            Reset(n > 0 && n < sizeof description ? description : "");
        } catch (const std::exception&) {
            Reset("");
        }
    }
    ~DeviceThread() {
        g_deviceRun = false;
        // Detached because a std::thread destroyed while joinable ends the program, and waiting
        // for a thread during a library's unload can block under the loader lock.
        if (g_device.joinable()) g_device.detach();
    }
};

}  // namespace

namespace halvex {

// The first call starts the simulation; later calls return the same table. Its entries go by
// position, so their order must follow the fields of Backend.
const Backend& Sys() {
    static DeviceThread device;
    static const Backend fake = {
        FakeMixerGetNumDevs,      FakeMixerGetID,          FakeMixerGetLineInfo,     FakeMixerGetLineControls,
        FakeMixerGetControlDetails, FakeMixerSetControlDetails, FakeMixerOpen,        FakeMixerClose,
        FakeWaveOutGetNumDevs,    FakeWaveOutGetDevCaps,   FakeWaveInGetNumDevs,     FakeWaveInGetDevCaps,
        FakeWaveInOpen,           FakeWaveInPrepareHeader, FakeWaveInUnprepareHeader, FakeWaveInAddBuffer,
        FakeWaveInStart,          FakeWaveInReset,         FakeWaveInClose,          FakeGetDiskFreeSpaceEx,
    };
    return fake;
}

}  // namespace halvex

extern "C" {

__declspec(dllexport) int32_t HalvexFakeSetup(const char* description) {
    // Called before the reset so that the setup from the environment, done on first use, cannot
    // overwrite the description given here.
    halvex::Sys();
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    try {
        Reset(description ? description : "");
        return 0;
    } catch (const std::exception&) {
        // After a bad description the card is the default one, not a half-built one.
        Reset("");
        return -1;
    }
}

// Finds a control's id by names; an empty line name means the destination. On the default card,
// mixer 1, "CD Audio" and "volume" give 205, after the destination's three controls and the
// microphone's two.
__declspec(dllexport) int32_t HalvexFakeControl(int32_t mixer, const char* line, const char* kind) {
    halvex::Sys();
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (mixer < 0 || size_t(mixer) >= g_card.mixers.size() || !line || !kind) return -1;
    const Mixer& m = g_card.mixers[mixer];
    const std::string k = kind;
    // An unknown kind becomes 0, which no control here has as its type, so the search ends with
    // -1.
    const DWORD type = k == "volume"  ? MIXERCONTROL_CONTROLTYPE_VOLUME
                       : k == "mute"  ? MIXERCONTROL_CONTROLTYPE_MUTE
                       : k == "mux"   ? MIXERCONTROL_CONTROLTYPE_MUX
                       : k == "mixer" ? MIXERCONTROL_CONTROLTYPE_MIXER
                                      : 0;
    for (const Line& l : m.lines) {
        if (!(*line ? l.name == line : l.destination)) continue;
        for (const Control& c : m.controls)
            if (c.lineId == l.id && c.type == type) return int32_t(c.id);
    }
    return -1;
}

// The item is a channel for a volume or switch and a list position for a source list; an unknown
// control or item gives 0xFFFFFFFF.
__declspec(dllexport) uint32_t HalvexFakeValue(int32_t control, int32_t item) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const Control* c = ControlOf(MixerOfControl(DWORD(control)), DWORD(control));
    return c && item >= 0 && size_t(item) < c->values.size() ? c->values[item] : 0xFFFFFFFFu;
}

// Acts like a change made by another program: it sets both channels, or every item of a list,
// ignores the simulated write failure and notifies the open handles.
__declspec(dllexport) void HalvexFakeSetValue(int32_t control, uint32_t value) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const int mixer = MixerOfControl(DWORD(control));
    Control* c = ControlOf(mixer, DWORD(control));
    if (!c) return;
    std::fill(c->values.begin(), c->values.end(), value);
    Notify(mixer, c->id);
}

// Replaces the whole set of simulated failures: "read,open" turns those two on and the other two
// off, and null or an empty text clears all four.
__declspec(dllexport) void HalvexFakeFail(const char* calls) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const std::string list = calls ? calls : "";
    auto has = [&](const char* name) {
        for (const std::string& p : Split(list, ','))
            if (p == name) return true;
        return false;
    };
    g_card.failRead = has("read");
    g_card.failWrite = has("write");
    g_card.failOpen = has("open");
    g_card.failStart = has("start");
}

__declspec(dllexport) void HalvexFakeLowDisk(const char* folder) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_card.lowFolder = folder ? folder : "";
}

__declspec(dllexport) void HalvexFakeState(HalvexFakeWaveIn* state) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    *state = g_in.state;
}

// Returns the full size whatever the capacity, so a caller can ask with a null buffer first and
// then fetch that many bytes.
__declspec(dllexport) uint32_t HalvexFakeDelivered(uint8_t* out, uint32_t capacity) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const size_t n = std::min<size_t>(capacity, g_in.delivered.size());
    if (out) memcpy(out, g_in.delivered.data(), n);
    return uint32_t(g_in.delivered.size());
}

}  // extern "C"
