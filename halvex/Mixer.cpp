// The mixer exports: output and input device selection, record sources through the input mixer's
// MUX or MIXER control (or by muting the other sources), levels, mutes and change notices.
// All of it runs on the caller's thread; the state is the library's selection.
#include "Halvex.h"
#include "Backend.h"
#include "Mixer.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace halvex {
namespace {

// Stands for a device, mixer or control that is not selected or was not found. Functions test for
// it before they use an identifier, and the value equals HALVEX_NO_DEVICE.
constexpr int32_t kUnknown = -1;

// Holds what the select calls found, so that level and mute calls need not search the mixer again.
// KWSelectOutputDevice and KWSelectInputDevice reset their half and fill it in;
// KWSelectInputSource then adds the volume control of the chosen source. Control identifiers mean
// something only together with the mixer of the same half. A set of bounds is valid only while the
// matching volume identifier is known, because a failed search leaves the old bounds in place.
struct Selection {
    int32_t muxOrMixerId = kUnknown;
    int32_t waveOutVolumeId = kUnknown, waveOutMuteId = kUnknown;
    int32_t speakersVolumeId = kUnknown, speakersMuteId = kUnknown;
    int32_t outputDevice = kUnknown, outputMixer = kUnknown;
    int32_t inputDevice = kUnknown, inputMixer = kUnknown;
    int32_t recordVolumeId = kUnknown, recordMuteId = kUnknown;
    int32_t sourceVolumeId = kUnknown;
    Bounds outputBounds, recordBounds, sourceBounds;
    HMIXER outputHandle = nullptr, inputHandle = nullptr;
    HWND callbackWindow = nullptr;
};

Selection g;

// Mixer calls take a device number in the place of a handle. Going through uint32_t keeps a
// negative number from being sign-extended on 64-bit builds.
HMIXEROBJ Obj(int32_t mixer) { return reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(uint32_t(mixer))); }

