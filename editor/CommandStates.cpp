// The command-state table of the main window.
#include "editor/CommandStates.h"

#include <initializer_list>

namespace {

using C = TCommand;

// Appends to what is already in the vector. Changes are applied in order, so a later entry for a
// command overrides an earlier one; the states below rely on this to correct a group or a shared
// base list.
void Add(std::vector<TCommandAction>& actions, TCommandChange change, std::initializer_list<TCommand> commands) {
    for (TCommand c : commands) actions.push_back({c, change});
}

void Enable(std::vector<TCommandAction>& a, std::initializer_list<TCommand> c) { Add(a, TCommandChange::Enable, c); }
void Disable(std::vector<TCommandAction>& a, std::initializer_list<TCommand> c) { Add(a, TCommandChange::Disable, c); }

// Base list for states 1 and 2. It greys whole groups, so exceptions have to be added after it.
void NoDocument(std::vector<TCommandAction>& a) {
    Enable(a, {C::FileNew, C::FileOpen, C::FileLoadFrom});
    Disable(a, {C::FileSave, C::FileSaveAs, C::FileSaveAsIsvarelle, C::FileExport, C::FileClose, C::FileCloseAll,
                C::FileRevert, C::FileBatchExport, C::AllEditItems, C::AllEffectAndToolItems, C::ViewZoomIn,
                C::ViewZoomOut, C::ViewZoomToSelection, C::ViewZoomToExtents, C::PlayButton, C::PlayFromStartButton,
                C::SkipToEndButton, C::SkipToStartButton, C::StopButton, C::RewindButton, C::FastForwardButton});
    Add(a, TCommandChange::Hide, {C::PauseButton});
    // Insert Silence comes back after every Edit item went grey: a new document can start with it.
    Enable(a, {C::EditInsertSilence});
}

// Base list for states 3, 7 and 12. It says nothing about Cut, Copy and the other selection
// commands, which states 10 and 11 set. Save is greyed here, and a state or plan that wants it
// must enable it afterwards.
void Loaded(std::vector<TCommandAction>& a) {
    Enable(a, {C::FileClose, C::FileCloseAll, C::FileSaveAs, C::FileSaveAsIsvarelle, C::FileExport,
               C::FileBatchExport, C::EditSelectAll, C::EditMute, C::EditInsertSilence, C::EditTrimSilence,
               C::EditChangeFormat, C::AllViewItems, C::AllEffectAndToolItems, C::PlayButton,
               C::PlayFromStartButton, C::SkipToStartButton, C::SkipToEndButton});
    Disable(a, {C::FileSave, C::EditSelectNone, C::EditUndo, C::EditRedo});
}

}  // namespace

