// The skin loader, the disabled-look helpers and the skinned push and toggle button.
#include "CoolButton.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>

#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// The button's nine slices: left cap, right cap and centre for the normal, pressed and disabled looks.
enum { kNormal, kPressed, kDisabled };
// Second index of the slice table. The three captions, caps and looks share one numbering, so the
// order here must match the columns of the name table below.
enum { kLeft, kRight, kCentre };

struct ButtonSkin {
    TBitmap slices[3][3];
    ButtonSkin() {
        static const char* const names[3][3] = {
            {"Btnleft", "Btnright", "Btncenter"},
            {"BtnleftDown", "BtnrightDown", "BtncenterDown"},
            {"BtnleftDisabled", "BtnrightDisabled", "BtncenterDisabled"},
        };
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 3; ++p) LoadSkinBitmap(names[s][p], slices[s][p]);
    }
};

// Built on the first call and then shared by every button, so the nine resources are read once. It
// isn't const because drawing needs each slice's canvas.
ButtonSkin& Skin() {
    static ButtonSkin skin;
    return skin;
}

bool makeTransparent = true;

// Assembles a little-endian value byte by byte, so the pointer needs no alignment.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Stretches one slice over [x0, x1) of the face in three bands: top and bottom rows kept, middle stretched.
void DrawSlice(TBitmap& face, TBitmap& slice, int x0, int x1) {
    // An empty range is normal here: on a narrow button the two caps meet and the centre gets no
    // columns.
    if (x1 <= x0 || slice.Empty()) return;
    int h = slice.Height(), w = slice.Width(), fh = face.Height();
    TSliceBands b = CoolButtonSliceBands(h);
    TCanvas& c = face.Canvas();
    c.SetCopyMode(cmSrcCopy);
    TCanvas& src = slice.Canvas();
    if (b.top > 0) c.CopyRect(RECT{x0, 0, x1, b.top}, src, RECT{0, 0, w, b.top});
    // The middle band takes whatever height the fixed bands leave. With a slice 25 high (bands 11,
    // 3, 11) on a face 40 high, 3 rows are stretched over 18. On a face too short for both bands
    // it is skipped.
    int middle = fh - b.top - b.bottom;
    if (middle > 0 && b.middle > 0) c.CopyRect(RECT{x0, b.top, x1, b.top + middle}, src, RECT{0, b.top, w, b.top + b.middle});
    if (b.bottom > 0) c.CopyRect(RECT{x0, fh - b.bottom, x1, fh}, src, RECT{0, h - b.bottom, w, h});
}

}  // namespace

bool LoadSkinBitmapFromMemory(const void* data, size_t size, TBitmap& bitmap) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t take = size;
    // The file's size field may only shorten what is read: the resource's own size is the bound.
    if (p && size >= 6) {
        // The size field sits at bytes 2 to 5, hence the check for 6 bytes. A value under 14, the
        // length of a BMP file header, is ignored and the full size is used.
        uint32_t fileSize = Read32(p + 2);
        if (fileSize >= 14 && fileSize < take) take = fileSize;
    }
    try {
        bitmap.LoadFromBmpBytes(p, take);
        return true;
    } catch (const std::exception&) {
        // A failed decode may have got part way, so the bitmap is emptied before false is
        // returned.
        bitmap.SetSize(0, 0);
        return false;
    }
}

void LoadSkinBitmapFrom(HMODULE module, const std::string& name, TBitmap& bitmap) {
    HRSRC res = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(kSkinResourceType));
    // Both early returns leave the bitmap as the caller passed it. The locked resource memory
    // belongs to the module and needs no release.
    if (!res) return;
    HGLOBAL loaded = LoadResource(module, res);
    const void* p = loaded ? LockResource(loaded) : nullptr;
    if (!p) return;
    LoadSkinBitmapFromMemory(p, SizeofResource(module, res), bitmap);
}

void LoadSkinBitmap(const std::string& name, TBitmap& bitmap) {
    LoadSkinBitmapFrom(GetModuleHandleA(nullptr), name, bitmap);
}

