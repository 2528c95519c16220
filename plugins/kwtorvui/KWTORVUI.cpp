// KWTORVUI.DLL: the user-interface library of the "Sound Warmer" effect, whose engine is KWECHO32.DLL.
// It reports the effect and shows the settings dialog that fills the 104-byte parameter block.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Blocks.h"
#include "EffectPlugin.h"
#include "resource.h"

// Describes the echo effect to the host and edits its settings in the caller's block.
// ShowEffectDialog stores the status, the format and the fixed words, then runs a modal dialog;
// InitWarmDialog loads the controls from the block and AcceptWarmDialog writes them back. Once the
// dialog has closed, the status word in the block tells OK from Cancel. DllMain must have stored
// the module handle before then, because the dialogs and the help text are looked up in this DLL.
EFFECT_UI_EXPORTS(EFFECT_DECLARE_EXPORT)

namespace {

constexpr int32_t kStatusOpen = 0;
constexpr int32_t kStatusAccepted = 1;
constexpr int32_t kStatusCancelled = 2;
constexpr size_t kHelpBytes = 65535;

HINSTANCE module = nullptr;
// One settings dialog at a time: its block and its slider.
void* dialogBlock = nullptr;
HWND amountSlider = nullptr;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Empty settings get their defaults before the controls are set from them, so a zero-filled block
// opens at 35 percent on both channels. The defaults stay in the block even if the user cancels.
void InitWarmDialog(HWND dialog, void* block) {
    amountSlider = GetDlgItem(dialog, IDC_AMOUNT);
    // The range must be set before TBM_SETPOS, because a trackbar clamps its position to the range
    // in force.
    SendMessageA(amountSlider, TBM_SETRANGE, FALSE, MAKELPARAM(warm::kAmountMin, warm::kAmountMax));
    SendMessageA(amountSlider, TBM_SETPAGESIZE, 0, 5);
    SendMessageA(amountSlider, TBM_SETLINESIZE, 0, 5);
    SendMessageA(amountSlider, TBM_SETTICFREQ, 5, 0);
    CheckRadioButton(dialog, IDC_LEFT, IDC_BOTH, IDC_BOTH);
    for (int id : {IDC_STEREO_GROUP, IDC_LEFT, IDC_RIGHT, IDC_BOTH}) EnableWindow(GetDlgItem(dialog, id), TRUE);
    if (!BlockGet<int16_t>(block, warm::kLeftFlag) && !BlockGet<int16_t>(block, warm::kRightFlag) &&
        !BlockGet<int16_t>(block, warm::kBothFlag))
        BlockSet<int16_t>(block, warm::kBothFlag, 1);
    if (BlockGet<int16_t>(block, warm::kFixed35) == 0) BlockSet<int16_t>(block, warm::kFixed35, 35);
    if (BlockGet<int16_t>(block, warm::kAmount) == 0) BlockSet<int16_t>(block, warm::kAmount, warm::kAmountDefault);
    ShowWindow(GetDlgItem(dialog, IDC_PREVIEW), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_PRESETS), SW_HIDE);
    CheckDlgButton(dialog, IDC_LEFT, BlockGet<int16_t>(block, warm::kLeftFlag) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_RIGHT, BlockGet<int16_t>(block, warm::kRightFlag) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_BOTH, BlockGet<int16_t>(block, warm::kBothFlag) ? BST_CHECKED : BST_UNCHECKED);
    SendMessageA(amountSlider, TBM_SETPOS, TRUE, BlockGet<int16_t>(block, warm::kAmount));
    // The channel choice is offered for stereo only. The format comes from the block, so
    // ShowEffectDialog must store it before the dialog opens.
    const bool stereo = BlockFormat(block, warm::kFormat).nChannels == 2;
    for (int id : {IDC_STEREO_GROUP, IDC_LEFT, IDC_RIGHT, IDC_BOTH}) EnableWindow(GetDlgItem(dialog, id), stereo);
    BlockSet<int16_t>(block, 20, 0);
}

// The echo engine's Setup takes only the mode and the amount from the block; the three flags are
// what InitWarmDialog restores the radio buttons from.
void AcceptWarmDialog(HWND dialog, void* block) {
    BlockSet<int16_t>(block, warm::kFixed35, 35);
    BlockSet<int16_t>(block, warm::kAmount, static_cast<int16_t>(SendMessageA(amountSlider, TBM_GETPOS, 0, 0)));
    const bool left = Checked(dialog, IDC_LEFT), right = Checked(dialog, IDC_RIGHT);
    BlockSet<int16_t>(block, warm::kLeftFlag, left);
    BlockSet<int16_t>(block, warm::kRightFlag, right);
    BlockSet<int16_t>(block, warm::kBothFlag, Checked(dialog, IDC_BOTH));
    BlockSet<int16_t>(block, 46, 0);
    // Left wins over right, and with neither checked the mode is both, so the word is always 1, 2
    // or 3.
    BlockSet<int32_t>(block, warm::kMode, left ? kChannelLeft : right ? kChannelRight : kChannelBoth);
    BlockSet<int16_t>(block, 20, 0);
    BlockSet<int32_t>(block, warm::kStatus, kStatusAccepted);
}

