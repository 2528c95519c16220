/*
 * Builds a dialog template in memory from lists of sliders and presets, runs it modally and moves
 * values between the trackbars and the parameter block. ShowSliderDialog lays out the controls
 * through AddControls, puts the header in front and hands DialogProc a DialogState. The procedure
 * loads the block into the sliders at the start and writes it back only on OK. Controls are found
 * by id, a base plus the index in the list, so the layout and the procedure must use the same
 * bases.
 */
#include "SettingsDialog.h"

#include <commctrl.h>

#include <string>

#include "Blocks.h"
#include "EffectPlugin.h"

namespace plugin {

namespace {

// Slider 3 has track 103, value text 203, name 303 and heading 403. The bases lie 100 apart, so
// more than 100 sliders would make ids collide.
constexpr int kFirstTrack = 100;
constexpr int kFirstLabel = 200;  // "label: value unit", or the value over an upright slider
constexpr int kFirstName = 300;   // the label under an upright slider
constexpr int kFirstHeading = 400;
constexpr int kFirstPreset = 500;

// Borrowed pointers; what they point to must outlive the modal call.
struct DialogState {
    void* block;
    const std::vector<Slider>* sliders;
    const std::vector<Preset>* presets;
};

// An in-memory dialog template, written word by word.
class Template {
public:
    // Each item of a template must start on a DWORD boundary; as words_ holds 16-bit words, one
    // zero at most is added.
    void Align() {
        while (words_.size() % 2) words_.push_back(0);
    }
    void Dword(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void Word(WORD v) { words_.push_back(v); }
    void Text(const char* s) {
        // Widens each byte to one UTF-16 unit. The unsigned cast keeps 0xE9 as 0x00E9 instead of
        // sign-extending it to 0xFFE9.
        for (; *s; ++s) words_.push_back(static_cast<unsigned char>(*s));
        words_.push_back(0);
    }
    // Appends one control in the field order Windows expects. A className takes precedence over
    // the atom.
    void Item(DWORD style, int x, int y, int cx, int cy, int id, WORD atom, const char* className,
              const char* text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x)); Word(static_cast<WORD>(y)); Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy)); Word(static_cast<WORD>(id));
        if (className) {
            Text(className);
        } else {
            // 0xFFFF announces that a class atom follows in place of a name.
            Word(0xFFFF);
            Word(atom);
        }
        Text(text);
        // No creation data.
        Word(0);
    }
    std::vector<WORD> words_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;
constexpr int kWidth = 236;
constexpr int kColumn = 22;  // width of one upright slider's column

// An upright trackbar has its lowest position at the top: its positions count down from the
// maximum, so that up is more.
int Position(const Slider& s, int value) { return s.upright ? s.maximum - value : value; }
// The inverse of Position: with a maximum of 12, value 5 sits at position 7, and position 7 reads
// back as 5.
int ValueAt(const Slider& s, int position) { return s.upright ? s.maximum - position : position; }

int ValueOf(const void* block, const Slider& s) {
    const int raw = s.wide ? BlockGet<int32_t>(block, s.offset) : BlockGet<int16_t>(block, s.offset);
    // Rounds to the nearest step, halves away from zero: with scale 10, 26 gives 31 / 10 = 3 and
    // -26 gives -31 / 10 = -3. The range test then applies to the scaled-down value.
    const int v = s.scale > 1 ? (raw >= 0 ? raw + s.scale / 2 : raw - s.scale / 2) / s.scale : raw;
    return v < s.minimum || v > s.maximum ? s.fallback : v;
}

int SliderValue(HWND dialog, size_t i, const Slider& s) {
    const int pos =
        static_cast<int>(SendMessageA(GetDlgItem(dialog, kFirstTrack + static_cast<int>(i)), TBM_GETPOS, 0, 0));
    return ValueAt(s, pos);
}

