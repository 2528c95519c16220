// An owner-drawn push button with up, pressed and mouse-over looks from colours or pictures, a glyph,
// an "on" state, keyboard and accelerator clicks and the dialog-button behaviours.
#pragma once

#include <memory>

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

// GLEFT and GRIGHT measure GlyphLeft from their own edge and narrow the caption's space; GTOP
// centres the glyph and puts the caption below it.
enum TSimplePowerButtonGlyphAlign { GLEFT, GRIGHT, GTOP };

// Grey of a colour at `percent` (the disabled-look level), optionally tinted: each channel of the tint
// times level / 255, truncated.
vcl::TColor PowerButtonTintedGrey(vcl::TColor color, const vcl::TColor* tint, int percent);

// Messages change look_ and focused_, and Paint turns these and the enabled flag into a face drawn
// off screen first. Handlers called on the way may destroy the button, so code that runs after
// them must check that it still exists.
class TSimplePowerButton : public vcl::TCustomControl {
public:
    explicit TSimplePowerButton(vcl::TComponent* owner = nullptr);
    ~TSimplePowerButton() override;

    // The plain public fields are read when a face is composed. Writing one neither repaints nor
    // drops the stored disabled face, so call Invalidate, or SetEnabled when the button is
    // disabled. UpColor also lies behind the pictures.
    vcl::TColor UpColor = vcl::clWhite;
    vcl::TColor DownColor = vcl::clGray;
    vcl::TColor MouseOverColor = vcl::clSilver;
    vcl::TColor FocusColor = vcl::clBlue;
    vcl::TColor MouseOverRectColor = vcl::clHighlight;
    bool DrawMouseOverRect = false;
    bool DrawFocus = true;
    // Changes made through these references bypass AssignPicture, which drops the stored disabled
    // face and repaints; the setters below go through it.
    vcl::TPicture& ButtonUpImage() { return upImage_; }
    vcl::TPicture& ButtonDownImage() { return downImage_; }
    vcl::TPicture& MouseOverImage() { return overImage_; }
    vcl::TPicture& OnStateImage() { return onImage_; }
    vcl::TPicture& Glyph() { return glyph_; }
    vcl::TPicture& GlyphHigh() { return glyphHigh_; }
    vcl::TPicture& GlyphArrow() { return glyphArrow_; }
    void SetButtonUpImage(const vcl::TPicture& p) { AssignPicture(upImage_, p); }
    void SetButtonDownImage(const vcl::TPicture& p) { AssignPicture(downImage_, p); }
    void SetMouseOverImage(const vcl::TPicture& p) { AssignPicture(overImage_, p); }
    void SetOnStateImage(const vcl::TPicture& p) { AssignPicture(onImage_, p); }
    void SetGlyph(const vcl::TPicture& p) { AssignPicture(glyph_, p); }
    void SetGlyphHigh(const vcl::TPicture& p) { AssignPicture(glyphHigh_, p); }
    void SetGlyphArrow(const vcl::TPicture& p) { AssignPicture(glyphArrow_, p); }
    bool OnState() const { return onState_; }
    void SetOnState(bool v);
    TSimplePowerButtonGlyphAlign GlyphAlign = GLEFT;
    int GlyphLeft = 0;
    int GlyphTop = 0;
    int GlyphRight() const { return glyphRight_; }
    void SetGlyphRight(int v);
    // Takes the colour of the glyph's top left pixel as transparent, so that pixel must belong to
    // the background.
    bool GlyphTransparent = true;
    bool GlyphAllowed = true;
    vcl::TAlignment Alignment = vcl::taCenter;
    // Moves only the left edge of the text area: an offset of 10 shifts a centred caption by 5 and
    // leaves a right-aligned one in place. TextOffsetY moves the top edge and so shifts the
    // vertically centred text by half.
    int TextOffsetX = 0;
    int TextOffsetY = 0;
    // The own enabled flag (False until set); the window itself stays enabled.
    bool Enabled() const { return ownEnabled_; }
    void SetEnabled(bool v) override;
    bool Default() const { return default_; }
    void SetDefault(bool v);
    // Lets Escape click the button even when it does not have the focus.
    bool Cancel = false;
    // Copied to the parent form at each click while the button is enabled.
    vcl::TModalResult ModalResult = vcl::mrNone;
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool HasUniqueImages = false;

    vcl::TNotifyEvent OnButtonMouseDown;
    vcl::TNotifyEvent OnButtonMouseUp;
    vcl::TNotifyEvent OnShortcutPress;

    // 0 up, 1 pressed, 2 mouse over.
    int Look() const { return look_; }
    bool HasFocusLook() const { return focused_; }
    vcl::TColor DisabledCaptionColor() const { return disabledCaptionColor_; }
    bool UseRightToLeftAlignment() const { return false; }

    void Click() override;
    void WndProc(vcl::TMessage& message) override;

protected:
    void HandleCreated() override;
    void Paint() override;

private:
    // The order is part of the interface, since Look returns these values as plain numbers.
    enum { kUp, kPressed, kOver };
    void AssignPicture(vcl::TPicture& target, const vcl::TPicture& source);
    bool PictureMode() const;
    void ShortcutClick(bool shortcut);
    void ComposeColourFace(vcl::TBitmap& face);
    void ComposePictureFace(vcl::TBitmap& face, const vcl::TPicture& picture);
    void DrawGlyph(vcl::TCanvas& c);
    void DrawCaption(vcl::TCanvas& c);
    void DrawFrames(vcl::TCanvas& c);
    void GreyFace(vcl::TBitmap& face);
    void PrepareDisabledPicture();

    vcl::TPicture upImage_, downImage_, overImage_, onImage_, glyph_, glyphHigh_, glyphArrow_;
    bool onState_ = false;
    int glyphRight_ = 0;
    // Starts false, so a new button is drawn grey and ignores clicks until SetEnabled(true).
    bool ownEnabled_ = false;
    bool default_ = false;
    bool checked_ = false;
    int look_ = kUp;
    bool focused_ = false;
    // Set once disabled_ holds a greyed face; cleared by a new picture, size, caption, enabled
    // state or window handle.
    bool disabledValid_ = false;
    // Replaced by a grey of the font colour at the first SetEnabled.
    vcl::TColor disabledCaptionColor_ = vcl::clBtnShadow;
    // face_ is kept between paints as the off-screen surface, so the window receives each face in
    // a single draw.
    vcl::TBitmap face_, disabled_;
};
