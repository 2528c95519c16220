// A button drawn from three state pictures, with a glyph, a caption (another one while pressed), an
// optional push-button frame and its own enabled flag (the window itself stays enabled).
#pragma once

#include <string>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

// Holds a button's pictures, pressed caption, colours and state, changed through setters that also
// redraw. Input arrives in WndProc, which alters pressed_ and focused_ and calls the event
// handlers; Paint then derives the look from the members. ToggleButton, ShowFocus and
// InvalidateOFF are plain fields, read when next needed, so writing them redraws nothing by
// itself.
class TEQBmpButton : public vcl::TCustomControl {
public:
    explicit TEQBmpButton(vcl::TComponent* owner = nullptr);

    // These hand out the members themselves; to have a new picture drawn at once, use the setters
    // below, which go through AssignPicture.
    vcl::TPicture& UpImage() { return up_; }
    vcl::TPicture& DownImage() { return down_; }
    vcl::TPicture& DisImage() { return dis_; }
    vcl::TPicture& Glyph() { return glyph_; }
    vcl::TPicture& GlyphDown() { return glyphDown_; }
    void SetUpImage(const vcl::TPicture& p) { AssignPicture(up_, p); }
    void SetDownImage(const vcl::TPicture& p) { AssignPicture(down_, p); }
    void SetDisImage(const vcl::TPicture& p) { AssignPicture(dis_, p); }
    void SetGlyph(const vcl::TPicture& p) { AssignPicture(glyph_, p); }
    void SetGlyphDown(const vcl::TPicture& p) { AssignPicture(glyphDown_, p); }

    vcl::TAlign GlyphAlign() const { return glyphAlign_; }
    void SetGlyphAlign(vcl::TAlign v);
    int GlyphLeft() const { return glyphLeft_; }
    void SetGlyphLeft(int v);
    int GlyphTop() const { return glyphTop_; }
    void SetGlyphTop(int v);
    const std::string& CaptionDown() const { return captionDown_; }
    void SetCaptionDown(const std::string& v);
    bool Pressed() const { return pressed_; }
    void SetPressed(bool v);
    bool ToggleButton = false;
    // The own enabled flag; the window stays enabled.
    bool Enabled() const { return ownEnabled_; }
    void SetEnabled(bool v) override;
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);
    bool UseTransparency() const { return useTransparency_; }
    void SetUseTransparency(bool v);
    vcl::TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(vcl::TColor v);
    vcl::TColor BgColor() const { return bgColor_; }
    void SetBgColor(vcl::TColor v);
    bool Draw3dBorder() const { return draw3dBorder_; }
    void SetDraw3dBorder(bool v);
    bool ShowFocus = true;
    // Mouse, key and accelerator handling change the state without repainting.
    bool InvalidateOFF = false;

    bool HasFocusLook() const { return focused_; }

    vcl::TNotifyEvent OnDown;

    void WndProc(vcl::TMessage& message) override;

protected:
    void Paint() override;

private:
    void AssignPicture(vcl::TPicture& target, const vcl::TPicture& source);
    void RepaintUnlessOff();
    void Toggle();

    vcl::TPicture up_, down_, dis_, glyph_, glyphDown_;
    vcl::TAlign glyphAlign_ = vcl::alLeft;
    // glyphLeft_ counts from the side named by glyphAlign_, left or right, and also narrows the
    // room for the caption.
    int glyphLeft_ = 4, glyphTop_ = 4;
    std::string captionDown_;
    // In a toggle this lasts between clicks; otherwise it holds from the press to the release, or
    // until the mouse leaves.
    bool pressed_ = false;
    bool ownEnabled_ = true;
    bool stretch_ = false;
    bool useTransparency_ = false;
    // Given to the state bitmaps only while useTransparency_ is on; the glyphs do not use it.
    vcl::TColor transparentColor_ = RGB(0, 255, 0);
    vcl::TColor bgColor_ = RGB(0, 0, 0);
    bool draw3dBorder_ = false;
    bool focused_ = false;
    // True while an accelerator click is being carried out.
    bool inAccel_ = false;
};
