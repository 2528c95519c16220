// The Effects menu: one item (and one pop-up item) per plug-in, the settings dialog, the run on a
// worker thread under the progress window, the swap of the result in as one undoable edit, and the
// refresh of the document afterwards.
#include "editor/EffectCommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/Overview.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/VocalReducer.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/ProgressTasks.h"
#include "services/Util.h"
#include "services/WaveRead.h"
#include "services/WaveWrite.h"
#include "vcl/StdCtrls.h"

namespace {

constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr TStringId kMsgFileInUse{137};
constexpr TStringId kMsgNoData{164};
constexpr TStringId kMsgUndoFile{177};
constexpr TStringId kMsgThreadNotStarted{386};

// The main window's effect items, in plug-in order.
std::vector<vcl::TMenuItem*> effectItems;

int32_t PollEffectTask(void* owner, bool cancel, int32_t* state) {
    return static_cast<TMainForm*>(owner)->PollTaskProgress(cancel, state);
}

// The search is case-sensitive and treats an accelerator mark as an ordinary character, so "Mix"
// is not found in "Mi&x".
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The shortcut buttons: caption, and the texts of the Effects captions each one reaches.
struct TShortcut {
    const char* caption;
    // Up to two alternative texts. A null entry is skipped by ShortcutTarget, so one text is
    // enough.
    const char* needles[2];
};
// Indexed by button number minus one: button 5 uses kShortcuts[4]. Changing the order here changes
// what the numbered click handlers run.
constexpr TShortcut kShortcuts[5] = {
    {"EQ", {"Qualize", nullptr}},
    {"Fade", {"Fade", nullptr}},
    {"Normalize", {"Normalize", nullptr}},
    {"Echo", {"Echo", nullptr}},
    {"Mix", {"Mix", "Mi&x"}},
};
// An upper limit: LayoutEffectButtons makes the buttons narrower when two of them and the gap do
// not fit the width it is given.
constexpr int kEffectButtonWidth = 76;
constexpr int kEffectButtonHeight = 24;
constexpr int kEffectButtonGap = 4;

}  // namespace

void TMainForm::AddEffectMenuItems() { TEffectCommands::AddMenuItems(*this); }
void TMainForm::FreeEffectMenuItems() { TEffectCommands::FreeMenuItems(*this); }

// Builds two parallel sets of items, one for the Effects menu and one for the pop-up, with equal
// captions. The click handlers hold a reference to the form, so the form must outlive the items.
void TEffectCommands::AddMenuItems(TMainForm& form) {
    // The plug-ins are found once per run, before the first window lists them.
    if (EffectPlugins.empty()) LoadEffectPlugins(ProgramFolder());
    form.RecordCleanerMenu->OnClick = [&form](vcl::TObject*) { RecordCleanerMenuClick(form); };
    form.ToolsVocalReducerMenu->OnClick = [&form](vcl::TObject*) { VocalReducerMenuClick(form); };
    // The items of an earlier window went with it.
    effectItems.clear();
    for (TEffectPlugin* plugin : EffectPlugins) {
        std::string caption;
        GetPredefinedEffectMenuItemName(plugin->Name, caption);
        // The Record Cleaner items are created but hidden. They must still exist, because
        // RecordCleanerMenuClick finds the effect by looking for that caption in effectItems.
        const bool visible = !Contains(caption, "Record Cleaner");
        auto* item = new vcl::TMenuItem(&form);
        item->Name = "EffectMenuItem" + std::to_string(plugin->Id);
        item->SetCaption(caption);
        item->SetVisible(visible);
        item->OnClick = [&form, item](vcl::TObject*) { SampleEffectMenuItemClick(form, item); };
        form.EffectsMenu->Add(item);
        // CommonMenuClick gets from a clicked item back to its plug-in through this pointer. Only
        // the Effects menu item is linked; a pop-up item is first translated to its counterpart by
        // caption.
        plugin->MenuItem = item;
        effectItems.push_back(item);
        auto* popupItem = new vcl::TMenuItem(&form);
        popupItem->Name = "EffectPopupMenuItem" + std::to_string(plugin->Id);
        popupItem->SetCaption(caption);
        popupItem->SetVisible(visible);
        popupItem->OnClick = [&form, popupItem](vcl::TObject*) { SampleEffectsPopupMenuItemClick(form, popupItem); };
        form.EffectsPopupMenu->Items()->Add(popupItem);
    }
    // The shortcut buttons depend on the captions just added, so their state is worked out last.
    form.RefreshEffectButtons();
}

