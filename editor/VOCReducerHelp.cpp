// The help window of the vocal reducer.
#include "editor/VOCReducerHelp.h"

#include <string>

#include "vcl/ComCtrls.h"
#include "vcl/StdCtrls.h"

// Null until the form is created, so the Help buttons in the vocal reducer's windows test it
// before they call ShowPage.
TVOCReducerHelpForm* VOCReducerHelpForm = nullptr;

namespace {

// These strings serve twice, as tab captions and as the keys ShowPage compares with. A caller
// passes the caption itself, so a caption changed here must be changed in the callers too, or the
// request no longer selects its page.
const char* const kPageNames[3] = {"Center Channel Removal", "Note Scrubber Removal", "Mono to Stereo Convert"};

// The constructor replaces the line at index 16, counted from 0 with the empty strings included. A
// line inserted or removed above it shifts that index, and the replacement would then overwrite a
// different sentence.
const char* const kCenterChannelText[] = {
    "Center Channel Removal",
    "",
    "Most recordings place the lead vocal in the center of the stereo image: the",
    "same sound comes out of the left and the right speaker. Bass, drums and solo",
    "instruments are often placed there too. Center channel removal takes away",
    "everything that both channels share and keeps what differs between them.",
    "",
    "Narrowing the range",
    "Use the range sliders to limit the removal to the frequencies of the voice,",
    "so that bass and cymbals in the center stay. The male and female presets set",
    "the range to the usual span of a male or a female voice.",
    "",
    "The result",
    "What is left of the two channels is the same in both, so the result is a",
    "mono recording. If you want stereo back, apply Mono to Stereo next: it turns",
    "the result into a wide sounding stereo file again. Removing the center gives a",
    "mono version of the song.",
    "then brings back a stereo effect with Mono to Stereo.",
    "",
    "Try the Note Scrubber instead when the vocal is not in the center.",
};

const char* const kNoteScrubberText[] = {
    "Note Scrubber Removal",
    "",
    "The note scrubber removes a range of notes with an equalizer. Choose the",
    "lowest and the highest note of the voice you want to take away; the presets",
    "give the usual ranges of male and female voices. The single-note slider",
    "narrows the range to one note, and the scrub depth sets how much of it goes.",
    "",
    "Work on a selection to treat one verse at a time, and remember that a voice",
    "has overtones above its notes: a second pass an octave higher can help.",
};

// Index 20 of this array is replaced in the constructor, so the same care with added or removed
// lines applies here.
const char* const kMonoToStereoText[] = {
    "Mono to Stereo Convert",
    "",
    "Mono to stereo makes a wide sound out of a mono recording, such as the",
    "result of center channel removal, an old record or a voice taken with one",
    "microphone: at first both channels carry the same sound.",
    "",
    "The delay",
    "The right channel is delayed a little behind the left one, 10 ms by",
    "default, so the two channels no longer match and the ear hears width.",
    "Keep the delay short: long delays part the channels and sound like an",
    "echo.",
    "",
    "The equalizers",
    "Each channel has its own 10-band equalizer with presets. Giving the",
    "channels different settings, more bass on one side and more treble on",
    "the other, widens the sound further.",
    "",
    "Other effects",
    "The stereo result is kept like any other change: play it, undo it, or",
    "go on with further effects.",
    "Other effects can be applied to one channel at a time, so you can",
    "treat the left and the right channel differently.",
};

// The page's text with one line replaced (index counted from 0).
template <size_t N>
std::string PageText(const char* const (&lines)[N], size_t replaced = N, const char* replacement = "") {
    // N is deduced from the array, so a page can grow without a separate count. The default for
    // replaced is N, an index the loop doesn't reach, which leaves the text as it stands.
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        text += i == replaced ? replacement : lines[i];
        // The line break goes between lines and not after the last one: 10 lines get 9 breaks, and
        // the memo shows no empty line at its end.
        if (i + 1 < N) text += "\r\n";
    }
    return text;
}

}  // namespace

// Builds the window once with its three pages filled; ShowPage later just picks a page. The
// controls are owned by the form, which frees them, while their parent decides where they appear.
TVOCReducerHelpForm::TVOCReducerHelpForm(vcl::TComponent* owner) : vcl::TForm(owner, "TVOCReducerHelpForm") {
    Name = "VOCReducerHelpForm";
    SetCaption("Arvane Audio Vocal Reducer");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poMainFormCenter;
    SetClientSize(520, 440);
    HeadingLabel = new vcl::TLabel(this);
    HeadingLabel->Name = "HeadingLabel";
    HeadingLabel->SetParent(this);
    HeadingLabel->SetCaption("Arvane Audio Vocal Reducer");
    HeadingLabel->Font()->SetStyle(vcl::fsBold);
    HeadingLabel->SetBounds(8, 8, 504, 18);
    Pages = new vcl::TPageControl(this);
    Pages->SetParent(this);
    Pages->SetBounds(8, 32, 504, 360);
    // The loop runs in the order of kPageNames, so Texts[i], the tab with caption i and page index
    // i belong together. ShowPage relies on that match.
    for (int i = 0; i < 3; ++i) {
        auto* sheet = new vcl::TTabSheet(this);
        sheet->SetPageControl(Pages);
        sheet->SetCaption(kPageNames[i]);
        Texts[i] = new vcl::TMemo(this);
        Texts[i]->SetParent(sheet);
        Texts[i]->SetBounds(4, 4, 488, 322);
        // Read-only still lets the user select and copy the text; the vertical scroll bar reaches
        // the lines below the memo's 322 pixels.
        Texts[i]->SetReadOnly(true);
        Texts[i]->SetScrollBars(vcl::ssVertical);
    }
    // Two lines name the product.
    Texts[0]->SetText(PageText(kCenterChannelText, 16, "monophonic version of the song.  Kestrune's Vocal Reducer"));
    Texts[1]->SetText(PageText(kNoteScrubberText));
    Texts[2]->SetText(
        PageText(kMonoToStereoText, 20, "Kestrune's effects can be applied to one channel at a time, so you can"));
    Pages->SetActivePageIndex(0);
    auto* close = new vcl::TButton(this);
    close->Name = "CloseButton";
    close->SetParent(this);
    close->SetCaption("&Close");
    close->SetBounds(437, 404, 75, 25);
    // The modal result ends ShowModal without a click handler, and Cancel makes Escape press this
    // button.
    close->ModalResult = vcl::mrOk;
    close->Cancel = true;
}

// The form is kept between calls, so a caption that matches no page leaves the page selected last
// time in front. The comparison is exact, including case.
void TVOCReducerHelpForm::ShowPage(const std::string& page) {
    for (int i = 0; i < 3; ++i)
        if (page == kPageNames[i]) Pages->SetActivePageIndex(i);
    // Blocks until the window is closed; the page has to be chosen before this call.
    ShowModal();
}