int DisabledGreyLevel(TColor color, int percent) {
    COLORREF c = ColorToRGB(color);
    percent = std::clamp(percent, 0, 100);
    // Weights of 30, 59 and 11 percent for red, green and blue. Pure red gives 7650 / 100 = 76,
    // and at 50 percent (7600 + 179 * 50 + 50) / 100 = 166. The added 50 makes the integer
    // division round to nearest.
    int luminance = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
    return std::clamp((luminance * 100 + (255 - luminance) * percent + 50) / 100, 0, 255);
}

TColor DisabledGrey(TCanvas& canvas, TColor color, int percent) {
    int g = DisabledGreyLevel(color, percent);
    COLORREF want = RGB(g, g, g);
    // Without a device context there is no palette to match against, so the exact grey is
    // returned. The same value serves when the lookup fails.
    if (!canvas.HandleAllocated()) return want;
    COLORREF nearest = GetNearestColor(canvas.Handle(), want);
    return nearest == CLR_INVALID ? want : nearest;
}

// Rewrites the pixels in place through the scan lines. Bitmaps of other depths are first converted
// to 24 bits; 32-bit ones keep their depth and their fourth byte. The mapping must depend on the
// colour alone, since its last result is reused for equal neighbours, even across rows.
void MapBitmapColors(TBitmap& bitmap, const std::function<TColor(TColor)>& map) {
    if (bitmap.Empty()) return;
    if (bitmap.PixelFormat() != pf24bit && bitmap.PixelFormat() != pf32bit) bitmap.SetPixelFormat(pf24bit);
    // GDI batches its drawing calls, so they must be finished before the pixel memory is touched
    // directly.
    GdiFlush();
    int bytes = bitmap.PixelFormat() == pf32bit ? 4 : 3;
    // Needed because lastIn starts as black: without it, a bitmap whose first pixel is black would
    // take lastOut unmapped.
    bool known = false;
    COLORREF lastIn = 0, lastOut = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            uint8_t* px = row + x * bytes;
            // Pixels are stored blue, green, red, so the indexes run backwards here and in the
            // writes below.
            COLORREF in = RGB(px[2], px[1], px[0]);
            if (!known || in != lastIn) {
                lastIn = in;
                lastOut = ColorToRGB(map(in));
                known = true;
            }
            px[0] = GetBValue(lastOut);
            px[1] = GetGValue(lastOut);
            px[2] = GetRValue(lastOut);
        }
    }
}

void GreyOutBitmap(TBitmap& bitmap, int percent) {
    MapBitmapColors(bitmap, [percent](TColor c) {
        int g = DisabledGreyLevel(c, percent);
        return static_cast<TColor>(RGB(g, g, g));
    });
}

// The first single "&" decides and later ones are not looked at. In "Cut && &Paste" the pair is
// skipped and "P" is compared. A "&" at the very end has no letter after it and never matches.
bool IsCaptionAccel(unsigned ch, const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::toupper(static_cast<unsigned char>(caption[i + 1])) == std::toupper(static_cast<int>(ch & 0xFF));
    }
    return false;
}

// A face 50 wide with caps of 10 gives 10 and 40. At 15 wide, half is 8, so the result is 8 and 7:
// the centre is empty and the right cap, drawn last, covers the shared column.
TSliceLayout CoolButtonSliceLayout(int cw, int leftCapWidth, int rightCapWidth) {
    int half = static_cast<int>(Round(cw / 2.0));
    return TSliceLayout{std::min(leftCapWidth, half), std::max(cw - rightCapWidth, cw - half)};
}

// The middle is 2 rows for an even height and 3 for an odd one, which keeps top and bottom equal:
// 24 splits into 11, 2, 11 and 25 into 11, 3, 11.
TSliceBands CoolButtonSliceBands(int h) {
    int top = h / 2 - 1;
    int middle = 2 + h % 2;
    return TSliceBands{top, middle, h - top - middle};
}

// ---- TCoolButton ----------------------------------------------------------------------------

TCoolButton::TCoolButton(TComponent* owner) : TCustomControl(owner) {
    // Loads the shared skin now, so that the first paint doesn't have to.
    Skin();
    SetBounds(Left(), Top(), 50, 25);
    TabStop = true;
}

TCoolButton::~TCoolButton() = default;