// Undoes AddMenuItems. Each item is taken out of its menu before it is deleted, and the plug-ins'
// item pointers are cleared before the plug-ins themselves are released.
void TEffectCommands::FreeMenuItems(TMainForm& form) {
    for (vcl::TMenuItem* item : effectItems) {
        form.EffectsMenu->Remove(item);
        delete item;
    }
    effectItems.clear();
    vcl::TMenuItem* popup = form.EffectsPopupMenu->Items();
    // Removing the first item changes the positions of the others, so the loop takes index 0 until
    // the menu is empty instead of counting upwards.
    while (popup->Count() > 0) {
        vcl::TMenuItem* item = popup->Items(0);
        popup->Remove(item);
        delete item;
    }
    for (TEffectPlugin* plugin : EffectPlugins) plugin->MenuItem = nullptr;
    FreeEffectPlugins();
    // The pop-up menu is empty by now, so this also disables "More..." if the buttons have been
    // created.
    form.RefreshEffectButtons();
}

// Clicks from the Effects menu, the pop-up, the Record Cleaner command and the shortcut buttons
// all pass through here. CommandBusy makes a click that arrives while a command is still running,
// for example under its modal window, return without doing anything.
void TEffectCommands::SampleEffectMenuItemClick(TMainForm& form, vcl::TMenuItem* item) {
    if (CommandBusy) return;
    CommandBusy = true;
    CommonMenuClick(form, item);
    CommandBusy = false;
}

// Runs the first Effects item, in plug-in order, whose caption equals the pop-up item's. The two
// captions must therefore stay the same if either is ever changed.
void TEffectCommands::SampleEffectsPopupMenuItemClick(TMainForm& form, vcl::TMenuItem* item) {
    for (vcl::TMenuItem* effect : effectItems)
        if (effect->Caption() == item->Caption()) {
            SampleEffectMenuItemClick(form, effect);
            return;
        }
}

// Works although the item is hidden, since the search does not look at visibility. Without such a
// plug-in the command does nothing.
void TEffectCommands::RecordCleanerMenuClick(TMainForm& form) {
    for (vcl::TMenuItem* effect : effectItems)
        if (Contains(effect->Caption(), "Record Cleaner")) {
            SampleEffectMenuItemClick(form, effect);
            return;
        }
}

// Menu position decides before needle order: each item is tested against both texts before the
// next item is looked at. Every item of the Effects menu is searched, not just those in
// effectItems.
vcl::TMenuItem* TEffectCommands::ShortcutTarget(TMainForm& form, int button) {
    if (button < 1 || button > 5) return nullptr;
    for (int i = 0; i < form.EffectsMenu->Count(); ++i) {
        vcl::TMenuItem* effect = form.EffectsMenu->Items(i);
        for (const char* needle : kShortcuts[button - 1].needles)
            if (needle && Contains(effect->Caption(), needle)) return effect;
    }
    return nullptr;
}

void TEffectCommands::EffectsButtonClick(TMainForm& form, int button) {
    if (vcl::TMenuItem* effect = ShortcutTarget(form, button)) SampleEffectMenuItemClick(form, effect);
    form.FocusView();
}

void TEffectCommands::MoreEffectsButtonClick(TMainForm& form) {
    // Below the button: the form's own left and top are those of its frame, and the frame's extra
    // height lies above the client area.
    const vcl::TButton* button = form.MoreEffectsButton;
    const int x = button->Left() + form.Left();
    // With the form at top 100, height 600 and client height 550, and a button at top 20 with
    // height 24, the menu opens at 100 + 50 + 20 + 24 = 194.
    const int y = form.Top() + (form.Height() - form.ClientHeight()) + button->Top() + button->Height();
    form.EffectsPopupMenu->Popup(x, y);
    form.FocusView();
}

