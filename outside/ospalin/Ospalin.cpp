// Ospalin.dll: the mixer helper. It chooses an output and an input device, lists and selects the
// record source (through the input mixer's MUX or MIXER control, or by muting the other source
// lines), reads and writes the wave-out and record volumes, and watches the mixers from a thread of
// its own that posts a message to the program's window for every real change.
#include "Ospalin.h"

#include "Backend.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using halvex::Sys;

namespace {

// How the record source is chosen, decided once by ReadInputLayout and then followed by
// SelectedSource and SelectInputSource. Mux and Mixer read and write one list control with a value
// per item, Mute works through each source line's own mute control, and Single has one source and
// no choice to make.
enum class Layout { Mux, Mixer, Mute, Single };

// A volume control as the mixer describes it. The bounds are in the control's own units, and the
// other fields mean nothing while known is false.
struct Volume {
    DWORD id = 0;
    DWORD channels = 0;
    DWORD maximum = 0;
    DWORD minimum = 0;
    bool known = false;
};

// One record source as the program sees it. For a list control its place in Input::sources is also
// the item's index in that list, so the order must be kept.
struct Source {
    std::string name;
    DWORD lineId = 0;
    // Filled in only for the Mute layout's sources; list items keep hasMute false, because their
    // list control does the choosing.
    DWORD muteId = 0;
    bool hasMute = false;
    Volume volume;
};

struct Output {
    bool selected = false;
    UINT mixer = 0;
    Volume volume;
    HMIXER notices = nullptr;
};

// The selected input device. ReadInputLayout rebuilds it as a whole, so pointers and references
// into sources hold only until then and only under g_lock.
struct Input {
    bool selected = false;
    UINT mixer = 0;
    Layout layout = Layout::Single;
    DWORD listId = 0;  // the MUX or MIXER control
    DWORD listItems = 0;
    std::vector<Source> sources;
    Volume destinationVolume;
    HMIXER notices = nullptr;
};

// What the watcher last reported, so that it posts only real changes.
struct Seen {
    uint32_t output[2] = {0, 0};
    uint32_t input[2] = {0, 0};
    // -1 stands for no source found, as in SelectedSource.
    int32_t source = -1;
    // False until the first Look, so that the zeros above are not taken for earlier readings and
    // reported as a change.
    bool valid = false;
};

// Guards all the state below, which the program's threads and the watcher share. It must be
// recursive: SelectOutputDevice and SelectInputDevice hold it while they call Look, which takes it
// again.
std::recursive_mutex g_lock;
Output g_out;
Input g_in;
Seen g_seen;
HWND g_target = nullptr;   // the program's window
HWND g_watcher = nullptr;  // the thread's window that the mixers notify
HANDLE g_thread = nullptr;

// The mixer functions take an identifier or a handle in the same parameter. These are identifiers,
// so the calls that use this pass MIXER_OBJECTF_MIXER along with it.
HMIXEROBJ Obj(UINT mixer) { return reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(mixer)); }

bool LineOfType(UINT mixer, DWORD component, MIXERLINEA* line);

// The mixer of a wave device that has the wanted destination; when the system names none that has
// it, the first mixer that does.
bool MixerOfDevice(int32_t device, DWORD objectKind, DWORD destination, UINT* mixer) {
    MIXERLINEA line;
    UINT id = UINT(-1);
    // objectKind tells the system whether the number is a wave-in or a wave-out device. The
    // identifier is used only if that mixer also has the wanted destination, since the callers go
    // on to read that line.
    if (Sys().mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(UINT(device))), &id, objectKind) ==
            MMSYSERR_NOERROR &&
        id != UINT(-1) && LineOfType(id, destination, &line)) {
        *mixer = id;
        return true;
    }
    const UINT count = Sys().mixerGetNumDevs();
    for (UINT m = 0; m < count; ++m)
        if (LineOfType(m, destination, &line)) {
            *mixer = m;
            return true;
        }
    return false;
}

bool LineOfType(UINT mixer, DWORD component, MIXERLINEA* line) {
    // The structure is input as well as output: the size and the component type must be set before
    // the call, and the rest starts from zero.
    std::memset(line, 0, sizeof *line);
    line->cbStruct = sizeof *line;
    line->dwComponentType = component;
    return Sys().mixerGetLineInfoA(Obj(mixer), line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) ==
           MMSYSERR_NOERROR;
}