void TCoolButton::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // Read only while the window is being created; changing the flag later does not alter an
    // existing window.
    if (makeTransparent) params.ExStyle |= WS_EX_TRANSPARENT;
}

// Setting the look from code does not raise OnChange, which Press does. An unchanged value costs
// no repaint.
void TCoolButton::SetDown(bool v) {
    if (v == down_) return;
    down_ = v;
    Repaint();
}

void TCoolButton::SetIsToggleButton(bool v) {
    if (v == toggle_) return;
    toggle_ = v;
    Repaint();
}

void TCoolButton::SetState(bool v) {
    if (v == state_) return;
    state_ = v;
    Repaint();
}

void TCoolButton::SetTransparent(bool v) {
    if (v == transparent_) return;
    transparent_ = v;
    Invalidate();
}

void TCoolButton::SetNewStyleButton(bool v) {
    if (v == newStyle_) return;
    newStyle_ = v;
    Repaint();
}

// Keeps its own copy. The glyph shows only in the skinned style and only while the caption is
// empty.
void TCoolButton::SetGlyph(const TBitmap& glyph) {
    glyph_.Assign(glyph);
    Invalidate();
}

// The three pictures are copied and drawn only when NewStyleButton is off; PaintPictures chooses
// among them.
void TCoolButton::SetUpImage(const TPicture& p) {
    up_.Assign(p);
    Repaint();
}

void TCoolButton::SetDownImage(const TPicture& p) {
    downImage_.Assign(p);
    Repaint();
}

void TCoolButton::SetDisImage(const TPicture& p) {
    dis_.Assign(p);
    Repaint();
}

// A toggle button flips here, on the press, and Release leaves it so; a plain one stays down until
// Release. Changing the focus can run handlers that destroy the button, so self is checked before
// members are used again. OnChange comes last for the same reason.
void TCoolButton::Press() {
    TObjectRef self(this);
    down_ = toggle_ ? !down_ : true;
    SetMouseCapture(true);
    SetFocus();
    if (!self) return;
    Repaint();
    if (OnChange) OnChange(this);
}

// Click runs only if the capture taken in Press is still held, so a release without its press does
// nothing but redraw. A plain button is already up when the click handler reads Down. The handler
// may destroy the button, hence the check after it.
void TCoolButton::Release() {
    TObjectRef self(this);
    if (!toggle_) down_ = false;
    if (MouseCapture()) {
        Click();
        if (!self) return;
    }
    SetMouseCapture(false);
    Repaint();
}