void TMainForm::EffectsButton1Click(vcl::TObject*) { TEffectCommands::EffectsButtonClick(*this, 1); }
void TMainForm::EffectsButton2Click(vcl::TObject*) { TEffectCommands::EffectsButtonClick(*this, 2); }
void TMainForm::EffectsButton3Click(vcl::TObject*) { TEffectCommands::EffectsButtonClick(*this, 3); }
void TMainForm::EffectsButton4Click(vcl::TObject*) { TEffectCommands::EffectsButtonClick(*this, 4); }
void TMainForm::EffectsButton5Click(vcl::TObject*) { TEffectCommands::EffectsButtonClick(*this, 5); }
void TMainForm::MoreEffectsButtonClick(vcl::TObject*) { TEffectCommands::MoreEffectsButtonClick(*this); }

void TMainForm::CreateEffectButtons() {
    auto make = [this](const char* name, const char* caption, std::function<void(vcl::TObject*)> click) {
        auto* button = new vcl::TButton(this);
        button->Name = name;
        button->SetParent(this);
        button->SetCaption(caption);
        // The position is a placeholder until LayoutEffectButtons sets the real one.
        button->SetBounds(0, 0, kEffectButtonWidth, kEffectButtonHeight);
        button->OnClick = std::move(click);
        return button;
    };
    EffectsButton1 = make("EffectsButton1", kShortcuts[0].caption, [this](vcl::TObject* s) { EffectsButton1Click(s); });
    EffectsButton2 = make("EffectsButton2", kShortcuts[1].caption, [this](vcl::TObject* s) { EffectsButton2Click(s); });
    EffectsButton3 = make("EffectsButton3", kShortcuts[2].caption, [this](vcl::TObject* s) { EffectsButton3Click(s); });
    EffectsButton4 = make("EffectsButton4", kShortcuts[3].caption, [this](vcl::TObject* s) { EffectsButton4Click(s); });
    EffectsButton5 = make("EffectsButton5", kShortcuts[4].caption, [this](vcl::TObject* s) { EffectsButton5Click(s); });
    // Must stay the last button created: LayoutEffectButtons and RefreshEffectButtons test this
    // pointer alone to know that all six exist.
    MoreEffectsButton = make("MoreEffectsButton", "More...", [this](vcl::TObject* s) { MoreEffectsButtonClick(s); });
    RefreshEffectButtons();
}

void TMainForm::LayoutEffectButtons(int left, int bottom, int width) {
    if (!MoreEffectsButton) return;
    // Three rows of two, the last one ending at bottom.
    vcl::TButton* buttons[6] = {EffectsButton1, EffectsButton2, EffectsButton3,
                                EffectsButton4, EffectsButton5, MoreEffectsButton};
    // For a width of 150 this gives (150 - 4) / 2 = 73; from 156 upwards the buttons keep their
    // full 76.
    const int buttonWidth = std::min(kEffectButtonWidth, (width - kEffectButtonGap) / 2);
    // Three rows of 24 and two gaps of 4 take 80, so a bottom of 400 puts the first row at 320 and
    // the third at 376, ending at 400.
    const int top = bottom - 3 * kEffectButtonHeight - 2 * kEffectButtonGap;
    // The remainder of i / 2 selects the column and the quotient the row: button index 3 goes to
    // the right column of the second row.
    for (int i = 0; i < 6; ++i)
        buttons[i]->SetBounds(left + (i % 2) * (buttonWidth + kEffectButtonGap),
                              top + (i / 2) * (kEffectButtonHeight + kEffectButtonGap), buttonWidth,
                              kEffectButtonHeight);
}

// A shortcut button is usable when the Effects item it reaches is; "More..." when the pop-up menu
// has an item to choose.
void TMainForm::RefreshEffectButtons() {
    // AddMenuItems and FreeMenuItems call this too, possibly before the buttons have been created.
    if (!MoreEffectsButton) return;
    vcl::TButton* buttons[5] = {EffectsButton1, EffectsButton2, EffectsButton3, EffectsButton4, EffectsButton5};
    for (int i = 0; i < 5; ++i) {
        vcl::TMenuItem* effect = TEffectCommands::ShortcutTarget(*this, i + 1);
        buttons[i]->SetEnabled(effect && effect->Enabled());
    }
    bool choice = false;
    vcl::TMenuItem* popup = EffectsPopupMenu->Items();
    // Hidden items do not count, so a pop-up holding nothing but the Record Cleaner item leaves
    // "More..." disabled.
    for (int i = 0; i < popup->Count(); ++i)
        if (popup->Items(i)->Visible() && popup->Items(i)->Enabled()) choice = true;
    MoreEffectsButton->SetEnabled(choice);
}