// Finds a destination line by its kind, such as speakers or wave-in. The structure is cleared and
// its size set before the call, since the system checks cbStruct. The line returned carries the
// identifier that ControlOfLine needs and the number of its source lines.
bool Destination(int32_t mixer, DWORD componentType, MIXERLINEA* line) {
    *line = MIXERLINEA{};
    line->cbStruct = sizeof *line;
    line->dwComponentType = componentType;
    return Sys().mixerGetLineInfoA(Obj(mixer), line, MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
}

// Reads one source line by its position under a destination. Positions run from 0 to
// destination.cConnections - 1, and the destination must come from a successful Destination call
// on the same mixer.
bool SourceLine(int32_t mixer, const MIXERLINEA& destination, DWORD source, MIXERLINEA* line) {
    *line = MIXERLINEA{};
    line->cbStruct = sizeof *line;
    line->dwDestination = destination.dwDestination;
    line->dwSource = source;
    return Sys().mixerGetLineInfoA(Obj(mixer), line, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR;
}

bool ControlOfLine(int32_t mixer, DWORD lineId, DWORD type, MIXERCONTROLA* control) {
    *control = MIXERCONTROLA{};
    control->cbStruct = sizeof *control;
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwLineID = lineId;
    // dwControlType shares a union with dwControlID, so a query sets one or the other, and the
    // flag of the call tells the system which one to read.
    query.dwControlType = type;
    query.cControls = 1;
    query.cbmxctrl = sizeof *control;
    query.pamxctrl = control;
    return Sys().mixerGetLineControlsA(Obj(mixer), &query, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
}

// Looks a control up by identifier alone, so no line is needed. KWGetMixMuxSetting uses it because
// its caller passes just a mixer and a control.
bool ControlById(int32_t mixer, int32_t id, MIXERCONTROLA* control) {
    *control = MIXERCONTROLA{};
    control->cbStruct = sizeof *control;
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwControlID = DWORD(id);
    query.cControls = 1;
    query.cbmxctrl = sizeof *control;
    query.pamxctrl = control;
    return Sys().mixerGetLineControlsA(Obj(mixer), &query, MIXER_GETLINECONTROLSF_ONEBYID) == MMSYSERR_NOERROR;
}

// A control's bounds come with the query that finds it.
int32_t Found(const MIXERCONTROLA& control, Bounds* bounds) {
    // Bounds are written only for a control that was found; after a failed search the caller's
    // bounds keep their former values.
    if (bounds) {
        bounds->minimum = control.Bounds.dwMinimum;
        bounds->maximum = control.Bounds.dwMaximum;
    }
    return int32_t(control.dwControlID);
}

int32_t DestinationControl(int32_t mixer, DWORD componentType, DWORD type, Bounds* bounds = nullptr) {
    MIXERLINEA line;
    MIXERCONTROLA control;
    if (!Destination(mixer, componentType, &line) || !ControlOfLine(mixer, line.dwLineID, type, &control))
        return kUnknown;
    return Found(control, bounds);
}

// The control of the first source line of the component type under the destination.
int32_t SourceControl(int32_t mixer, DWORD destinationType, DWORD sourceType, DWORD type, Bounds* bounds = nullptr) {
    MIXERLINEA destination, line;
    if (!Destination(mixer, destinationType, &destination)) return kUnknown;
    for (DWORD s = 0; s < destination.cConnections; ++s) {
        // A line that cannot be read is passed over. The first line of the right kind settles the
        // result, even if it lacks the control; later lines of that kind are not tried.
        if (!SourceLine(mixer, destination, s, &line) || line.dwComponentType != sourceType) continue;
        MIXERCONTROLA control;
        return ControlOfLine(mixer, line.dwLineID, type, &control) ? Found(control, bounds) : kUnknown;
    }
    return kUnknown;
}

// Upper limit for the channel count a caller may pass. The local value arrays have this size, and
// ReadValues and WriteValues refuse larger counts, so the system does not run past their end.
constexpr int32_t kMaxChannels = 32;

// Fills the request shared by reads and writes. itemSize is the size of one value, not of the
// whole array; values must have room for channels times items of them, with items of 0 counting as
// one.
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

// The request is taken by value, so that callers can pass the result of Details directly while the
// system still gets an address it may write to.
bool Get(int32_t mixer, MIXERCONTROLDETAILS d, DWORD what) {
    return Sys().mixerGetControlDetailsA(Obj(mixer), &d, what) == MMSYSERR_NOERROR;
}

bool Set(int32_t mixer, MIXERCONTROLDETAILS d) {
    return Sys().mixerSetControlDetails(Obj(mixer), &d, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

bool ReadValues(int32_t mixer, int32_t id, int32_t channels, DWORD* values) {
    // The range test comes first, so a bad channel count from an export's caller never reaches the
    // system.
    return channels >= 1 && channels <= kMaxChannels &&
           Get(mixer, Details(DWORD(id), DWORD(channels), 0, sizeof(MIXERCONTROLDETAILS_UNSIGNED), values),
               MIXER_GETCONTROLDETAILSF_VALUE);
}

bool WriteValues(int32_t mixer, int32_t id, int32_t channels, DWORD* values) {
    return channels >= 1 && channels <= kMaxChannels &&
           Set(mixer, Details(DWORD(id), DWORD(channels), 0, sizeof(MIXERCONTROLDETAILS_UNSIGNED), values));
}

// Asks for a single channel, so the control is treated as one value for all its channels. *value
// is left alone on failure.
bool ReadOne(int32_t mixer, int32_t id, DWORD* value) {
    DWORD v[kMaxChannels] = {};
    if (!ReadValues(mixer, id, 1, v)) return false;
    *value = v[0];
    return true;
}

// One value for every channel.
bool WriteOne(int32_t mixer, int32_t id, DWORD value) { return WriteValues(mixer, id, 1, &value); }

// The items of a MUX or MIXER control, read (or written) all at once.
bool ReadItems(int32_t mixer, const MIXERCONTROLA& control, std::vector<MIXERCONTROLDETAILS_BOOLEAN>* items) {
    items->assign(control.cMultipleItems, MIXERCONTROLDETAILS_BOOLEAN{});
    // A control that reports no items counts as unreadable, which also spares the callers from
    // indexing an empty vector.
    return !items->empty() && Get(mixer,
                                  Details(control.dwControlID, 1, control.cMultipleItems,
                                          sizeof(MIXERCONTROLDETAILS_BOOLEAN), items->data()),
                                  MIXER_GETCONTROLDETAILSF_VALUE);
}

// Expects the vector that ReadItems filled for the same control, since the item count is taken
// from the control and not from the vector.
bool WriteItems(int32_t mixer, const MIXERCONTROLA& control, std::vector<MIXERCONTROLDETAILS_BOOLEAN>* items) {
    return Set(mixer, Details(control.dwControlID, 1, control.cMultipleItems, sizeof(MIXERCONTROLDETAILS_BOOLEAN),
                              items->data()));
}

// Works like ReadItems but asks for the items' texts. The names stand in the same order as the
// on/off values, so one index serves both.
bool ReadItemNames(int32_t mixer, const MIXERCONTROLA& control, std::vector<MIXERCONTROLDETAILS_LISTTEXTA>* names) {
    names->assign(control.cMultipleItems, MIXERCONTROLDETAILS_LISTTEXTA{});
    return !names->empty() && Get(mixer,
                                  Details(control.dwControlID, 1, control.cMultipleItems,
                                          sizeof(MIXERCONTROLDETAILS_LISTTEXTA), names->data()),
                                  MIXER_GETCONTROLDETAILSF_LISTTEXT);
}

void Copy(char* out, const char* text) {
    if (!out) return;
    // At most 63 characters are copied, which leaves room for the terminator in a buffer of
    // HALVEX_NAME_SIZE bytes. A text of 80 characters is cut to its first 63.
    const size_t n = strnlen(text, HALVEX_NAME_SIZE - 1);
    memcpy(out, text, n);
    out[n] = '\0';
}

bool HasInputControl(DWORD type) {
    return g.inputDevice != kUnknown && DestinationControl(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, type) != kUnknown;
}

// How sources are chosen on the input mixer.
enum class Layout { Mux, Mixer, Mute };

// MUX is tried before MIXER, in the same order as KWSelectInputDevice fills muxOrMixerId, so both
// settle on the same control if a mixer has the two. With neither, sources are chosen by muting.
Layout InputLayout() {
    if (DestinationControl(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX) != kUnknown)
        return Layout::Mux;
    if (DestinationControl(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MIXER) != kUnknown)
        return Layout::Mixer;
    return Layout::Mute;
}

bool MuxControl(MIXERCONTROLA* control) {
    MIXERLINEA line;
    return Destination(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &line) &&
           ControlOfLine(g.inputMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, control);
}

bool MixerControl(MIXERCONTROLA* control) {
    MIXERLINEA line;
    return Destination(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &line) &&
           ControlOfLine(g.inputMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MIXER, control);
}

// The record sources: the MUX control's items when there is one, else the wave-in destination's
// source lines. -1 without an input device, -2 when the mixer cannot be read.
int32_t SourceCount() {
    if (g.inputDevice == kUnknown) return HALVEX_NO_DEVICE;
    MIXERCONTROLA control;
    // The items of the MUX count here, not the source lines: a MUX of 3 items gives 3 even if the
    // destination has 5 lines. A MIXER control gets no such treatment and its source lines are
    // counted.
    if (MuxControl(&control)) return int32_t(control.cMultipleItems);
    MIXERLINEA destination;
    if (!Destination(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &destination)) return HALVEX_NO_CONTROL;
    return int32_t(destination.cConnections);
}

// Takes the name from the same place SourceCount counted, so an index below that count addresses
// the same list. *name is set only when the result is HALVEX_OK.
int32_t SourceName(int32_t index, std::string* name) {
    if (g.inputDevice == kUnknown) return HALVEX_NO_DEVICE;
    const int32_t n = SourceCount();
    if (n < 0 || index < 0 || index >= n) return HALVEX_NO_CONTROL;
    MIXERCONTROLA control;
    if (MuxControl(&control)) {
        std::vector<MIXERCONTROLDETAILS_LISTTEXTA> names;
        if (!ReadItemNames(g.inputMixer, control, &names)) return HALVEX_NO_CONTROL;
        // The text was filled in by the driver; the last byte is forced to zero so that the string
        // conversion cannot read past the array.
        names[index].szName[sizeof names[index].szName - 1] = '\0';
        *name = names[index].szName;
        return HALVEX_OK;
    }
    MIXERLINEA destination, line;
    if (!Destination(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &destination) ||
        !SourceLine(g.inputMixer, destination, DWORD(index), &line))
        return HALVEX_NO_CONTROL;
    line.szShortName[sizeof line.szShortName - 1] = '\0';
    // The short name is preferred, and the long one serves only when the short one is empty.
    line.szName[sizeof line.szName - 1] = '\0';
    *name = line.szShortName[0] ? line.szShortName : line.szName;
    return HALVEX_OK;
}

// Gives 0 to 99, or a negative code, so callers can tell the two apart by sign. The volume
// identifier is set by KWSelectInputSource; before a source is chosen the answer is
// HALVEX_NO_CONTROL.
int32_t InputLevel() {
    if (g.inputDevice == kUnknown) return HALVEX_NO_DEVICE;
    if (g.sourceVolumeId == kUnknown) return HALVEX_NO_CONTROL;
    DWORD raw;
    if (!ReadOne(g.inputMixer, g.sourceVolumeId, &raw)) return HALVEX_CONTROL_FAILED;
    return LevelFromRaw(raw, g.sourceBounds);
}

int32_t SetInputLevel(int32_t level) {
    if (g.inputDevice == kUnknown) return HALVEX_NO_DEVICE;
    if (g.sourceVolumeId == kUnknown) return HALVEX_NO_CONTROL;
    return WriteOne(g.inputMixer, g.sourceVolumeId, RawFromLevel(level, g.sourceBounds)) ? HALVEX_OK
                                                                                         : HALVEX_CONTROL_FAILED;
}

// Serves both the output and the input export. The values are the control's raw ones, not levels
// of 0 to 99. At most two are handed back, and values[1] is touched only when channels is above 1,
// so a caller asking for one channel may pass a single integer.
int32_t GetVolSetting(int32_t selected, int32_t mixer, int32_t id, int32_t channels, int32_t* values) {
    if (selected == kUnknown) return HALVEX_NO_DEVICE;
    if (id == kUnknown) return HALVEX_NO_CONTROL;
    DWORD v[kMaxChannels] = {};
    if (!values || !ReadValues(mixer, id, channels, v)) return HALVEX_NO_DEVICE;
    values[0] = int32_t(v[0]);
    if (channels > 1) values[1] = int32_t(v[1]);
    return HALVEX_OK;
}

int32_t SetVolSetting(int32_t selected, int32_t mixer, int32_t id, int32_t channels, const int32_t* values) {
    if (selected == kUnknown) return HALVEX_NO_DEVICE;
    if (id == kUnknown) return HALVEX_NO_CONTROL;
    // Pointer and count are checked before the caller's array is read. The raw values go to the
    // control as given, without being fitted to its bounds.
    if (!values || channels < 1 || channels > kMaxChannels) return HALVEX_NO_DEVICE;
    DWORD v[kMaxChannels] = {};
    v[0] = DWORD(values[0]);
    if (channels > 1) v[1] = DWORD(values[1]);
    return WriteValues(mixer, id, channels, v) ? HALVEX_OK : HALVEX_NO_DEVICE;
}

// Clearing the handle makes a second call harmless and marks it as closed for the next
// OpenForNotices.
void CloseHandleOf(HMIXER* handle) {
    if (*handle) Sys().mixerClose(*handle);
    *handle = nullptr;
}

// Opens a handle on the mixer only to receive its change notices in the callback window.
bool OpenForNotices(HMIXER* handle, int32_t mixer) {
    // The handle of an earlier selection is closed first; mixerOpen would otherwise overwrite it
    // and leave it open. Without a callback window the mixer is still opened, but with no notices
    // asked for.
    CloseHandleOf(handle);
    const DWORD_PTR window = reinterpret_cast<DWORD_PTR>(g.callbackWindow);
    return Sys().mixerOpen(handle, UINT(mixer), window, 0, window ? CALLBACK_WINDOW : 0) == MMSYSERR_NOERROR;
}

// Text made up only of blanks gives an empty string. The casts to unsigned char are needed because
// isspace is undefined for negative values, which accented characters have where char is signed.
std::string Trimmed(const char* text) {
    const char* b = text;
    const char* e = text + strlen(text);
    while (b < e && isspace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(e[-1]))) --e;
    return std::string(b, e);
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The product name of a wave-out or wave-in device as the system gives it.
template <class Caps, class Query>
bool ProductName(Query query, int32_t device, std::string* name) {
    Caps caps{};
    // Negative numbers are refused before the cast, since -1 is the identifier of the wave mapper
    // and would otherwise describe that instead of a device.
    if (device < 0 || query(UINT_PTR(device), &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    caps.szPname[sizeof caps.szPname - 1] = '\0';
    *name = caps.szPname;
    return true;
}

// The mixer of a wave-out or wave-in device.
bool MixerOfDevice(int32_t device, DWORD kind, UINT* mixer) {
    // The device number travels in the handle parameter, and the kind flag tells the system to
    // read it as a wave-out or wave-in number.
    return Sys().mixerGetID(reinterpret_cast<HMIXEROBJ>(UINT_PTR(device)), mixer, kind) == MMSYSERR_NOERROR;
}

}  // namespace

// 64-bit arithmetic: a control's maximum may be any 32-bit value.
int32_t LevelFromRaw(uint32_t raw, const Bounds& b) {
    // The two tests come before the division. Past them raw lies below the maximum, so the maximum
    // cannot be zero.
    if (raw <= b.minimum) return 0;
    if (raw >= b.maximum) return 99;
    // With a maximum of 65535, raw 32768 gives 50 + 1 = 51. The added 1 keeps 0 for the minimum
    // alone: raw 1 gives level 1. Near the top the sum reaches 100, as for raw 65000, and is cut
    // to 99.
    const uint64_t level = uint64_t(raw) * 100 / b.maximum + 1;
    return level > 99 ? 99 : int32_t(level);
}

uint32_t RawFromLevel(int32_t level, const Bounds& b) {
    // Levels out of range are clamped rather than refused. Level 99 gives the full maximum, not 99
    // hundredths of it; those between are hundredths of the maximum, so level 50 of 65535 gives
    // 32767.
    if (level <= 0) return b.minimum;
    if (level > 98) return b.maximum;
    return uint32_t(uint64_t(level) * b.maximum / 100);
}

// With no input device selected the wave mapper is returned, which lets the system pick the
// device.
UINT RecordingDevice() {
    const int32_t device = g.inputDevice;
    return device == kUnknown ? WAVE_MAPPER : UINT(device);
}

}  // namespace halvex

using namespace halvex;

extern "C" {

// Must be called before a device is selected: the window is handed over when the mixer is opened,
// and a later change does not reach a handle that is already open. The return value is the new
// window, not the former one.
HWND WINAPI KWSetCallbackWindow(HWND window) {
    g.callbackWindow = window;
    return window;
}

int32_t WINAPI KWGetNumberOfOutputDevices() { return int32_t(Sys().waveOutGetNumDevs()); }

int32_t WINAPI KWGetOutputDeviceDescription(int32_t device, char* name) {
    std::string product;
    // The buffer is emptied first, so a caller that ignores the result finds an empty string after
    // a failure.
    if (name) name[0] = '\0';
    if (!name || !ProductName<WAVEOUTCAPSA>(Sys().waveOutGetDevCapsA, device, &product)) return HALVEX_NO_DEVICE;
    product = Trimmed(product.c_str());
    Copy(name, product.empty() ? "Unknown Device" : product.c_str());
    return HALVEX_OK;
}

int32_t WINAPI KWSelectOutputDevice(int32_t device) {
    // A number out of range is refused before anything is reset, so the former selection stays in
    // force.
    if (device < 0 || device >= KWGetNumberOfOutputDevices()) return HALVEX_NO_DEVICE;
    UINT mixer = 0;
    // Everything known about the old device is dropped before the new mixer is looked up. A
    // failure below then cannot leave control identifiers that belong to another mixer.
    g.outputDevice = g.outputMixer = kUnknown;
    g.speakersMuteId = g.speakersVolumeId = g.waveOutVolumeId = g.waveOutMuteId = kUnknown;
    // A device without a mixer is refused rather than driven through another device's mixer.
    if (!MixerOfDevice(device, MIXER_OBJECTF_WAVEOUT, &mixer)) return HALVEX_NO_DEVICE;
    g.outputDevice = device;
    g.outputMixer = int32_t(mixer);
    const DWORD speakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    g.speakersMuteId = DestinationControl(g.outputMixer, speakers, MIXERCONTROL_CONTROLTYPE_MUTE);
    g.speakersVolumeId = DestinationControl(g.outputMixer, speakers, MIXERCONTROL_CONTROLTYPE_VOLUME);
    const DWORD wave = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    g.waveOutVolumeId =
        SourceControl(g.outputMixer, speakers, wave, MIXERCONTROL_CONTROLTYPE_VOLUME, &g.outputBounds);
    g.waveOutMuteId = SourceControl(g.outputMixer, speakers, wave, MIXERCONTROL_CONTROLTYPE_MUTE);
    // The wave-out volume is what the output level calls work on, so a device without it is
    // refused.
    if (g.waveOutVolumeId == kUnknown) {
        g.waveOutMuteId = kUnknown;
        return HALVEX_NO_DEVICE;
    }
    if (!OpenForNotices(&g.outputHandle, g.outputMixer)) return HALVEX_NO_DEVICE;
    // Selecting a device therefore also changes its mutes and may raise its volume. The result is
    // not passed on: a device without the mute controls is still selected.
    KWUnmuteOutput();
    return HALVEX_OK;
}

// Ends the change notices only. The device and its control identifiers stay, so level and mute
// calls go on working on it.
int32_t WINAPI KWDeSelectOutputDevice() {
    CloseHandleOf(&g.outputHandle);
    return HALVEX_OK;
}

// Clears both mutes, then lifts the wave-out and speaker volumes to a floor if they are lower. The
// steps are not undone when a later one fails, so an error code can follow a partly completed
// change.
int32_t WINAPI KWUnmuteOutput() {
    if (g.outputDevice == kUnknown) return HALVEX_NO_DEVICE;
    if (g.speakersMuteId == kUnknown || g.waveOutMuteId == kUnknown) return HALVEX_NO_CONTROL;
    if (!WriteOne(g.outputMixer, g.speakersMuteId, 0) || !WriteOne(g.outputMixer, g.waveOutMuteId, 0))
        return HALVEX_CONTROL_FAILED;
    // A fifth of the wave-out maximum: 65535 gives 13107. Both volumes are compared with it and
    // are only ever raised, so a louder setting is kept.
    const DWORD floor = g.outputBounds.maximum / 5;
    DWORD raw;
    if (!ReadOne(g.outputMixer, g.waveOutVolumeId, &raw)) return HALVEX_CONTROL_FAILED;
    if (raw < floor) WriteOne(g.outputMixer, g.waveOutVolumeId, floor);
    g.speakersVolumeId = DestinationControl(g.outputMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                                            MIXERCONTROL_CONTROLTYPE_VOLUME);
    if (g.speakersVolumeId == kUnknown) return HALVEX_CONTROL_FAILED;
    if (!ReadOne(g.outputMixer, g.speakersVolumeId, &raw)) return HALVEX_CONTROL_FAILED;
    if (raw < floor) WriteOne(g.outputMixer, g.speakersVolumeId, floor);
    return HALVEX_OK;
}

int32_t WINAPI KWGetCurrentOutputLevel() {
    if (g.outputDevice == kUnknown) return HALVEX_NO_DEVICE;
    if (g.waveOutVolumeId == kUnknown) return HALVEX_NO_CONTROL;
    DWORD v[kMaxChannels] = {};
    if (!ReadValues(g.outputMixer, g.waveOutVolumeId, 2, v)) return HALVEX_CONTROL_FAILED;
    // Two channels are read and the first one alone makes the level.
    return LevelFromRaw(v[0], g.outputBounds);
}

int32_t WINAPI KWSetCurrentOutputLevel(int32_t level) {
    if (g.outputDevice == kUnknown) return HALVEX_NO_DEVICE;
    if (g.waveOutVolumeId == kUnknown) return HALVEX_NO_CONTROL;
    // One value goes to all channels, so a difference between left and right set through
    // KWSetCurrentOutputVolSetting is evened out.
    return WriteOne(g.outputMixer, g.waveOutVolumeId, RawFromLevel(level, g.outputBounds)) ? HALVEX_OK
                                                                                            : HALVEX_CONTROL_FAILED;
}

int32_t WINAPI KWGetCurrentOutputVolSetting(int32_t channels, int32_t* values) {
    return GetVolSetting(g.outputDevice, g.outputMixer, g.waveOutVolumeId, channels, values);
}

int32_t WINAPI KWSetCurrentOutputVolSetting(int32_t channels, int32_t* values) {
    return SetVolSetting(g.outputDevice, g.outputMixer, g.waveOutVolumeId, channels, values);
}

int32_t WINAPI KWGetNumberOfInputDevices() { return int32_t(Sys().waveInGetNumDevs()); }

int32_t WINAPI KWGetInputDeviceDescription(int32_t device, char* name) {
    std::string product;
    if (name) name[0] = '\0';
    if (!name || !ProductName<WAVEINCAPSA>(Sys().waveInGetDevCapsA, device, &product)) return HALVEX_NO_DEVICE;
    Copy(name, product.c_str());
    return HALVEX_OK;
}

// Searches with the local mixer number and stores the device last, once the mixer has been opened.
// After a failed lookup or open no input device is selected, and the other input calls answer
// HALVEX_NO_DEVICE. The source volume stays unknown until KWSelectInputSource is called.
int32_t WINAPI KWSelectInputDevice(int32_t device) {
    if (device < 0 || device >= KWGetNumberOfInputDevices()) return HALVEX_NO_DEVICE;
    UINT mixer = 0;
    g.inputDevice = g.inputMixer = kUnknown;
    g.sourceVolumeId = g.muxOrMixerId = g.recordVolumeId = g.recordMuteId = kUnknown;
    if (!MixerOfDevice(device, MIXER_OBJECTF_WAVEIN, &mixer)) return HALVEX_NO_DEVICE;
    const int32_t m = int32_t(mixer);
    const DWORD wavein = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    g.recordVolumeId = DestinationControl(m, wavein, MIXERCONTROL_CONTROLTYPE_VOLUME, &g.recordBounds);
    g.recordMuteId = DestinationControl(m, wavein, MIXERCONTROL_CONTROLTYPE_MUTE);
    g.muxOrMixerId = DestinationControl(m, wavein, MIXERCONTROL_CONTROLTYPE_MUX);
    // If this search fails too, muxOrMixerId stays unknown, which KWIsCurrentInputSourceSelected
    // takes as the sign that sources are chosen by their mutes.
    if (g.muxOrMixerId == kUnknown) g.muxOrMixerId = DestinationControl(m, wavein, MIXERCONTROL_CONTROLTYPE_MIXER);
    if (!OpenForNotices(&g.inputHandle, m)) return HALVEX_NO_DEVICE;
    g.inputMixer = m;
    g.inputDevice = device;
    return HALVEX_OK;
}

// Ends the change notices only; the device stays selected, and RecordingDevice still returns it.
int32_t WINAPI KWDeSelectInputDevice() {
    CloseHandleOf(&g.inputHandle);
    return HALVEX_OK;
}

int32_t WINAPI KWGetNumberOfInputSources() { return SourceCount(); }

int32_t WINAPI KWGetInputSourceDescription(int32_t index, char* name) {
    if (name) name[0] = '\0';
    std::string text;
    const int32_t r = SourceName(index, &text);
    if (r == HALVEX_OK) Copy(name, text.c_str());
    return r;
}

int32_t WINAPI KWGetMicrophoneSourceIndex() {
    const int32_t n = SourceCount();
    if (n < 0) return n;
    for (int32_t i = 0; i < n; ++i) {
        std::string name;
        // Any name with these three letters matches, whatever their case, and the first one wins.
        // A source whose name cannot be read is passed over.
        if (SourceName(i, &name) == HALVEX_OK && Lower(name).find("mic") != std::string::npos) return i;
    }
    return HALVEX_NO_CONTROL;
}

// The result is the identifier of a mute control on the output mixer, not a position, and fits
// KWGetMuteStatus and KWChangeMuteStatus.
int32_t WINAPI GetCDMuteIndex() {
    if (g.outputDevice == kUnknown) return kUnknown;
    return SourceControl(g.outputMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
                         MIXERCONTROL_CONTROLTYPE_MUTE);
}

// Goes by the kind of line rather than its name. The result is a position among the wave-in
// destination's source lines, also when the mixer has a MUX.
int32_t WINAPI KWGetCDAudioIndex() {
    if (g.inputDevice == kUnknown) return HALVEX_NO_DEVICE;
    MIXERLINEA destination, line;
    if (!Destination(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &destination)) return HALVEX_NO_CONTROL;
    for (DWORD s = 0; s < destination.cConnections; ++s)
        if (SourceLine(g.inputMixer, destination, s, &line) &&
            line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC)
            return int32_t(line.dwSource);
    return HALVEX_NO_CONTROL;
}

// Works in three stages: it opens the chosen source and closes the others in the way the mixer
// allows, finds that source's volume control for the input level calls, and makes sure recording
// is neither muted nor nearly silent. A failure in the first stage returns at once and leaves the
// former source volume in place; failures in the later stages do not change the result.
int32_t WINAPI KWSelectInputSource(int32_t index) {
    if (g.inputDevice == kUnknown) return HALVEX_NO_DEVICE;
    const int32_t n = SourceCount();
    if (n < 0 || index < 0 || index >= n) return HALVEX_NO_CONTROL;
    const int32_t m = g.inputMixer;
    MIXERLINEA destination, line;
    if (!Destination(m, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &destination)) return HALVEX_NO_CONTROL;
    MIXERCONTROLA control;
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> items;
    switch (InputLayout()) {
        case Layout::Mux:
            if (!MuxControl(&control) || !ReadItems(m, control, &items) || index >= int32_t(items.size()))
                return HALVEX_NO_CONTROL;
            // All items are written in one call, with exactly one set: index 1 of three gives 0,
            // 1, 0.
            for (size_t i = 0; i < items.size(); ++i) items[i].fValue = LONG(i) == index ? 1 : 0;
            if (!WriteItems(m, control, &items)) return HALVEX_NO_CONTROL;
            break;
        case Layout::Mixer:
            if (!MixerControl(&control)) return HALVEX_NO_CONTROL;
            // One item at a time; an item that cannot be changed leaves the others as chosen.
            for (int32_t i = 0; i < n && i < int32_t(control.cMultipleItems); ++i) {
                // The items are read afresh for each change, so each write differs from the
                // mixer's present state in one item at most, even after an earlier write was
                // refused.
                if (!ReadItems(m, control, &items)) continue;
                items[i].fValue = i == index ? 1 : 0;
                WriteItems(m, control, &items);
            }
            break;
        case Layout::Mute: {
            if (index >= int32_t(destination.cConnections)) return HALVEX_NO_CONTROL;
            // Every source that cannot be muted or unmuted as asked makes the selection fail: a
            // second open source would be recorded too.
            bool ok = true;
            for (DWORD s = 0; s < destination.cConnections; ++s) {
                // Lines without a mute control are left as they are and do not count as a failure.
                if (!SourceLine(m, destination, s, &line) ||
                    !ControlOfLine(m, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &control))
                    continue;
                DWORD value;
                if (!ReadOne(m, int32_t(control.dwControlID), &value) ||
                    !WriteOne(m, int32_t(control.dwControlID), int32_t(s) == index ? 0 : 1))
                    ok = false;
            }
            // The loop has visited all lines by now, so the mutes that could be changed stay
            // changed.
            if (!ok) return HALVEX_NO_CONTROL;
            break;
        }
    }
    // The source's volume: the line named as the source, else the line at the same position.
    std::string name;
    SourceName(index, &name);
    // Forgotten before the search, so that a source without a volume control does not inherit the
    // one of the source before.
    g.sourceVolumeId = kUnknown;
    bool found = false;
    for (DWORD s = 0; s < destination.cConnections && !found; ++s) {
        if (!SourceLine(m, destination, s, &line)) continue;
        line.szName[sizeof line.szName - 1] = '\0';
        if (name == line.szName) found = true;
    }
    if (found || SourceLine(m, destination, DWORD(index), &line)) {
        if (ControlOfLine(m, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &control))
            g.sourceVolumeId = Found(control, &g.sourceBounds);
    }
    if (g.recordMuteId != kUnknown) WriteOne(m, g.recordMuteId, 0);
    const int32_t level = InputLevel();
    // The test for 0 leaves out the negative error codes. With a maximum of 65535, level 19 is
    // written as 12451 and reads back as 19, so choosing the source again does not write it again.
    if (level >= 0 && level < 19) SetInputLevel(19);
    DWORD raw;
    // Five hundredths of the maximum, so 65535 gives 3276. The product is taken in 64 bits because
    // a large maximum times 5 does not fit in 32. The figure counts only if the record volume is
    // known, which the next test checks first.
    const DWORD floor = DWORD(uint64_t(g.recordBounds.maximum) * 5 / 100);
    if (g.recordVolumeId != kUnknown && ReadOne(m, g.recordVolumeId, &raw) && raw < floor)
        WriteOne(m, g.recordVolumeId, floor);
    return HALVEX_OK;
}

// Answers 1 or 0 only; a missing device, a bad index and a failed read all count as not selected.
int32_t WINAPI KWIsCurrentInputSourceSelected(int32_t index) {
    if (g.inputDevice == kUnknown) return 0;
    const int32_t n = SourceCount();
    if (n < 0 || index < 0) return 0;
    if (g.muxOrMixerId != kUnknown) {
        if (index >= n) return 0;
        // KWGetMixMuxSetting returns -1 on failure, so the comparison with 1 turns that into 0 as
        // well.
        return KWGetMixMuxSetting(g.inputMixer, g.muxOrMixerId, index) == 1 ? 1 : 0;
    }
    MIXERLINEA destination, line;
    MIXERCONTROLA control;
    DWORD value;
    if (!Destination(g.inputMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &destination) ||
        !SourceLine(g.inputMixer, destination, DWORD(index), &line) ||
        !ControlOfLine(g.inputMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &control) ||
        !ReadOne(g.inputMixer, int32_t(control.dwControlID), &value))
        return 0;
    // Without a MUX or MIXER control the open source is the one that is not muted, hence the
    // reversed sense.
    return value == 0 ? 1 : 0;
}

// Asks the mixer anew at each call instead of using muxOrMixerId, which does not record the kind
// found. Both type calls give 0 when sources are chosen by muting.
int32_t WINAPI KWIsMixerMuxType() { return HasInputControl(MIXERCONTROL_CONTROLTYPE_MUX) ? 1 : 0; }

int32_t WINAPI KWIsMixerMixerType() { return HasInputControl(MIXERCONTROL_CONTROLTYPE_MIXER) ? 1 : 0; }

int32_t WINAPI KWGetCurrentInputLevel() { return InputLevel(); }

int32_t WINAPI KWSetCurrentInputLevel(int32_t level) { return SetInputLevel(level); }

int32_t WINAPI KWGetCurrentInputVolSetting(int32_t channels, int32_t* values) {
    return GetVolSetting(g.inputDevice, g.inputMixer, g.sourceVolumeId, channels, values);
}

int32_t WINAPI KWSetCurrentInputVolSetting(int32_t channels, int32_t* values) {
    return SetVolSetting(g.inputDevice, g.inputMixer, g.sourceVolumeId, channels, values);
}

// Works on the mixer and control passed in, independent of the selection. The item's value is
// returned as the driver gave it, or -1 on failure. A failed control lookup also shows a message
// box, which holds up the calling thread until it is closed.
int32_t WINAPI KWGetMixMuxSetting(int32_t mixer, int32_t controlId, int32_t index) {
    MIXERCONTROLA control;
    if (!ControlById(mixer, controlId, &control)) {
        MessageBoxA(GetDesktopWindow(), "Cannot Get Mixer Information", "", MB_OK);
        return -1;
    }
    // A control with a single value reports 0 items, so every index is refused for it.
    if (index < 0 || DWORD(index) >= control.cMultipleItems) return -1;
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> items;
    // The vector's size comes from the item count the driver reports. The exception is caught here
    // because it must not leave a function with C linkage that other modules call.
    try {
        if (!ReadItems(mixer, control, &items)) return -1;
    } catch (const std::bad_alloc&) {
        MessageBoxA(GetDesktopWindow(), "Cannot Allocate Memory for Mixer", "", MB_OK);
        return -1;
    }
    return int32_t(items[index].fValue);
}

// Each pointer may be null. Controls that were not found come out as -1. The wave-out volume
// belongs to the output mixer, the other three to the input mixer.
void WINAPI KWGetVolumeIDs(int32_t* waveOutVolume, int32_t* recordVolume, int32_t* muxOrMixer, int32_t* sourceVolume) {
    if (waveOutVolume) *waveOutVolume = g.waveOutVolumeId;
    if (recordVolume) *recordVolume = g.recordVolumeId;
    if (muxOrMixer) *muxOrMixer = g.muxOrMixerId;
    if (sourceVolume) *sourceVolume = g.sourceVolumeId;
}

// The control must be one of the output mixer, since the identifier is looked up there. Zero means
// not muted.
int32_t WINAPI KWGetMuteStatus(int32_t control) {
    DWORD value;
    if (g.outputMixer == kUnknown || !ReadOne(g.outputMixer, control, &value)) return HALVEX_CONTROL_FAILED;
    return int32_t(value);
}

// One value is written for all channels: 0 opens the line and 1 mutes it.
int32_t WINAPI KWChangeMuteStatus(int32_t control, int32_t value) {
    if (g.outputMixer == kUnknown || !WriteOne(g.outputMixer, control, DWORD(value))) return HALVEX_NO_DEVICE;
    return HALVEX_OK;
}

}  // extern "C"