INT_PTR CALLBACK HelpProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, IDC_HELP_TEXT, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_HELP_CLOSE || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// Copies the help resource into a zeroed buffer, because resource data need not end in a null
// byte. Without the memory or the resource it returns and shows nothing.
void ShowHelp(HWND owner) {
    char* text = static_cast<char*>(std::calloc(kHelpBytes + 1, 1));
    if (!text) return;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDR_WARM_HELP_TEXT), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (bytes && size > 0) {
        // The block holds one byte more than it copies, so the text always ends.
        std::memcpy(text, bytes, size < kHelpBytes ? size : kHelpBytes);
        DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_WARM_HELP), owner, HelpProc, reinterpret_cast<LPARAM>(text));
    }
    if (loaded) FreeResource(loaded);
    std::free(text);
}

INT_PTR CALLBACK WarmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        dialogBlock = reinterpret_cast<void*>(lParam);
        if (!dialogBlock) {
            EndDialog(dialog, kEffectInvalidParameter);
            return TRUE;
        }
        InitWarmDialog(dialog, dialogBlock);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            AcceptWarmDialog(dialog, dialogBlock);
            EndDialog(dialog, 0);
            return TRUE;
        case IDCANCEL:
            BlockSet<int32_t>(dialogBlock, warm::kStatus, kStatusCancelled);
            EndDialog(dialog, 0);
            return TRUE;
        case IDC_HELP_BUTTON:
            ShowHelp(dialog);
            return TRUE;
        case IDC_LEFT:
        case IDC_RIGHT:
            if (HIWORD(wParam) == BN_CLICKED && Checked(dialog, LOWORD(wParam))) {
                SetFocus(GetDlgItem(dialog, IDC_BOTH));
                // Checked after the focus move, so the clicked button ends up as the checked one
                // whatever the focus change did to the group.
                CheckRadioButton(dialog, IDC_LEFT, IDC_BOTH, LOWORD(wParam));
            }
            return TRUE;
        }
        break;
    case WM_CLOSE:
        BlockSet<int32_t>(dialogBlock, warm::kStatus, kStatusCancelled);
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    module = instance;
    return TRUE;
}

// Each text buffer must hold kEffectTextBytes bytes: lstrcpynA limits the copy to that size,
// closing null included, and cannot know the caller's real size.
extern "C" int32_t WINAPI GetEffectInfo(char* name, char* description, char* iconFile, char* engineFile,
                                        int32_t* paramBlockBytes) {
    if (!name || !description || !engineFile || !paramBlockBytes) return kEffectInvalidParameter;
    // A missing icon buffer is the one the copy would fault on.
    if (!iconFile) return kEffectInfoException;
    lstrcpynA(name, "Sound Warmer", kEffectTextBytes);
    lstrcpynA(description, "Sound Warmer Effect", kEffectTextBytes);
    lstrcpynA(iconFile, "WARM.ICO", kEffectTextBytes);
    lstrcpynA(engineFile, "KWECHO32.DLL", kEffectTextBytes);
    *paramBlockBytes = static_cast<int32_t>(warm::kBytes);
    return kEffectOk;
}

extern "C" int32_t WINAPI ShowEffectDialog(HWND owner, HWND, const char*, WAVEFORMATEX format, void* block) {
    if (!block || !owner) return kEffectInvalidParameter;
    // Reset first, since a block kept from an earlier run may still say accepted or cancelled.
    BlockSet<int32_t>(block, warm::kStatus, kStatusOpen);
    BlockSet<WAVEFORMATEX>(block, warm::kFormat, format);
    BlockSet<int32_t>(block, 0, 1);
    BlockSet<int32_t>(block, 4, 0);
    BlockSet<int32_t>(block, 8, 2);
    BlockSet<int32_t>(block, 12, 0);
    // Below 2,000 values a second the length passes the 16-bit word: it keeps the word's largest value.
    const double values = static_cast<double>(format.nChannels) * format.nSamplesPerSec;
    // 65,520 values in ms: 44,100 Hz stereo is 88,200 values a second and gives 742 after
    // truncation, 8,000 Hz mono gives 8,190. A zero rate or channel count gives 0 instead of a
    // division by zero.
    const double spanMs = values > 0 ? std::min(65520000.0 / values, 32767.0) : 0;
    BlockSet<int16_t>(block, warm::kSpanMs, static_cast<int16_t>(spanMs));
    // Registers the trackbar class, without which the dialog holding the slider could not be
    // created.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const INT_PTR result =
        DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_WARM), owner, WarmProc, reinterpret_cast<LPARAM>(block));
    // Non-zero is -1 when the dialog could not be created, or the code WarmProc ended it with.
    if (result != 0) return static_cast<int32_t>(result);
    const int32_t status = BlockGet<int32_t>(block, warm::kStatus);
    // Cancelling comes back as 2, the raw status word.
    return status == kStatusAccepted ? kEffectOk : status;
}