// The counterpart of TakeLocks: a command releases the document's locks before the working file is
// processed or replaced, and takes them again on each way out.
void TEffectCommands::ReleaseLocks(TMainForm& form) {
    if (TLoadedFilesInfoStruct* document = form.FCurrentDocument) form.ReleaseDocumentLocks(document);
}

void TEffectCommands::TakeLocks(TMainForm& form) {
    if (TLoadedFilesInfoStruct* document = form.FCurrentDocument) form.TakeDocumentLocks(document, true);
}

// False without a document or a view. The answer has to be taken before an effect runs, because
// the highest zoom level is read again from the rebuilt view afterwards.
bool TEffectCommands::ShowsWholeFile(TMainForm& form) {
    TKTR32WaveDisplay* view = form.FCurrentDocument ? form.FCurrentDocument->View.get() : nullptr;
    return view && view->ZoomLevel() == view->MaxZoomLevel();
}

void TEffectCommands::CommonMenuClick(TMainForm& form, vcl::TMenuItem* item) {
    // An item that no plug-in points to, such as a pop-up item, ends the command here.
    auto found = std::find_if(EffectPlugins.begin(), EffectPlugins.end(),
                              [item](const TEffectPlugin* p) { return p->MenuItem == item; });
    if (found == EffectPlugins.end()) return;
    TEffectPlugin* plugin = *found;
    const std::string name = plugin->Name;
    // The plug-in's name is tested, not its caption. These three effects are handed to
    // RunVREffectFromMenu with a selector; 0 means the ordinary plug-in path.
    const int32_t selector = Contains(name, "Center Channel Removal") ? kVRCenterChannel
                             : Contains(name, "Note Scrubber")        ? kVRNoteScrubber
                             : Contains(name, "Mono to Stereo")       ? kVRMonoToStereo
                                                                      : 0;
    if (selector != 0) {
        ReleaseLocks(form);
        RunVREffectFromMenu(form, selector);
        TakeLocks(form);
        return;
    }
    const TStringId settings = ShowEffectSettings(form, plugin);
    if (settings != TStringId::None) {
        // ShowEffectSettings releases the working file's lock and leaves it released, so the locks
        // are taken again even when no effect is run.
        TakeLocks(form);
        return;
    }
    const bool whole = ShowsWholeFile(form);
    ReleaseLocks(form);
    const TStringId result = RunEffectTask(form, plugin, "Applying " + name + " effect...");
    TakeLocks(form);
    // Other failures need nothing more here: RunEffectTask has already shown the message.
    if (result == TStringId::None) RefreshDocumentAfterEffect(form, whole);
    else if (result == kMsgCancelled) form.EditUndoMenu->SetEnabled(false);
}

TStringId TEffectCommands::ShowEffectSettings(TMainForm& form, TEffectPlugin* plugin) {
    TLoadedFilesInfoStruct* document = form.FCurrentDocument;
    if (form.FPlaying || form.FRecording || !document || !form.EnsureEditable(true)) return kMsgCancelled;
    // Released before the file is opened by path for its header. The lock is not taken back here;
    // CommonMenuClick does that.
    document->WorkingLock.Release();
    uint32_t frames = 0;
    WAVEFORMATEX format{};
    const int header = ReadWaveHeader(document->WorkingPath, &frames, &format);
    // A nonzero header result is itself used as the message id. A readable file with zero frames
    // is refused as having no data, before the plug-in's dialog opens.
    const TStringId failure = header != 0 ? TStringId(header) : frames == 0 ? kMsgNoData : TStringId::None;
    if (failure != TStringId::None) {
        ShowResourceMessage(failure, kErrorBox);
        return failure;
    }
    const int32_t code = EffectShowDialog(plugin, form.Handle(), form.Handle(), document->Format);
    // Both 0 and 1 let the effect go ahead; other codes are turned into a message id, and a cancel
    // is returned without a message.
    if (code == 0 || code == 1) return TStringId::None;
    const TStringId id = EffectErrorToMessageId(code);
    if (id != kMsgCancelled) ShowResourceMessage(id, kErrorBox);
    return id;
}

