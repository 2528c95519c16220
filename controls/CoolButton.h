// The skin loader, the disabled-look helpers and the skinned push and toggle button.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

// Numeric resource type under which the skin's BMP files are stored.
constexpr WORD kSkinResourceType = 256;

// Loads the skin bitmap `name` (type 256, name looked up without regard to case) from the
// program's own module. A missing or unreadable resource leaves the bitmap empty.
void LoadSkinBitmap(const std::string& name, vcl::TBitmap& bitmap);
// The same from a module given (tests load from their own executable).
void LoadSkinBitmapFrom(HMODULE module, const std::string& name, vcl::TBitmap& bitmap);
// Decodes a whole BMP file image held in [data, data + size). The file's own size field may
// shorten what is read, never lengthen it. Returns false, with the bitmap emptied, on bad data.
bool LoadSkinBitmapFromMemory(const void* data, size_t size, vcl::TBitmap& bitmap);

// Grey level of a colour's disabled look: its luminance moved `percent` of the way towards white,
// rounded to nearest (black at 50 gives 128).
int DisabledGreyLevel(vcl::TColor color, int percent);
// RGB(g, g, g) of that level, the nearest the canvas's device shows.
vcl::TColor DisabledGrey(vcl::TCanvas& canvas, vcl::TColor color, int percent);
// Replaces every pixel by the grey of DisabledGrey (the bitmap becomes 24 bits per pixel).
void GreyOutBitmap(vcl::TBitmap& bitmap, int percent);
// The same pixel walk with any colour mapping; the mapping runs once per run of equal colours.
void MapBitmapColors(vcl::TBitmap& bitmap, const std::function<vcl::TColor(vcl::TColor)>& map);

// True when `ch` is the accelerator of `caption` ("&x", compared without regard to case; "&&" is a plain "&").
bool IsCaptionAccel(unsigned ch, const std::string& caption);

// Cap and centre ranges of a button face of width cw: left [0, leftEnd), centre [leftEnd, rightStart),
// right [rightStart, cw). Caps narrower than half the face keep their width, others are squeezed.
struct TSliceLayout {
    int leftEnd;
    int rightStart;
};
TSliceLayout CoolButtonSliceLayout(int cw, int leftCapWidth, int rightCapWidth);
// Rows of a slice of height h kept unstretched at the top and bottom, and the middle rows stretched.
struct TSliceBands {
    int top, middle, bottom;
};
TSliceBands CoolButtonSliceBands(int h);

class TCoolButton : public vcl::TCustomControl {
public:
    explicit TCoolButton(vcl::TComponent* owner = nullptr);
    ~TCoolButton() override;

    bool Down() const { return down_; }
    void SetDown(bool v);
    bool IsToggleButton() const { return toggle_; }
    void SetIsToggleButton(bool v);
    bool State() const { return state_; }
    void SetState(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool NewStyleButton() const { return newStyle_; }
    void SetNewStyleButton(bool v);

    vcl::TBitmap& Glyph() { return glyph_; }
    void SetGlyph(const vcl::TBitmap& glyph);
    vcl::TPicture& UpImage() { return up_; }
    vcl::TPicture& DownImage() { return downImage_; }
    vcl::TPicture& DisImage() { return dis_; }
    void SetUpImage(const vcl::TPicture& p);
    void SetDownImage(const vcl::TPicture& p);
    void SetDisImage(const vcl::TPicture& p);

    bool HasFocusLook() const { return focused_; }

    vcl::TNotifyEvent OnChange;

    void WndProc(vcl::TMessage& message) override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void Paint() override;

private:
    void PaintSkin();
    void PaintPictures();
    void Press();
    void Release();

    bool down_ = false;
    bool toggle_ = false;
    bool state_ = false;
    bool transparent_ = false;
    bool newStyle_ = true;
    bool focused_ = false;
    vcl::TBitmap glyph_;
    vcl::TPicture up_, downImage_, dis_;
    std::unique_ptr<vcl::TBitmap> face_;
};

// Repaints at once every TCoolButton the form owns, from the last owned component to the first.
void RepaintCoolButtons(vcl::TComponent* form);
// Buttons whose windows are made from now on get no WS_EX_TRANSPARENT.
void ClearCoolButtonTransparency();
bool CoolButtonTransparency();

