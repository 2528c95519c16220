// A flat rectangular button with a picture at the left, a caption shortened to fit, an optional 3D
// border and a toggle mode (the editor's document bar).
#pragma once

#include <functional>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

// The caption as drawn in `limit` pixels: kept when narrower; otherwise cut until narrower, two more
// characters removed and "..." appended. A limit of 0 or less gives the empty text.
std::string ShortenRectBtnCaption(const std::string& text, int limit, const std::function<int(const std::string&)>& width);

// The button's last error: 0 success, 101 pictures not created, 102 picture not assigned, 103 painting failed.
struct TRectBtnExError {
    int Code = 0;
    std::string Text;
    std::string Detail;
    int SecondCode = 0;
};

class TKTR32RectBtnEx : public vcl::TCustomControl {
public:
    explicit TKTR32RectBtnEx(vcl::TComponent* owner = nullptr);

    int CaptionLeftPos() const { return captionLeft_; }
    void SetCaptionLeftPos(int v);
    int CaptionTopPos() const { return captionTop_; }
    void SetCaptionTopPos(int v);
    bool Down() const { return down_; }
    void SetDown(bool v);
    bool ToggleButton = false;
    bool CanChangeState = true;
    vcl::TPicture& UpImage() { return up_; }
    vcl::TPicture& DownImage() { return downImage_; }
    vcl::TPicture& DisabledImage() { return disabled_; }
    void SetUpImage(const vcl::TPicture& p) { AssignPicture(up_, p); }
    void SetDownImage(const vcl::TPicture& p) { AssignPicture(downImage_, p); }
    void SetDisabledImage(const vcl::TPicture& p) { AssignPicture(disabled_, p); }
    int ImageLeftPos() const { return imageLeft_; }
    void SetImageLeftPos(int v);
    vcl::TColor DownColor() const { return downColor_; }
    void SetDownColor(vcl::TColor v);
    vcl::TColor ButtonUpCaptionColor() const { return upCaptionColor_; }
    void SetButtonUpCaptionColor(vcl::TColor v);
    vcl::TColor ButtonDownCaptionColor() const { return downCaptionColor_; }
    void SetButtonDownCaptionColor(vcl::TColor v);
    void SetFont(const vcl::TFont& font);
    bool DrawBorder() const { return drawBorder_; }
    void SetDrawBorder(bool v);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int v);
    bool OptimalCaption() const { return optimalCaption_; }
    void SetOptimalCaption(bool v);
    bool Enabled() const { return ownEnabled_; }
    void SetEnabled(bool v) override;

    bool DrawnUp() const { return drawnUp_; }
    const TRectBtnExError& LastError() const { return error_; }

protected:
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void Paint() override;

private:
    void AssignPicture(vcl::TPicture& target, const vcl::TPicture& source);
    void PaintFace();

    int captionLeft_ = 2, captionTop_ = 2;
    bool down_ = false;
    bool drawnUp_ = true;
    bool ownEnabled_ = true;
    vcl::TPicture up_, downImage_, disabled_;
    int imageLeft_ = 0;
    vcl::TColor downColor_;
    vcl::TColor upCaptionColor_ = vcl::clWhite;
    vcl::TColor downCaptionColor_ = vcl::clBlue;
    bool drawBorder_ = false;
    int borderWidth_ = 2;
    bool optimalCaption_ = true;
    TRectBtnExError error_;
};