void ShowValue(HWND dialog, size_t i, const Slider& s, int value) {
    std::string text;
    if (s.upright) text = (value > 0 ? "+" : "") + std::to_string(value);
    else text = std::string(s.label) + ": " + std::to_string(value) + " " + s.unit;
    SetDlgItemTextA(dialog, kFirstLabel + static_cast<int>(i), text.c_str());
}

void SetSlider(HWND dialog, size_t i, const Slider& s, int value) {
    if (value < s.minimum) value = s.minimum;
    if (value > s.maximum) value = s.maximum;
    // TBM_SETPOS sends no scroll message to the dialog, so the text has to be refreshed here too.
    SendMessageA(GetDlgItem(dialog, kFirstTrack + static_cast<int>(i)), TBM_SETPOS, TRUE, Position(s, value));
    ShowValue(dialog, i, s, value);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it; some messages arrive before that.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<DialogState*>(lParam);
        for (size_t i = 0; i < state->sliders->size(); ++i) {
            const Slider& s = (*state->sliders)[i];
            HWND track = GetDlgItem(dialog, kFirstTrack + static_cast<int>(i));
            // The range goes in before the position, because a trackbar forces its position into
            // the current range. An upright slider from -12 to 12 runs over positions 0 to 24.
            SendMessageA(track, TBM_SETRANGEMIN, FALSE, s.upright ? 0 : s.minimum);
            SendMessageA(track, TBM_SETRANGEMAX, FALSE, s.upright ? s.maximum - s.minimum : s.maximum);
            SetSlider(dialog, i, s, ValueOf(state->block, s));
        }
        return TRUE;
    }
    // Horizontal tracks report through WM_HSCROLL and upright ones through WM_VSCROLL, both with
    // the track's handle in lParam. Only the text changes here, not the block.
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (state)
            for (size_t i = 0; i < state->sliders->size(); ++i)
                if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kFirstTrack + static_cast<int>(i)))
                    ShowValue(dialog, i, (*state->sliders)[i], SliderValue(dialog, i, (*state->sliders)[i]));
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            for (size_t i = 0; i < state->sliders->size(); ++i) {
                const Slider& s = (*state->sliders)[i];
                // Every slider is written, moved or not, as the value it shows: a stored 26 at
                // scale 10 shows as 3 and goes back as 30.
                const int v = SliderValue(dialog, i, s) * s.scale;
                if (s.wide) BlockSet<int32_t>(state->block, s.offset, v);
                else BlockSet<int16_t>(state->block, s.offset, static_cast<int16_t>(v));
            }
            EndDialog(dialog, kEffectOk);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, kEffectCancelled);
            return TRUE;
        }
        // An id below kFirstPreset wraps to a huge number here, which is why the id itself is
        // tested as well.
        const size_t preset = static_cast<size_t>(id - kFirstPreset);
        if (state && id >= kFirstPreset && preset < state->presets->size()) {
            for (const auto& value : (*state->presets)[preset].values)
                if (value.first < state->sliders->size())
                    SetSlider(dialog, value.first, (*state->sliders)[value.first], value.second);
            return TRUE;
        }
        break;
    }
    case WM_CLOSE:
        EndDialog(dialog, kEffectCancelled);
        return TRUE;
    }
    return FALSE;
}

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    // Looks the module up by an address inside it, which gives the library holding this code and
    // not the host program. The reference count stays as it was, so no FreeLibrary is due.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// The controls of the dialog, in dialog units; returns the height used above the buttons.