std::vector<TCommandAction> CommandStateActions(unsigned state, bool playingOrPaused) {
    std::vector<TCommandAction> a;
    switch (state) {
        case 1:
            NoDocument(a);
            break;
        // Starts from the empty window and reopens the file commands and effects. FileSave thus
        // appears twice, disabled and then enabled, and ends enabled; the zoom and play buttons
        // stay grey.
        case 2:
            NoDocument(a);
            Enable(a, {C::FileSave, C::FileSaveAs, C::FileSaveAsIsvarelle, C::FileExport, C::FileClose,
                       C::FileCloseAll, C::EditInsertSilence, C::FileBatchExport, C::AllEffectAndToolItems});
            break;
        case 3:
            Loaded(a);
            break;
        // Stop, Rewind and FastForward become available while both play buttons go grey. The two
        // skip buttons are usable here and in state 5 alike.
        case 4:
            Enable(a, {C::StopButton, C::RewindButton, C::FastForwardButton, C::SkipToStartButton, C::SkipToEndButton});
            Disable(a, {C::PlayButton, C::PlayFromStartButton, C::FilePreferences, C::EditChangeFormat, C::FileExport,
                        C::FileSaveAsPodcast, C::FileUploadPodcast});
            break;
        // Swaps the play buttons back in for Stop, Rewind and FastForward, and gives back
        // Preferences, Change Format and Export, which state 4 took away.
        case 5:
            Enable(a, {C::PlayButton, C::PlayFromStartButton, C::SkipToStartButton, C::SkipToEndButton,
                       C::RecordPowerButton, C::FilePreferences, C::EditChangeFormat, C::FileExport});
            Disable(a, {C::StopButton, C::RewindButton, C::FastForwardButton});
            break;
        // Leaves Stop as the one command it enables and blocks opening, saving, exporting and
        // playing. Commands not listed, such as FileClose, keep their present state.
        case 6:
            Enable(a, {C::StopButton});
            Disable(a, {C::FileNew, C::FileOpen, C::FileLoadFrom, C::FileSave, C::FileSaveAs, C::FileSaveAsIsvarelle,
                        C::FileExport, C::FileBatchExport, C::PlayFromStartButton, C::PlayButton,
                        C::SkipToStartButton, C::SkipToEndButton, C::FilePreferences, C::EditChangeFormat});
            break;
        // Gives back what state 6 blocked. The second list has to follow Loaded, which greys
        // FileSave; Undo, Redo and Select None stay grey from Loaded.
        case 7:
            Loaded(a);
            Enable(a, {C::FileNew, C::FileOpen, C::FileLoadFrom, C::FileSave, C::FileSaveAs, C::FileSaveAsIsvarelle,
                       C::FileBatchExport, C::FileExport, C::PlayFromStartButton, C::PlayButton,
                       C::SkipToStartButton, C::SkipToEndButton, C::FilePreferences, C::EditChangeFormat});
            Disable(a, {C::StopButton});
            break;
        case 10:
            // During playback or pause the list is empty, so the editing commands stay as earlier
            // states left them instead of becoming available.
            if (!playingOrPaused)
                Enable(a, {C::EditCut, C::EditCopy, C::EditCrop, C::EditCutSelectionToFile,
                           C::EditCopySelectionToFile, C::EditClear, C::EditSelectNone, C::EditSelectAll});
            break;
        // The counterpart of state 10 for no selection. It does not look at playingOrPaused, so
        // the selection commands are greyed during playback as well.
        case 11:
            Enable(a, {C::EditSelectAll});
            Disable(a, {C::EditCut, C::EditCopy, C::EditCrop, C::EditCutSelectionToFile, C::EditCopySelectionToFile,
                        C::EditClear, C::EditSelectNone});
            break;
        // Differs from state 3 in its result by leaving FileSave enabled. The other repeated
        // entries merely enable what Loaded has enabled already.
        case 12:
            Loaded(a);
            Enable(a, {C::FileSave, C::FileSaveAs, C::FileSaveAsIsvarelle, C::FileExport, C::FileClose,
                       C::FileCloseAll, C::EditInsertSilence, C::FileBatchExport});
            break;
        default:
            break;
    }
    return a;
}

// Decides without touching the window. The extra items must be applied after the states, since
// they correct single commands that the states have just set.
TCommandRefresh PlanCommandRefresh(const TCommandSituation& s) {
    TCommandRefresh plan;
    // The remaining fields are not looked at without a document, so stale values in them do no
    // harm.
    if (!s.hasDocument) {
        plan.states = {1};
        return plan;
    }
    const unsigned selectionState = s.hasSelection ? 10u : 11u;
    // Shared by the modified and new cases. It captures the plan by reference and appends, so it
    // has to run after extra has been assigned; called earlier, its entries would be overwritten.
    auto undoRedoPaste = [&] {
        // Only ever enabled here: the states before already greyed Undo and Redo.
        if (s.undoFileNotEmpty) plan.extra.push_back({C::EditUndo, TCommandChange::Enable});
        if (s.redoFileNotEmpty) plan.extra.push_back({C::EditRedo, TCommandChange::Enable});
        if (s.canPaste) plan.extra.push_back({C::EditPaste, TCommandChange::Enable});
    };
    switch (s.fileState) {
        // State 3 greys Save, so it is enabled again through extra. A modified document with a
        // selection and a non-empty undo file gives states 3 and 10, then Save, Revert and Undo.
        case 1:
            plan.states = {3, selectionState};
            plan.extra = {{C::FileSave, TCommandChange::Enable}, {C::FileRevert, TCommandChange::Enable}};
            undoRedoPaste();
            break;
        // Nothing to save: Save, Undo and Redo keep the grey that state 3 gives them.
        case 2:
            plan.states = {3, selectionState};
            break;
        case 3:
            // An empty new document gets state 2 alone. No selection state is added, because there
            // is nothing to select and state 2 has greyed the selection commands.
            if (s.lengthMs == 0) {
                plan.states = {2};
            } else {
                plan.states = {3, selectionState};
                // Save is offered because the new document has content; Revert is greyed
                // explicitly because state 3 does not mention it.
                plan.extra = {{C::FileSave, TCommandChange::Enable}, {C::FileRevert, TCommandChange::Disable}};
            }
            undoRedoPaste();
            break;
        // An unknown file state is treated like a saved one, which keeps Save grey.
        default:
            plan.states = {3, selectionState};
            break;
    }
    return plan;
}
