// The Effects menu and the editor's run of a plug-in effect on the current document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "editor/EffectHost.h"
#include "services/ResultCodes.h"

class TMainForm;
namespace vcl {
class TMenuItem;
class TObject;
}  // namespace vcl

// Reaches into the main window on behalf of the effect commands (a friend of the window).
class TEffectCommands {
public:
    static void AddMenuItems(TMainForm& form);
    static void FreeMenuItems(TMainForm& form);
    static void SampleEffectMenuItemClick(TMainForm& form, vcl::TMenuItem* item);
    static void SampleEffectsPopupMenuItemClick(TMainForm& form, vcl::TMenuItem* item);
    static void RecordCleanerMenuClick(TMainForm& form);
    // The Effects item that shortcut button 1..5 runs: the first whose caption has the button's text
    // ("Qualize", "Fade", "Normalize", "Echo", "Mix" or "Mi&x"); null when no plug-in has one.
    static vcl::TMenuItem* ShortcutTarget(TMainForm& form, int button);
    static void EffectsButtonClick(TMainForm& form, int button);
    static void MoreEffectsButtonClick(TMainForm& form);
    static void CommonMenuClick(TMainForm& form, vcl::TMenuItem* item);
    // 0, 129 (quietly) or the id shown.
    static TStringId ShowEffectSettings(TMainForm& form, TEffectPlugin* plugin);
    // 0 or the id shown; on success the processed file is the working copy and the old one the undo file.
    static TStringId RunEffectTask(TMainForm& form, TEffectPlugin* plugin, const std::string& caption);
    static void RefreshDocumentAfterEffect(TMainForm& form, bool wasFullyZoomedOut);

    // The run's job from the current document: working copy, format, selection and caret in bytes.
    static bool MakeJob(TMainForm& form, const std::string& source, TEffectStreamJob& job);
    // Runs the job's engine on a worker thread under the modal progress window (task kind 5 or 7);
    // abort is called from this thread when the user cancels. 0, 129 or a message id (not shown).
    static TStringId RunEffectWorker(TMainForm& form, int32_t kind, const TEffectEngineCalls& engine,
                                     const TEffectStreamJob& job, const std::string& caption,
                                     std::function<void()> abort);
    // Working copy -> undo file, result -> working copy. 0, or 137 with the working copy back.
    static TStringId SwapInResult(TMainForm& form, const std::string& result);
    static void ReleaseLocks(TMainForm& form);
    static void TakeLocks(TMainForm& form);
    static bool ShowsWholeFile(TMainForm& form);
    // The format change of the edit engine under the progress window; 0 or the id it has shown.
    static TStringId ChangeFormat(TMainForm& form, const std::string& source, const std::string& target,
                                  uint32_t rate, uint16_t bits, uint16_t channels, const std::string& caption);
};