// Fills the job from the view, turning sample positions into byte offsets. The temporary output
// name is requested last, so an earlier failure does not ask for one.
bool TEffectCommands::MakeJob(TMainForm& form, const std::string& source, TEffectStreamJob& job) {
    TLoadedFilesInfoStruct* document = form.FCurrentDocument;
    if (!document || !document->View) return false;
    WAVEFORMATEX sourceFormat{};
    if (ReadWaveFormat(source, sourceFormat) != kWaveReadOk) return false;
    TKTR32WaveDisplay* view = document->View.get();
    const uint32_t align = sourceFormat.nBlockAlign;
    const uint32_t a = view->SelectionStartPos(), b = view->SelectionEndPos();
    job.Source = source;
    job.Format = document->Format;
    // The selection ends may come in either order. With 4 bytes per sample frame, ends at 1000 and
    // 500 give a start of 2000 and an end of 4000.
    job.SelStart = std::min(a, b) * align;
    job.SelEnd = std::max(a, b) * align;
    job.Caret = view->CaretPositionBySamples() * align;
    job.Output = form.GetTempWaveFileName();
    return !job.Output.empty();
}

// Owns the task from creation to release. The parameters, the current task and the abort callback
// are all set before the thread starts, because the worker and the progress window may use them at
// once.
TStringId TEffectCommands::RunEffectWorker(TMainForm& form, int32_t kind, const TEffectEngineCalls& engine,
                                           const TEffectStreamJob& job, const std::string& caption,
                                           std::function<void()> abort) {
    TProgressTask* task = NewTask<TEffectTaskParams>(kind);
    if (!task) return kMsgOutOfMemory;
    auto* params = static_cast<TEffectTaskParams*>(task->Params);
    params->Engine = engine;
    params->Job = job;
    form.SetCurrentTask(task);
    form.SetTaskAbort(std::move(abort));
    TStringId result;
    HANDLE thread = CreateThread(nullptr, 0, EffectTaskThread, task, 0, nullptr);
    if (!thread) {
        result = kMsgThreadNotStarted;
        // No worker will use the output file, so it is removed here.
        DeleteFileA(job.Output.c_str());
    } else {
        form.RunProgressDialog(caption, true, PollEffectTask, &form);
        // The task must not be freed while the worker can still reach it, so this wait stands
        // between the progress window and the reading of the result.
        WaitForWorker(thread);
        result = TStringId(task->Result.load());
    }
    // The form's callback and task pointer are cleared before the task is freed, so that neither
    // is left pointing at something that is gone.
    form.SetTaskAbort(nullptr);
    form.SetCurrentTask(nullptr);
    FreeTask<TEffectTaskParams>(task);
    return result;
}

TStringId TEffectCommands::SwapInResult(TMainForm& form, const std::string& result) {
    TLoadedFilesInfoStruct* document = form.FCurrentDocument;
    // The old data has to be moved aside first, since the next move replaces the working file.
    // Failing here is reported but does not stop the effect from being applied.
    const bool undoTaken = form.MoveWorkingToUndo() == TStringId::None;
    if (!undoTaken) ShowResourceMessage(kMsgUndoFile, kErrorBox);
    // One step: the working copy is never without data, whether the move works or not.
    if (!MoveFileReplacing(result, document->WorkingPath)) {
        // The undo file holds the previous working data at this point, so moving it back restores
        // the document.
        if (undoTaken) MoveFileReplacing(document->UndoPath, document->WorkingPath);
        form.EditUndoMenu->SetEnabled(false);
        DeleteFileA(result.c_str());
        return kMsgFileInUse;
    }
    // The effect stays without an undo step: the old undo file must not come back in its place.
    if (!undoTaken) document->DropUndoStep();
    return TStringId::None;
}

// Prepares the job, runs it and swaps the result in. A later stage runs only if the earlier one
// succeeded, and whichever fails is reported once, at the end.
TStringId TEffectCommands::RunEffectTask(TMainForm& form, TEffectPlugin* plugin, const std::string& caption) {
    TLoadedFilesInfoStruct* document = form.FCurrentDocument;
    if (form.FPlaying || form.FRecording || !document) return TStringId::None;
    TEffectStreamJob job;
    TStringId result = TStringId::None;
    if (!MakeJob(form, document->WorkingPath, job)) result = TStringId(398);
    else
        result = RunEffectWorker(form, tkPluginEffect, PluginEngineCalls(plugin), job, caption,
                                 [plugin] { EffectAbortProcessing(plugin); });
    if (result == TStringId::None) result = SwapInResult(form, job.Output);
    if (result != TStringId::None) ShowResourceMessage(result, kErrorBox);
    return result;
}

