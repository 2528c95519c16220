// The main window's command-state machine as data: which commands each state number enables,
// disables or hides, in the order they are applied. The main window maps commands to its items.
#pragma once

#include <vector>

enum class TCommand {
    FileNew, FileOpen, FileLoadFrom, FileSave, FileSaveAs, FileSaveAsIsvarelle, FileExport, FileClose,
    FileCloseAll, FileRevert, FileBatchExport, FileSaveAsPodcast, FileUploadPodcast, FilePreferences,
    EditUndo, EditRedo, EditSelectAll, EditSelectNone, EditCut, EditCopy, EditPaste, EditClear, EditCrop,
    EditCutSelectionToFile, EditCopySelectionToFile, EditMute, EditTrimSilence, EditInsertSilence,
    EditChangeFormat,
    ViewZoomIn, ViewZoomOut, ViewZoomToSelection, ViewZoomToExtents,
    PlayButton, PlayFromStartButton, SkipToEndButton, SkipToStartButton, StopButton, RewindButton,
    FastForwardButton, PauseButton, RecordPowerButton,
    // Groups: every item of the Edit menu; of the View menu; of the Effects menu, the effects pop-up
    // menu and the Tools menu.
    AllEditItems, AllViewItems, AllEffectAndToolItems,
};

enum class TCommandChange { Enable, Disable, Hide };

struct TCommandAction {
    TCommand command;
    TCommandChange change;
};

// The changes of one state, in order. playingOrPaused matters to state 10 only (no change then).
// States 8, 9 and unknown numbers give nothing.
std::vector<TCommandAction> CommandStateActions(unsigned state, bool playingOrPaused);

// What RefreshCommandStates looks at.
struct TCommandSituation {
    bool hasDocument = false;
    int fileState = 0;  // 1 modified, 2 saved without changes, 3 new
    unsigned lengthMs = 0;
    bool hasSelection = false;
    bool undoFileNotEmpty = false;
    bool redoFileNotEmpty = false;
    bool canPaste = false;
};

// The refresh as a plan: the states to apply in order, then single items set afterwards.
struct TCommandRefresh {
    std::vector<unsigned> states;
    std::vector<TCommandAction> extra;
};
TCommandRefresh PlanCommandRefresh(const TCommandSituation& situation);
