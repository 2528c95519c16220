// The two user-interface entries of the plug-ins whose dialog is a row of sliders.
#include "EffectPlugin.h"
#include "SettingsDialog.h"

// Declares both entries as exported with C linkage; the definitions below must keep to these
// signatures.
EFFECT_UI_EXPORTS(EFFECT_DECLARE_EXPORT)

extern "C" int32_t WINAPI GetEffectInfo(char* name, char* description, char* iconFile, char* engineFile,
                                        int32_t* paramBlockBytes) {
    // Checked before anything is copied, so a refused call leaves all the buffers untouched.
    if (!name || !description || !iconFile || !engineFile || !paramBlockBytes) return kEffectInvalidParameter;
    const plugin::EffectInfo& info = plugin::Info();
    plugin::CopyInfoText(name, info.name);
    plugin::CopyInfoText(description, info.description);
    plugin::CopyInfoText(iconFile, info.iconFile);
    plugin::CopyInfoText(engineFile, info.engineFile);
    *paramBlockBytes = info.blockBytes;
    return kEffectOk;
}

extern "C" int32_t WINAPI ShowEffectDialog(HWND owner, HWND, const char*, WAVEFORMATEX format, void* block) {
    if (!block || !owner) return kEffectInvalidParameter;
    // Runs before the dialog, so what it writes stays in the block even when the user cancels; the
    // slider values are written only on OK.
    plugin::PrepareBlock(block, format);
    return plugin::ShowSliderDialog(owner, plugin::Info().name, block, plugin::Sliders(), plugin::Presets());
}