void TEffectCommands::RefreshDocumentAfterEffect(TMainForm& form, bool wasFullyZoomedOut) {
    TLoadedFilesInfoStruct* document = form.FCurrentDocument;
    if (!document || !document->View) return;
    TKTR32WaveDisplay* view = document->View.get();
    const std::string& working = document->WorkingPath;
    // Selection and length are saved before the peaks are rebuilt, because the caret calculation
    // below needs the old values.
    const uint32_t oldStart = std::min(view->SelectionStartPos(), view->SelectionEndPos());
    const uint32_t oldEnd = std::max(view->SelectionStartPos(), view->SelectionEndPos());
    const uint32_t oldTotal = view->TotalSamples();
    if (form.BuildPeaksWithProgress(view, working, false, "Building Peaks...", false).Failed()) return;
    // A view that showed the whole file goes on doing so: the highest level is read after the
    // rebuild and fits the new length. Otherwise the current zoom stays.
    const uint32_t zoom = wasFullyZoomedOut ? view->MaxZoomLevel() : view->ZoomLevel();
    const TDisplayCode rendered = form.RenderView(view, zoom, view->LeftSamplePos());
    if (rendered != TDisplayCode::Ok) {
        ShowResourceMessage(DisplayErrorToStringId(rendered), kErrorBox);
        return;
    }
    // Set just around the rebuilding of the overview, so that frame changes it causes are not
    // taken for the user's.
    form.FIgnoreFrameChange = true;
    form.BuildOverview(document->Overview.get(), working);
    form.FIgnoreFrameChange = false;
    view->ClearSelection();
    form.ShowPosition(oldStart, kUnitSamples);
    // Read again from the processed file, because the effect may have changed its length or
    // format. The document's format and the status display below are derived from it.
    const TEngineCode info = TEngineCode(PlayerEngine.AudioGetFileInfo(&document->FileInfo, working.c_str(), 0, 1));
    if (info != TEngineCode::Ok) {
        ShowResourceMessage(CorvashErrorToStringId(info), kErrorBox);
        return;
    }
    document->Format = MakePcmFormat(document->FileInfo.rate, document->FileInfo.bits, document->FileInfo.channels);
    form.ShowDocumentStatus(document->SourcePath, document->FileInfo.milliseconds, false,
                            document->FileInfo.channels, document->FileInfo.bits, document->FileInfo.rate);
    const uint32_t newTotal = view->TotalSamples();
    // The end moves by the change in length: an old end of 5000 in a file grown from 10000 to
    // 12000 samples becomes 7000. An old end of 0 stays 0. The uses below limit the value to the
    // new length.
    const uint32_t caret = oldEnd == 0 ? 0 : oldEnd + newTotal - oldTotal;
    form.MoveCaretTo(std::min(caret, newTotal));
    form.SetViewSelection(oldStart, std::min(caret, newTotal));
    form.ShowSelectionValue(oldStart, kUnitSamples, 1);
    form.ShowSelectionValue(std::min(caret, newTotal), kUnitSamples, 2);
    form.UpdateOverviewFrame();
    // Only a saved document becomes modified; a new one keeps its state, and with it a disabled
    // Revert command.
    if (document->FileState == fsSaved) document->FileState = fsModified;
    form.FileRevertMenu->SetEnabled(document->FileState != fsNew);
    form.FileSaveMenu->SetEnabled(true);
    // A redo step from before the effect no longer fits the changed data.
    form.DeleteRedoFile();
    form.SetCommandState(oldStart != 0 || oldEnd != 0 ? 10 : 11);
    // Undo is offered only if a step exists: SwapInResult drops it when the old data could not be
    // moved to the undo file.
    form.EditUndoMenu->SetEnabled(document->HasUndoStep());
}

// Hands the change straight to the form. Locks, swapping the target in and refreshing the display
// are not done here.
TStringId TEffectCommands::ChangeFormat(TMainForm& form, const std::string& source, const std::string& target,
                                        uint32_t rate, uint16_t bits, uint16_t channels, const std::string& caption) {
    return form.EngineChangeFormat(source, target, rate, bits, channels, caption);
}