void TCoolButton::WndProc(TMessage& m) {
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handling it as a press keeps
    // fast clicking from losing every other one.
    case WM_LBUTTONDBLCLK:
        if (Enabled()) Press();
        return;
    case WM_LBUTTONUP:
        if (Enabled()) Release();
        return;
    case WM_CHAR:
        // These two key codes equal the character codes of Enter and Space, so they can be
        // compared with a WM_CHAR value.
        if (m.WParam == VK_RETURN || m.WParam == VK_SPACE) {
            if (toggle_) {
                SetFocus();
                if (!self) return;
                down_ = !down_;
                state_ = !state_;
                Invalidate();
            }
            Click();
            return;
        }
        break;
    case CM_DIALOGCHAR:
        // The parent must be showing too, so a button on a hidden page does not answer to its
        // letter.
        if (IsCaptionAccel(static_cast<unsigned>(m.WParam), Caption()) && Enabled() && Visible() && Parent() &&
            Parent()->Showing()) {
            SetFocus();
            if (!self) return;
            if (toggle_) {
                down_ = !down_;
                state_ = !state_;
                Invalidate();
            }
            // An exception from the click handler stops here, so the key is still reported as
            // handled through Result.
            try {
                Click();
            } catch (...) {
            }
            m.Result = 1;
            return;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The inherited handling runs first and may destroy the button, so the focus flag is set
        // only if it still exists.
        TCustomControl::WndProc(m);
        if (!self) return;
        focused_ = m.Msg == WM_SETFOCUS;
        Invalidate();
        return;
    case WM_ERASEBKGND:
        // Nothing is erased: Paint draws over what is there, and a transparent face lets it show
        // through.
        m.Result = 0;
        return;
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

void TCoolButton::Paint() {
    if (newStyle_)
        PaintSkin();
    else
        PaintPictures();
}

// Composes the face off screen and copies it to the window in one draw, which avoids flicker. A
// caption takes precedence over the glyph.
void TCoolButton::PaintSkin() {
    int w = ClientWidth(), h = ClientHeight();
    face_ = std::make_unique<TBitmap>(w, h, pf24bit);
    if (w <= 0 || h <= 0) return;
    ButtonSkin& skin = Skin();
    // Down is tested first, so a disabled button that is down still shows the pressed slices.
    int look = down_ ? kPressed : Enabled() ? kNormal : kDisabled;
    TBitmap* s = skin.slices[look];
    TSliceLayout layout = CoolButtonSliceLayout(w, s[kLeft].Width(), s[kRight].Width());
    DrawSlice(*face_, s[kLeft], 0, layout.leftEnd);
    DrawSlice(*face_, s[kCentre], layout.leftEnd, layout.rightStart);
    DrawSlice(*face_, s[kRight], layout.rightStart, w);

    TCanvas& fc = face_->Canvas();
    fc.Brush().SetStyle(bsClear);
    std::string caption = Caption();
    if (!caption.empty()) {
        fc.Font().Assign(*Font());
        TEXTMETRICA tm{};
        {
            // The font must be selected into the device context for the metrics to be its own; the
            // scope ends the selection before the font colour changes.
            TCanvasSelection sel(fc);
            GetTextMetricsA(sel.Handle(), &tm);
        }
        RECT r = ClientRect();
        r.top = static_cast<int>(Round((h - tm.tmHeight) / 2.0));
        // Caption and glyph both shift one pixel right and down while pressed, to follow the
        // sunken face.
        if (down_) {
            ++r.left;
            ++r.top;
        }
        if (!Enabled()) fc.Font().SetColor(DisabledGrey(fc, clBlack, 50));
        fc.DrawText(caption, r, DT_CENTER | DT_VCENTER);
    } else if (!glyph_.Empty()) {
        int x = static_cast<int>(Round((w - glyph_.Width()) / 2.0));
        int y = static_cast<int>(Round((h - glyph_.Height()) / 2.0)) + 1;
        if (down_) {
            ++x;
            ++y;
        }
        // Works on a copy, so greying leaves the stored glyph in colour for when the button is
        // enabled again.
        TBitmap copy;
        copy.Assign(glyph_);
        if (!Enabled()) GreyOutBitmap(copy, 50);
        copy.SetTransparentMode(tmAuto);
        copy.SetTransparent(true);
        fc.SetCopyMode(cmSrcCopy);
        fc.Draw(x, y, copy);
    }
    face_->SetTransparentMode(tmAuto);
    face_->SetTransparent(transparent_);
    TCanvas* canvas = Canvas();
    canvas->SetCopyMode(cmSrcCopy);
    canvas->Draw(0, 0, *face_);
    if (focused_) canvas->DrawFocusRect(RECT{2, 2, w - 2, h - 2});
}

// A disabled button shows only its disabled picture, without a focus frame, whatever Down says. A
// picture that was never set draws nothing.
void TCoolButton::PaintPictures() {
    TCanvas* canvas = Canvas();
    if (!Enabled()) {
        if (dis_.Graphic()) canvas->Draw(0, 0, *dis_.Graphic());
        return;
    }
    TPicture& p = down_ ? downImage_ : up_;
    if (p.Graphic()) canvas->Draw(0, 0, *p.Graphic());
    if (focused_) canvas->DrawFocusRect(RECT{2, 2, ClientWidth() - 2, ClientHeight() - 2});
}

void RepaintCoolButtons(TComponent* form) {
    if (!form) return;
    for (int i = form->ComponentCount() - 1; i >= 0; --i) {
        // A repaint can run code that frees components, so the count is read again before each
        // index is used.
        if (i >= form->ComponentCount()) continue;
        if (auto* b = dynamic_cast<TCoolButton*>(form->Components(i))) b->Repaint();
    }
}

void ClearCoolButtonTransparency() { makeTransparent = false; }

bool CoolButtonTransparency() { return makeTransparent; }
