#include "SettingsDialog.h"

#include <commctrl.h>

#include <string>

#include "Blocks.h"
#include "EffectPlugin.h"

namespace plugin {

namespace {

constexpr int kFirstTrack = 100;
constexpr int kFirstLabel = 200;

struct DialogState {
    void* block;
    const std::vector<Slider>* sliders;
};

// An in-memory dialog template, written word by word.
class Template {
public:
    void Align() {
        while (words_.size() % 2) words_.push_back(0);
    }
    void Dword(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void Word(WORD v) { words_.push_back(v); }
    void Text(const char* s) {
        for (; *s; ++s) words_.push_back(static_cast<unsigned char>(*s));
        words_.push_back(0);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const char* className,
              const char* text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(x); Word(y); Word(cx); Word(cy); Word(id);
        if (className) {
            Text(className);
        } else {
            Word(0xFFFF);
            Word(atom);
        }
        Text(text);
        Word(0);
    }
    std::vector<WORD> words_;
};

int ValueOf(const void* block, const Slider& s) {
    const int v = s.wide ? BlockGet<int32_t>(block, s.offset) : BlockGet<int16_t>(block, s.offset);
    return v < s.minimum || v > s.maximum ? s.fallback : v;
}

void ShowValue(HWND dialog, int i, const Slider& s, int value) {
    const std::string text = std::string(s.label) + ": " + std::to_string(value) + " " + s.unit;
    SetDlgItemTextA(dialog, kFirstLabel + i, text.c_str());
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<DialogState*>(lParam);
        for (size_t i = 0; i < state->sliders->size(); ++i) {
            const Slider& s = (*state->sliders)[i];
            HWND track = GetDlgItem(dialog, kFirstTrack + static_cast<int>(i));
            SendMessageA(track, TBM_SETRANGEMIN, FALSE, s.minimum);
            SendMessageA(track, TBM_SETRANGEMAX, FALSE, s.maximum);
            const int value = ValueOf(state->block, s);
            SendMessageA(track, TBM_SETPOS, TRUE, value);
            ShowValue(dialog, static_cast<int>(i), s, value);
        }
        return TRUE;
    }
    case WM_HSCROLL:
        if (state)
            for (size_t i = 0; i < state->sliders->size(); ++i)
                if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kFirstTrack + static_cast<int>(i)))
                    ShowValue(dialog, static_cast<int>(i), (*state->sliders)[i],
                              static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0)));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            for (size_t i = 0; i < state->sliders->size(); ++i) {
                const Slider& s = (*state->sliders)[i];
                const int v = static_cast<int>(
                    SendMessageA(GetDlgItem(dialog, kFirstTrack + static_cast<int>(i)), TBM_GETPOS, 0, 0));
                if (s.wide) BlockSet<int32_t>(state->block, s.offset, v);
                else BlockSet<int16_t>(state->block, s.offset, static_cast<int16_t>(v));
            }
            EndDialog(dialog, kEffectOk);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, kEffectCancelled);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, kEffectCancelled);
        return TRUE;
    }
    return FALSE;
}

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

int32_t ShowSliderDialog(HWND owner, const char* caption, void* block, const std::vector<Slider>& sliders) {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const short rowHeight = 30, width = 220;
    const short buttonsTop = static_cast<short>(8 + rowHeight * sliders.size());
    Template t;
    t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    t.Word(static_cast<WORD>(2 * sliders.size() + 2));
    t.Word(0); t.Word(0); t.Word(width); t.Word(static_cast<WORD>(buttonsTop + 22));
    t.Word(0);  // no menu
    t.Word(0);  // the standard dialog class
    t.Text(caption);
    t.Word(8);
    t.Text("MS Sans Serif");
    for (size_t i = 0; i < sliders.size(); ++i) {
        const short y = static_cast<short>(8 + rowHeight * i);
        t.Item(SS_LEFT, 7, y, width - 14, 8, static_cast<WORD>(kFirstLabel + i), 0x0082, nullptr, sliders[i].label);
        t.Item(TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 7, static_cast<short>(y + 10), width - 14, 16,
               static_cast<WORD>(kFirstTrack + i), 0, TRACKBAR_CLASSA, "");
    }
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, width - 118, buttonsTop, 52, 14, IDOK, 0x0080, nullptr, "OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, width - 59, buttonsTop, 52, 14, IDCANCEL, 0x0080, nullptr, "Cancel");
    DialogState state{block, &sliders};
    const INT_PTR result = DialogBoxIndirectParamA(ThisModule(), reinterpret_cast<LPCDLGTEMPLATEA>(t.words_.data()),
                                                   owner, DialogProc, reinterpret_cast<LPARAM>(&state));
    return static_cast<int32_t>(result);
}

void CopyInfoText(char* buffer, const char* text) {
    lstrcpynA(buffer, text, kEffectTextBytes);
}

}  // namespace plugin