int AddControls(Template& t, const std::vector<Slider>& sliders, const std::vector<Preset>& presets, int& count) {
    int y = 8, column = 0;
    bool inBank = false;
    for (size_t i = 0; i < sliders.size(); ++i) {
        const Slider& s = sliders[i];
        const int id = static_cast<int>(i);
        // The next column would end at 7 + (column + 2) * 22, which must stay within 229: column 9
        // ends at 227 and fits, so a row holds ten sliders.
        const bool newRow = s.heading || !s.upright || !inBank || 7 + (column + 2) * kColumn > kWidth - 7;
        // Sliders of one bank share y, so the row's height is added only when the row ends, here
        // or after the loop.
        if (inBank && newRow) y += 70;
        if (newRow) column = 0;
        else ++column;
        inBank = s.upright;
        if (s.heading) {
            t.Item(SS_LEFT, 7, y, kWidth - 14, 8, kFirstHeading + id, kStaticAtom, nullptr, s.heading);
            // count must match the items written, since the template header tells Windows how many
            // to read.
            ++count;
            y += 10;
        }
        if (s.upright) {
            const int x = 7 + column * kColumn;
            t.Item(SS_CENTER, x, y, kColumn, 8, kFirstLabel + id, kStaticAtom, nullptr, "");
            t.Item(TBS_VERT | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP, x + 3, y + 9, kColumn - 6, 48, kFirstTrack + id, 0,
                   TRACKBAR_CLASSA, "");
            t.Item(SS_CENTER, x, y + 58, kColumn, 8, kFirstName + id, kStaticAtom, nullptr, s.label);
            count += 3;
        } else {
            t.Item(SS_LEFT, 7, y, kWidth - 14, 8, kFirstLabel + id, kStaticAtom, nullptr, s.label);
            t.Item(TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 7, y + 10, kWidth - 14, 16, kFirstTrack + id, 0,
                   TRACKBAR_CLASSA, "");
            count += 2;
            y += 30;
        }
    }
    if (inBank) y += 70;
    // The presets in rows of four.
    for (size_t i = 0; i < presets.size(); ++i) {
        const int x = 7 + static_cast<int>(i % 4) * 56;
        if (i > 0 && i % 4 == 0) y += 18;
        t.Item(BS_PUSHBUTTON | WS_TABSTOP, x, y, 52, 14, kFirstPreset + static_cast<int>(i), kButtonAtom, nullptr,
               presets[i].caption);
        ++count;
    }
    if (!presets.empty()) y += 22;
    return y;
}

}  // namespace

int32_t ShowSliderDialog(HWND owner, const char* caption, void* block, const std::vector<Slider>& sliders,
                         const std::vector<Preset>& presets) {
    // Registers the trackbar class; without it the tracks, and so the dialog, could not be
    // created.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The items are built apart because the header before them needs their number and the final
    // height.
    Template items;
    // Starts at 2 for OK and Cancel.
    int count = 2;
    const int buttonsTop = AddControls(items, sliders, presets, count);
    items.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, kWidth - 118, buttonsTop, 52, 14, IDOK, kButtonAtom, nullptr, "OK");
    items.Item(BS_PUSHBUTTON | WS_TABSTOP, kWidth - 59, buttonsTop, 52, 14, IDCANCEL, kButtonAtom, nullptr, "Cancel");
    Template t;
    t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    t.Word(static_cast<WORD>(count));
    t.Word(0); t.Word(0); t.Word(kWidth); t.Word(static_cast<WORD>(buttonsTop + 22));
    t.Word(0);  // no menu
    t.Word(0);  // the standard dialog class
    t.Text(caption);
    // DS_SETFONT requires a point size and a face name right after the caption.
    t.Word(8);
    t.Text("MS Sans Serif");
    // The items were padded relative to their own start, so they must be joined on at a DWORD
    // boundary to stay aligned.
    t.Align();
    t.words_.insert(t.words_.end(), items.words_.begin(), items.words_.end());
    DialogState state{block, &sliders, &presets};
    const INT_PTR result = DialogBoxIndirectParamA(ThisModule(), reinterpret_cast<LPCDLGTEMPLATEA>(t.words_.data()),
                                                   owner, DialogProc, reinterpret_cast<LPARAM>(&state));
    return static_cast<int32_t>(result);
}

void CopyInfoText(char* buffer, const char* text) {
    // The limit counts the terminator, so at most 255 characters are copied.
    lstrcpynA(buffer, text, kEffectTextBytes);
}

}  // namespace plugin