// Fetches one source line by its position under a destination; indexes run from 0 to the
// destination's cConnections - 1.
bool SourceLine(UINT mixer, const MIXERLINEA& destination, DWORD index, MIXERLINEA* line) {
    std::memset(line, 0, sizeof *line);
    line->cbStruct = sizeof *line;
    line->dwDestination = destination.dwDestination;
    line->dwSource = index;
    return Sys().mixerGetLineInfoA(Obj(mixer), line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_SOURCE) ==
           MMSYSERR_NOERROR;
}

// Asks a line for its control of one type. False is an ordinary answer here, as many lines lack a
// volume, mute or list control, and callers use it to try the next possibility.
bool ControlOf(UINT mixer, DWORD lineId, DWORD type, MIXERCONTROLA* control) {
    std::memset(control, 0, sizeof *control);
    control->cbStruct = sizeof *control;
    MIXERLINECONTROLSA q{};
    q.cbStruct = sizeof q;
    q.dwLineID = lineId;
    q.dwControlType = type;
    // The query can return an array of controls; control points at room for exactly one, so the
    // count and the element size must say so.
    q.cControls = 1;
    q.cbmxctrl = sizeof *control;
    q.pamxctrl = control;
    return Sys().mixerGetLineControlsA(Obj(mixer), &q, MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}

Volume VolumeOf(UINT mixer, const MIXERLINEA& line) {
    Volume v;
    MIXERCONTROLA c;
    // A line without a volume control gives the default Volume, whose known is false.
    if (!ControlOf(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &c)) return v;
    v.id = c.dwControlID;
    // A uniform control holds one value for all channels, so it counts as one channel even on a
    // stereo line. Otherwise the line's channel count applies, with a line that reports zero
    // counted as one.
    v.channels = (c.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : std::max<DWORD>(line.cChannels, 1);
    v.minimum = c.Bounds.dwMinimum;
    v.maximum = c.Bounds.dwMaximum;
    v.known = true;
    return v;
}

// Fills the request shared by value reads, value writes and list texts. values is only pointed to,
// so it must outlive the mixer call and have room for channels times max(items, 1) entries of
// itemSize bytes.
MIXERCONTROLDETAILS Details(DWORD id, DWORD channels, DWORD items, DWORD itemSize, void* values) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = id;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = itemSize;
    d.paDetails = values;
    return d;
}

// Reads a control's current values. With items at 0, values receives one DWORD per channel; with
// items set, the control is a list and values receives one DWORD per item, for a single channel. A
// list of 5 items therefore needs room for 5 values, whatever count says.
bool ReadValues(UINT mixer, DWORD id, DWORD count, DWORD items, DWORD* values) {
    MIXERCONTROLDETAILS d = Details(id, items ? 1 : count, items, sizeof(DWORD), values);
    return Sys().mixerGetControlDetailsA(Obj(mixer), &d, MIXER_OBJECTF_MIXER | MIXER_GETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

// The counterpart of ReadValues, with the same layout of values. A list is written whole, so items
// left at 0 are switched off.
bool WriteValues(UINT mixer, DWORD id, DWORD count, DWORD items, DWORD* values) {
    MIXERCONTROLDETAILS d = Details(id, items ? 1 : count, items, sizeof(DWORD), values);
    return Sys().mixerSetControlDetails(Obj(mixer), &d, MIXER_OBJECTF_MIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

std::string LineName(const MIXERLINEA& line) {
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end. The long name is used only when the short one is empty.
    std::string name(line.szShortName, strnlen(line.szShortName, sizeof line.szShortName));
    if (name.empty()) name.assign(line.szName, strnlen(line.szName, sizeof line.szName));
    return name;
}

void OpenNotices(HMIXER* handle, UINT mixer) {
    // A handle from an earlier choice is closed first, so that each device keeps one open handle
    // and the watcher gets no more notices from the old mixer.
    if (*handle) Sys().mixerClose(*handle);
    *handle = nullptr;
    // Before the watcher's window exists there is nobody to notify and the handle stays null;
    // WatcherThread opens the notices for the chosen devices once it has its window.
    if (g_watcher && Sys().mixerOpen(handle, mixer, DWORD_PTR(g_watcher), 0, MIXER_OBJECTF_MIXER | CALLBACK_WINDOW) !=
                         MMSYSERR_NOERROR)
        *handle = nullptr;
}

// The volume the record volume controls: the selected source's own, else the record master's.
const Volume* InputVolume(int32_t selected) {
    // The result points into g_in, so it may be used only while g_lock is held and before the
    // layout is read again. A selected index of -1 falls through to the record master.
    if (selected >= 0 && size_t(selected) < g_in.sources.size() && g_in.sources[size_t(selected)].volume.known)
        return &g_in.sources[size_t(selected)].volume;
    return g_in.destinationVolume.known ? &g_in.destinationVolume : nullptr;
}

// Asks the mixer each time instead of remembering the last choice, because other programs can
// change the source too. Returns an index into g_in.sources, or -1 when no source is on or the
// reading failed.
int32_t SelectedSource() {
    if (!g_in.selected) return -1;
    switch (g_in.layout) {
        case Layout::Mux:
        case Layout::Mixer: {
            std::vector<DWORD> items(g_in.listItems, 0);
            if (items.empty() || !ReadValues(g_in.mixer, g_in.listId, 1, g_in.listItems, items.data())) return -1;
            // A MIXER list can have several items on at once; the first of them counts as the
            // source.
            for (size_t i = 0; i < items.size() && i < g_in.sources.size(); ++i)
                if (items[i]) return int32_t(i);
            return -1;
        }
        case Layout::Mute:
            // One line is the source whatever its mute says: there is nothing to choose from.
            if (g_in.sources.size() == 1) return 0;
            for (size_t i = 0; i < g_in.sources.size(); ++i) {
                // Starts as muted, so a line counts as the source only after a successful reading
                // of 0. A line without a mute control is passed over.
                DWORD muted = 1;
                if (g_in.sources[i].hasMute && ReadValues(g_in.mixer, g_in.sources[i].muteId, 1, 0, &muted) && !muted)
                    return int32_t(i);
            }
            return -1;
        case Layout::Single:
            return g_in.sources.empty() ? -1 : 0;
    }
    return -1;
}

// pairFromOne: a one-channel control answers a pair with its value twice (the playback volume);
// otherwise such a pair is refused, and the caller asks for one value (the record volume).
uint32_t ReadVolume(UINT mixer, const Volume* v, uint32_t channels, uint32_t* values, bool pairFromOne = false) {
    if (!v) return OSPALIN_NO_CONTROLS;
    if (channels < 1 || channels > 2 || (channels > v->channels && !pairFromOne)) return OSPALIN_CONTROL_READ;
    // Never asks for more channels than the control has. For a pair from a one-channel control
    // asked is min(2, 1) = 1, and both values are then taken from raw[0], since min(1, asked - 1)
    // is 0.
    const DWORD asked = std::min<DWORD>(channels, std::max<DWORD>(v->channels, 1));
    DWORD raw[2] = {0, 0};
    if (!ReadValues(mixer, v->id, asked, 0, raw)) return OSPALIN_CONTROL_READ;
    for (uint32_t i = 0; i < channels; ++i) values[i] = raw[std::min<DWORD>(i, asked - 1)];
    return 0;
}

uint32_t WriteVolume(UINT mixer, const Volume* v, uint32_t channels, const uint32_t* values) {
    if (!v) return OSPALIN_NO_CONTROLS;
    if (channels < 1 || channels > 2) return OSPALIN_CONTROL_WRITE;
    DWORD raw[2] = {0, 0};
    for (uint32_t i = 0; i < 2; ++i) {
        // With channels at 1 both turns read values[0], so the caller need supply only as many
        // values as it announces. Each is then clamped to the control's bounds: with bounds 0 to
        // 65535, 70000 is written as 65535.
        const uint32_t value = values[std::min(i, channels - 1)];
        raw[i] = std::max<DWORD>(v->minimum, std::min<DWORD>(value, v->maximum));
    }
    // A one-value write on a two-channel control sets both channels.
    const DWORD count = std::min<DWORD>(v->channels, 2);
    return WriteValues(mixer, v->id, count, 0, raw) ? 0u : uint32_t(OSPALIN_CONTROL_WRITE);
}

// Called on the watcher's thread for every notice: posts what really changed since the last look.
void Look(bool post) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // Starts with volumes of 0 and source -1; a device that is not selected or cannot be read
    // keeps these values.
    Seen now;
    if (g_out.selected)
        ReadVolume(g_out.mixer, g_out.volume.known ? &g_out.volume : nullptr, 2, now.output, true);
    if (g_in.selected) {
        now.source = SelectedSource();
        const Volume* v = InputVolume(now.source);
        if (v) ReadVolume(g_in.mixer, v, std::min<DWORD>(v->channels, 2), now.input);
    }
    now.valid = true;
    // With post false the reading only becomes the new baseline. SelectOutputDevice and
    // SelectInputDevice use this so that switching devices is not reported to the program as a
    // change of volume or source.
    if (post && g_seen.valid && g_target) {
        if (now.output[0] != g_seen.output[0] || now.output[1] != g_seen.output[1])
            PostMessageA(g_target, WM_MIXER_OUTPUT_VOLUME_CHANGED, 0, 0);
        // A reading of -1 is not posted but is still remembered. If source 2 goes off and comes
        // back, the readings run 2, -1, 2 and the last one is posted.
        if (now.source != g_seen.source && now.source >= 0)
            PostMessageA(g_target, WM_MIXER_INPUT_SOURCE_CHANGED, 0, LPARAM(now.source));
        if (now.input[0] != g_seen.input[0] || now.input[1] != g_seen.input[1])
            PostMessageA(g_target, WM_MIXER_INPUT_VOLUME_CHANGED, 0, 0);
    }
    // Replaced at every look, posted or not, so several notices for one change give one message.
    g_seen = now;
}

LRESULT CALLBACK WatcherProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The notice itself is not decoded: one action can cause several of them, and Look compares
    // the actual values anyway.
    if (msg == MM_MIXM_CONTROL_CHANGE || msg == MM_MIXM_LINE_CHANGE) {
        Look(true);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

struct ThreadStart {
    HANDLE ready;
};

DWORD WINAPI WatcherThread(LPVOID parameter) {
    // start lives on the stack of CreateKWMixCallbackThread, which waits for the event. Once
    // SetEvent has been called that frame may be gone, so start must not be used after it.
    auto* start = static_cast<ThreadStart*>(parameter);
    WNDCLASSA wc{};
    wc.lpfnWndProc = WatcherProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OspalinMixerWatcher";
    RegisterClassA(&wc);
    // The window must be created on this thread, because a window's messages go to the queue of
    // the thread that made it. HWND_MESSAGE makes it a message-only window, never shown.
    HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        g_watcher = window;
        // Devices chosen before the thread ran are watched from now on too.
        if (g_out.selected) OpenNotices(&g_out.notices, g_out.mixer);
        if (g_in.selected) OpenNotices(&g_in.notices, g_in.mixer);
    }
    // Takes the baseline before the creator is released, so the first notice is compared with real
    // values.
    Look(false);
    SetEvent(start->ready);
    if (!window) return 1;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    return 0;
}

// Runs the body of an export under g_lock and turns an exception, such as a failed allocation of a
// vector or string, into a return code, so that none crosses the C interface to the caller.
template <class F>
uint32_t Locked(F&& body) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    try {
        return body();
    } catch (...) {
        return OSPALIN_OUT_OF_MEMORY;
    }
}

// Reads everything about the mixer's record side into g_in, but leaves selected false;
// SelectInputDevice sets it once the result proves usable.
void ReadInputLayout(UINT mixer) {
    // This also forgets g_in.notices without closing it, so the caller must have closed the handle
    // before.
    g_in = Input();
    g_in.mixer = mixer;
    MIXERLINEA destination;
    if (!LineOfType(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &destination)) return;
    g_in.destinationVolume = VolumeOf(mixer, destination);
    std::vector<Source> lines;
    for (DWORD i = 0; i < destination.cConnections; ++i) {
        MIXERLINEA line;
        // A line that cannot be read is left out, so an index into lines can be lower than the
        // line's number at the mixer.
        if (!SourceLine(mixer, destination, i, &line)) continue;
        Source s;
        s.name = LineName(line);
        s.lineId = line.dwLineID;
        MIXERCONTROLA mute;
        if (ControlOf(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &mute)) {
            s.muteId = mute.dwControlID;
            s.hasMute = true;
        }
        s.volume = VolumeOf(mixer, line);
        lines.push_back(s);
    }
    MIXERCONTROLA list;
    const bool mux = ControlOf(mixer, destination.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, &list);
    // MUX is tried first, and the second query runs only if it fails, so list keeps the control
    // that was found.
    if (mux || ControlOf(mixer, destination.dwLineID, MIXERCONTROL_CONTROLTYPE_MIXER, &list)) {
        g_in.layout = mux ? Layout::Mux : Layout::Mixer;
        g_in.listId = list.dwControlID;
        g_in.listItems = list.cMultipleItems;
        // One text entry per list item. Besides the name, an entry carries in dwParam1 the id of
        // the line the item stands for.
        std::vector<MIXERCONTROLDETAILS_LISTTEXTA> texts(list.cMultipleItems);
        MIXERCONTROLDETAILS d = Details(list.dwControlID, 1, list.cMultipleItems, sizeof(MIXERCONTROLDETAILS_LISTTEXTA),
                                        texts.data());
        const bool named = !texts.empty() && Sys().mixerGetControlDetailsA(Obj(mixer), &d, MIXER_OBJECTF_MIXER |
                                                                           MIXER_GETCONTROLDETAILSF_LISTTEXT) ==
                                                 MMSYSERR_NOERROR;
        for (DWORD i = 0; i < list.cMultipleItems; ++i) {
            Source s;
            if (named) s.name.assign(texts[i].szName, strnlen(texts[i].szName, sizeof texts[i].szName));
            // The item's own line gives its volume: by its line id, else by its name, else by place.
            const Source* match = nullptr;
            // One pass tests both the line id and the name, and the first line that fits in either
            // way is kept.
            for (const Source& l : lines)
                if ((named && l.lineId == texts[i].dwParam1) || l.name == s.name) match = match ? match : &l;
            // Neither id nor name fits: item 2 then takes the third line read, if there are that
            // many.
            if (!match && i < lines.size()) match = &lines[i];
            if (match) {
                s.lineId = match->lineId;
                s.volume = match->volume;
                // When the list gave no text, the line's name keeps the source from being shown
                // without one.
                if (s.name.empty()) s.name = match->name;
            }
            g_in.sources.push_back(s);
        }
    } else if (!lines.empty()) {
        g_in.layout = Layout::Mute;
        g_in.sources = lines;
    } else {
        // A wave-in with no source lines records what its destination gets: that is its one source.
        g_in.layout = Layout::Single;
        Source s;
        s.name = LineName(destination);
        s.volume = g_in.destinationVolume;
        g_in.sources.push_back(s);
    }
}

}  // namespace

extern "C" {

// A null window stops the messages; the watcher goes on taking readings.
uint32_t WINAPI SetKWMixCallbackWindow(HWND window) {
    return Locked([&]() -> uint32_t {
        g_target = window;
        return 0;
    });
}

uint32_t WINAPI CreateKWMixCallbackThread() {
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        // A second call finds the thread and does nothing. The lock is released again here because
        // the new thread takes g_lock before it signals ready: holding it during the wait below
        // would block both for good.
        if (g_thread) return 0;
    }
    ThreadStart start{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    if (!start.ready) return OSPALIN_OUT_OF_MEMORY;
    HANDLE thread = CreateThread(nullptr, 0, WatcherThread, &start, 0, nullptr);
    if (!thread) {
        CloseHandle(start.ready);
        return OSPALIN_OUT_OF_MEMORY;
    }
    WaitForSingleObject(start.ready, INFINITE);
    CloseHandle(start.ready);
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_thread = thread;
    return 0;
}

int32_t WINAPI GetNumberOfInputDevices() { return int32_t(Sys().waveInGetNumDevs()); }

int32_t WINAPI GetNumberOfOutputDevices() { return int32_t(Sys().waveOutGetNumDevs()); }

uint32_t WINAPI SelectOutputDevice(int32_t index) {
    return Locked([&]() -> uint32_t {
        // The index is tested for being negative before the cast, which would turn -1 into a huge
        // unsigned number.
        if (index < 0 || UINT(index) >= Sys().waveOutGetNumDevs()) return OSPALIN_BAD_OUTPUT_INDEX;
        UINT mixer = 0;
        if (!MixerOfDevice(index, MIXER_OBJECTF_WAVEOUT, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &mixer))
            return OSPALIN_NO_OUTPUT_MIXER;
        MIXERLINEA speakers;
        if (!LineOfType(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &speakers)) return OSPALIN_NO_CONTROLS;
        // The speakers' master volume; a card without one gives its wave-out line's.
        Volume volume = VolumeOf(mixer, speakers);
        // The loop ends at the first wave-out line that has a volume; one without a volume leaves
        // known false and the search goes on.
        for (DWORD i = 0; i < speakers.cConnections && !volume.known; ++i) {
            MIXERLINEA line;
            if (SourceLine(mixer, speakers, i, &line) && line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
                volume = VolumeOf(mixer, line);
        }
        if (!volume.known) return OSPALIN_NO_CONTROLS;
        // g_out changes only after every check has passed, so a failed call keeps the earlier
        // device. OpenNotices then closes that device's handle.
        g_out.selected = true;
        g_out.mixer = mixer;
        g_out.volume = volume;
        OpenNotices(&g_out.notices, mixer);
        Look(false);
        return 0;
    });
}

uint32_t WINAPI SelectInputDevice(int32_t index) {
    return Locked([&]() -> uint32_t {
        if (index < 0 || UINT(index) >= Sys().waveInGetNumDevs()) return OSPALIN_BAD_INPUT_INDEX;
        UINT mixer = 0;
        if (!MixerOfDevice(index, MIXER_OBJECTF_WAVEIN, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &mixer))
            return OSPALIN_NO_INPUT_MIXER;
        // Closed before ReadInputLayout, which overwrites g_in and the handle with it.
        HMIXER notices = g_in.notices;
        g_in.notices = nullptr;
        if (notices) Sys().mixerClose(notices);
        ReadInputLayout(mixer);
        // By now the earlier device has been dropped, so this failure leaves no input device
        // selected, unlike the two returns above.
        if (g_in.sources.empty() && !g_in.destinationVolume.known) return OSPALIN_NO_CONTROLS;
        g_in.selected = true;
        OpenNotices(&g_in.notices, mixer);
        Look(false);
        return 0;
    });
}

uint32_t WINAPI DeselectInputDevice() {
    return Locked([&]() -> uint32_t {
        if (g_in.notices) Sys().mixerClose(g_in.notices);
        g_in = Input();
        return 0;
    });
}

uint32_t WINAPI DeselectOutputDevice() {
    return Locked([&]() -> uint32_t {
        if (g_out.notices) Sys().mixerClose(g_out.notices);
        g_out = Output();
        return 0;
    });
}

uint32_t WINAPI GetNumberOfInputSources(int32_t* count) {
    return Locked([&]() -> uint32_t {
        if (count) *count = 0;
        if (!g_in.selected) return OSPALIN_NO_INPUT_DEVICE;
        if (count) *count = int32_t(g_in.sources.size());
        return 0;
    });
}

uint32_t WINAPI GetInputSourceDescription(int32_t index, char* name) {
    return Locked([&]() -> uint32_t {
        if (!name) return OSPALIN_INPUT_DESCRIPTION;
        // Emptied first, so that the error returns below leave a valid empty string.
        name[0] = 0;
        if (!g_in.selected) return OSPALIN_NO_INPUT_DEVICE;
        if (index < 0 || size_t(index) >= g_in.sources.size()) return OSPALIN_INPUT_DESCRIPTION;
        const std::string& s = g_in.sources[size_t(index)].name;
        // name must have room for OSPALIN_SOURCE_NAME_SIZE characters; a longer name is cut to
        // leave one for the terminator.
        const size_t n = std::min<size_t>(s.size(), OSPALIN_SOURCE_NAME_SIZE - 1);
        std::memcpy(name, s.data(), n);
        name[n] = 0;
        return 0;
    });
}

uint32_t WINAPI IsCurrentInputSourceSelected(int32_t index) {
    // SelectedSource answers -1 for no source, so without the test for a negative index, asking
    // about -1 would give yes.
    return Locked([&]() -> uint32_t { return index >= 0 && SelectedSource() == index ? 1 : 0; });
}

// Finds the first source with "mic" in its name, in any case: "Microphone" fits, "Stereo Mix" does
// not. With no such source the call still succeeds and the index is -1.
uint32_t WINAPI GetMicrophoneSourceIndex(int32_t* index) {
    return Locked([&]() -> uint32_t {
        if (index) *index = -1;
        if (!g_in.selected) return OSPALIN_NO_INPUT_DEVICE;
        for (size_t i = 0; i < g_in.sources.size(); ++i) {
            std::string lower = g_in.sources[i].name;
            // The character is taken as unsigned because tolower is undefined for negative values,
            // which accented ANSI letters give where char is signed.
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (lower.find("mic") != std::string::npos) {
                if (index) *index = int32_t(i);
                break;
            }
        }
        return 0;
    });
}

uint32_t WINAPI SelectInputSource(int32_t index) {
    return Locked([&]() -> uint32_t {
        if (!g_in.selected) return OSPALIN_NO_INPUT_DEVICE;
        if (index < 0 || size_t(index) >= g_in.sources.size()) return OSPALIN_INPUT_DESCRIPTION;
        switch (g_in.layout) {
            case Layout::Mux:
            case Layout::Mixer: {
                std::vector<DWORD> items(g_in.listItems, 0);
                // All other items stay 0, so in a MIXER list, which allows several at once, the
                // chosen source becomes the only one on.
                if (size_t(index) < items.size()) items[size_t(index)] = 1;
                if (!WriteValues(g_in.mixer, g_in.listId, 1, g_in.listItems, items.data())) return OSPALIN_CONTROL_WRITE;
                break;
            }
            case Layout::Mute:
                for (size_t i = 0; i < g_in.sources.size(); ++i) {
                    // The chosen line is unmuted and all others are muted; lines without a mute
                    // control are left as they are.
                    DWORD muted = i == size_t(index) ? 0 : 1;
                    if (g_in.sources[i].hasMute && !WriteValues(g_in.mixer, g_in.sources[i].muteId, 1, 0, &muted))
                        return OSPALIN_CONTROL_WRITE;
                }
                break;
            case Layout::Single:
                break;
        }
        return 0;
    });
}

uint32_t WINAPI GetOutputVolumeBounds(uint32_t* minimum, uint32_t* maximum) {
    return Locked([&]() -> uint32_t {
        if (!g_out.selected || !g_out.volume.known) return OSPALIN_OUTPUT_BOUNDS;
        if (minimum) *minimum = g_out.volume.minimum;
        if (maximum) *maximum = g_out.volume.maximum;
        return 0;
    });
}

uint32_t WINAPI GetInputVolumeBounds(uint32_t* minimum, uint32_t* maximum) {
    return Locked([&]() -> uint32_t {
        // The bounds belong to the control that InputVolume picks for the current source, so they
        // can change when another source is selected.
        const Volume* v = g_in.selected ? InputVolume(SelectedSource()) : nullptr;
        if (!v) return OSPALIN_INPUT_BOUNDS;
        if (minimum) *minimum = v->minimum;
        if (maximum) *maximum = v->maximum;
        return 0;
    });
}

uint32_t WINAPI GetCurrentOutputVolSetting(uint32_t channels, uint32_t* values) {
    return Locked([&]() -> uint32_t {
        if (!g_out.selected) return OSPALIN_NO_OUTPUT_DEVICE;
        // A pair is granted even on a one-channel control, by doubling its value;
        // GetCurrentInputVolSetting refuses it.
        return ReadVolume(g_out.mixer, g_out.volume.known ? &g_out.volume : nullptr, channels, values, true);
    });
}

uint32_t WINAPI SetCurrentOutputVolSetting(uint32_t channels, const uint32_t* values) {
    return Locked([&]() -> uint32_t {
        if (!g_out.selected) return OSPALIN_NO_OUTPUT_DEVICE;
        return WriteVolume(g_out.mixer, g_out.volume.known ? &g_out.volume : nullptr, channels, values);
    });
}

uint32_t WINAPI GetCurrentInputVolSetting(uint32_t channels, uint32_t* values) {
    return Locked([&]() -> uint32_t {
        if (!g_in.selected) return OSPALIN_NO_INPUT_DEVICE;
        return ReadVolume(g_in.mixer, InputVolume(SelectedSource()), channels, values);
    });
}

uint32_t WINAPI SetCurrentInputVolSetting(uint32_t channels, const uint32_t* values) {
    return Locked([&]() -> uint32_t {
        if (!g_in.selected) return OSPALIN_NO_INPUT_DEVICE;
        return WriteVolume(g_in.mixer, InputVolume(SelectedSource()), channels, values);
    });
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    // The library does nothing when threads start or end, so the system is told to skip those
    // calls.
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
