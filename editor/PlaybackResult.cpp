// The preview window of the vocal reducer's quick test.
#include "editor/PlaybackResult.h"

#include "vcl/StdCtrls.h"

// Builds a small fixed-layout window on top of TVRPlaybackWindow: a wrapping label, a play button
// and an exit button. The play button calls PlayButtonClick, and the modal result tells Exit from
// Esc.
TPlaybackForm* PlaybackForm = nullptr;

TPlaybackForm::TPlaybackForm(vcl::TComponent* owner) : TVRPlaybackWindow(owner, "TPlaybackForm") {
    Name = "PlaybackForm";
    SetCaption("Arvane Audio Vocal Reducer Playback");
    SetClientSize(400, 120);
    // Set before the button is made, because PlayButton takes its first caption from it.
    FIdleCaption = "&Start Playback Again";
    PlaybackLabel = new vcl::TLabel(this);
    PlaybackLabel->SetParent(this);
    PlaybackLabel->SetWordWrap(true);
    PlaybackLabel->SetBounds(16, 12, 368, 40);
    PlayButton = new vcl::TButton(this);
    PlayButton->Name = "PlayButton";
    PlayButton->SetParent(this);
    PlayButton->SetCaption(FIdleCaption);
    PlayButton->SetBounds(16, 72, 200, 25);
    PlayButton->TabStop = true;
    PlayButton->OnClick = [this](vcl::TObject*) { PlayButtonClick(); };
    ExitButton = new vcl::TButton(this);
    ExitButton->Name = "ExitButton";
    ExitButton->SetParent(this);
    ExitButton->SetCaption("E&xit");
    ExitButton->SetBounds(300, 72, 84, 25);
    ExitButton->TabStop = true;
    ExitButton->ModalResult = vcl::mrOk;
    // Keeps Esc away from this button, whose result is mrOk; the key handler below answers
    // mrCancel instead.
    ExitButton->Cancel = false;
    // Esc closes with Cancel.
    KeyPreview = true;
    OnKeyDown = [this](vcl::TObject*, WORD& key, vcl::TShiftState) {
        if (key == VK_ESCAPE) SetModalResult(vcl::mrCancel);
    };
}
