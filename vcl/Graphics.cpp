// GDI objects, the canvas and DIB-section bitmaps.
#include "vcl/Graphics.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "vcl/Jpeg.h"

namespace vcl {

// System colours carry the clSystemColor flag and keep their GetSysColor index in the low byte, so
// they are looked up on each call and follow the current Windows scheme. A colour without the flag
// is already a COLORREF and passes through unchanged.
COLORREF ColorToRGB(TColor color) {
    if (color & clSystemColor) return GetSysColor(static_cast<int>(color & 0xFF));
    return color;
}

namespace {

struct ColorName {
    TColor value;
    const char* name;
};

// Used in both directions by ColorToString and StringToColor. Both scan from the top and stop at
// the first hit, so if two entries ever shared a value, the earlier name would be the one written
// out.
const ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
};

}  // namespace

std::string ColorToString(TColor color) {
    for (const ColorName& c : kColorNames) {
        if (c.value == color) return c.name;
    }
    // A colour without a name is written as a dollar sign and eight hex digits, so clSystemColor
    // and other high bits survive in the text.
    return "$" + IntToHex(color, 8);
}

// Names match through SameText. Text that is no known name goes to StrToInt, which decides what
// number formats are accepted and how bad input is reported.
TColor StringToColor(const std::string& text) {
    for (const ColorName& c : kColorNames) {
        if (SameText(text, c.name)) return c.value;
    }
    return static_cast<TColor>(StrToInt(text));
}

// ---- TGraphicsObject, TFont, TPen, TBrush ----------------------------------------------------

TGraphicsObject::~TGraphicsObject() {
    if (handle_) DeleteObject(handle_);
}

void TGraphicsObject::Changed() {
    // Our handles are only selected for the length of one canvas operation, so it is free here.
    if (handle_) DeleteObject(handle_);
    // Clearing the handle makes the next Handle() call build a new GDI object from the current
    // fields. It must happen before OnChange, because a handler may repaint and ask for the handle
    // at once.
    handle_ = nullptr;
    if (OnChange) OnChange();
}

// The screen's vertical resolution is read once, on the first call, and kept for the life of the
// process. If no screen DC is available or the value is not positive, 96 is used.
int TFont::PixelsPerInch() {
    static const int ppi = [] {
        HDC dc = GetDC(nullptr);
        int v = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(nullptr, dc);
        return v > 0 ? v : 96;
    }();
    return ppi;
}

// Eight points become a pixel height: at 96 pixels per inch MulDiv(8, 96, 72) rounds 10.67 to 11,
// stored as -11. A negative height asks GDI for a character height, a positive one for a cell
// height that includes internal leading.
TFont::TFont() : name_("MS Sans Serif"), height_(-MulDiv(8, PixelsPerInch(), 72)) {}

// Creates the font on first use and caches it. Setters that change a LOGFONT field drop the cache
// through Changed(), so the cached handle matches the fields. The handle stays owned by this
// object and must not be deleted by the caller.
HFONT TFont::Handle() const {
    if (!CachedHandle()) {
        LOGFONTA lf{};
        lf.lfHeight = height_;
        lf.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
        lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
        lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
        lf.lfCharSet = charset_;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        // lstrcpynA cuts the name to fit lfFaceName and still terminates it, so a face name longer
        // than 31 characters is shortened here while name_ keeps the full text.
        lstrcpynA(lf.lfFaceName, name_.c_str(), LF_FACESIZE);
        SetCachedHandle(CreateFontIndirectA(&lf));
    }
    return static_cast<HFONT>(CachedHandle());
}

// Copies the description of the given font and does not keep the handle, so the caller still owns
// it. A null handle, or one GetObjectA can't describe, leaves this font as it was. The colour is
// untouched because LOGFONT has none.
void TFont::SetHandle(HFONT font) {
    LOGFONTA lf{};
    if (!font || GetObjectA(font, sizeof lf, &lf) == 0) return;
    name_ = lf.lfFaceName;
    height_ = lf.lfHeight;
    // Weights collapse to bold or not bold: 700 and above sets fsBold, while a semi-bold 600
    // becomes normal when Handle() next builds the font.
    style_ = (lf.lfWeight >= FW_BOLD ? fsBold : 0u) | (lf.lfItalic ? fsItalic : 0u) |
             (lf.lfUnderline ? fsUnderline : 0u) | (lf.lfStrikeOut ? fsStrikeOut : 0u);
    charset_ = lf.lfCharSet;
    Changed();
}

// OnChange is not copied: the target keeps its own listener and calls it through Changed(), even
// when the copied values equal the old ones.
void TFont::Assign(const TFont& other) {
    if (&other == this) return;
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    charset_ = other.charset_;
    Changed();
}

void TFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

// Inverse of SetSize, with rounding: a height of -11 at 96 pixels per inch gives 8.25, returned as
// 8. A font set to a positive cell height reports a negative size.
int TFont::Size() const { return -MulDiv(height_, 72, PixelsPerInch()); }

// Points are turned into a negative pixel height, and SetHeight does the comparison. Two sizes
// that round to the same pixel height therefore count as no change.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, PixelsPerInch(), 72)); }

void TFont::SetHeight(int pixels) {
    if (pixels == height_) return;
    height_ = pixels;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    if (OnChange) OnChange();  // the colour is not part of the GDI font
}

void TFont::SetCharset(BYTE charset) {
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

HPEN TPen::Handle() const {
    if (!CachedHandle()) {
        // Indexed by style_, so the order must match the TPenStyle values. GDI draws the dashed
        // and dotted styles of CreatePen only at a width of one; wider pens come out solid.
        static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
        SetCachedHandle(CreatePen(styles[style_], width_, ColorToRGB(color_)));
    }
    return static_cast<HPEN>(CachedHandle());
}

void TPen::Assign(const TPen& other) {
    if (&other == this) return;
    color_ = other.color_;
    width_ = other.width_;
    style_ = other.style_;
    mode_ = other.mode_;
    Changed();
}

void TPen::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TPen::SetWidth(int width) {
    if (width == width_) return;
    width_ = width;
    Changed();
}

void TPen::SetStyle(TPenStyle style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TPen::SetMode(TPenMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    // The mode is not part of the GDI pen. TCanvasSelection applies it with SetROP2, so the cached
    // handle stays valid and only the listener is told.
    if (OnChange) OnChange();
}

// A clear brush has no GDI object and returns null, which callers must handle: TCanvasSelection
// selects NULL_BRUSH instead, while FillRect and FrameRect draw nothing.
HBRUSH TBrush::Handle() const {
    if (style_ == bsClear) return nullptr;
    if (!CachedHandle()) {
        COLORREF c = ColorToRGB(color_);
        // The hatch styles must follow bsHorizontal in the order of the GDI HS_ constants, since
        // the difference is passed on as the hatch number: bsHorizontal itself gives 0, which is
        // HS_HORIZONTAL.
        SetCachedHandle(style_ == bsSolid ? CreateSolidBrush(c) : CreateHatchBrush(style_ - bsHorizontal, c));
    }
    return static_cast<HBRUSH>(CachedHandle());
}

void TBrush::Assign(const TBrush& other) {
    if (&other == this) return;
    color_ = other.color_;
    style_ = other.style_;
    Changed();
}

void TBrush::SetColor(TColor color) {
    // Setting the same colour on a clear brush is still a change, because it turns the brush solid
    // below. The early return therefore excludes bsClear.
    if (color == color_ && style_ != bsClear) return;
    color_ = color;
    if (style_ == bsClear) style_ = bsSolid;  // giving a colour makes the brush solid again
    Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

// ---- TCanvas ---------------------------------------------------------------------------------

namespace {

// Indexed by TPenMode in TCanvasSelection, so the order must match that enum; a mode added there
// needs an entry at the same position here.
const int kRop2[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN, R2_MERGEPENNOT,
                     R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                     R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN, R2_NOTXORPEN};

// Common gate for drawing: asks the canvas for its DC, which may create one, and throws if there
// is still none. Drawing methods can then use the result without a null check.
HDC RequireDc(TCanvas& canvas) {
    HDC dc = canvas.Handle();
    if (!dc) throw EInvalidGraphic("Canvas does not allow drawing");
    return dc;
}

}  // namespace

// Puts the canvas's pen, brush, font, colours and modes into the DC for one drawing operation and
// remembers what was there. It lives as a local in the drawing methods, so its destructor restores
// the DC even if the method throws.
TCanvasSelection::TCanvasSelection(TCanvas& canvas) : dc_(RequireDc(canvas)) {
    HBRUSH brush = canvas.brush_.Handle();
    oldPen_ = SelectObject(dc_, canvas.pen_.Handle());
    // Without NULL_BRUSH a clear brush would leave whatever brush the DC already held, and shapes
    // would be filled with it.
    oldBrush_ = SelectObject(dc_, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    oldFont_ = SelectObject(dc_, canvas.font_.Handle());
    oldTextColor_ = SetTextColor(dc_, ColorToRGB(canvas.font_.Color()));
    // The brush colour doubles as the background behind text and in the gaps of hatches and dashed
    // pens. A clear brush switches the background mode to TRANSPARENT, so the gaps keep what is
    // already drawn.
    oldBkColor_ = SetBkColor(dc_, ColorToRGB(canvas.brush_.Color()));
    oldBkMode_ = SetBkMode(dc_, canvas.brush_.Style() == bsClear ? TRANSPARENT : OPAQUE);
    oldRop2_ = SetROP2(dc_, kRop2[canvas.pen_.Mode()]);
}

// Our pen, brush and font must leave the DC here: Changed() deletes a cached handle on the next
// property change, and GDI does not delete a pen or brush that is still selected.
TCanvasSelection::~TCanvasSelection() {
    SetROP2(dc_, oldRop2_);
    SetBkMode(dc_, oldBkMode_);
    SetBkColor(dc_, oldBkColor_);
    SetTextColor(dc_, oldTextColor_);
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldPen_);
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() {
    // CreateHandle is the hook for canvases that get their DC on demand. It may leave dc_ null,
    // which is why drawing code goes through RequireDc.
    if (!dc_) CreateHandle();
    return dc_;
}

void TCanvas::SetHandle(HDC dc) { dc_ = dc; }

// Unlike the drawing methods this does not throw without a DC; it returns an empty rectangle.
RECT TCanvas::ClipRect() {
    RECT r{0, 0, 0, 0};
    if (HDC dc = Handle()) GetClipBox(dc, &r);
    return r;
}

// The pen position is kept here and not in the DC, so it survives a change of DC and isn't
// disturbed by other users of the same one.
void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
    TCanvasSelection s(*this);
    // The DC's own position may be anything, so it is set from penPos_ before each line. GDI
    // leaves out the last pixel of a line; chained LineTo calls fill it in as the start of the
    // next one.
    MoveToEx(s.Handle(), penPos_.x, penPos_.y, nullptr);
    ::LineTo(s.Handle(), x, y);
    penPos_ = {x, y};
}

void TCanvas::Polyline(const std::vector<POINT>& points) {
    if (points.empty()) return;
    TCanvasSelection s(*this);
    ::Polyline(s.Handle(), points.data(), static_cast<int>(points.size()));
}

void TCanvas::Polygon(const std::vector<POINT>& points) {
    if (points.empty()) return;
    TCanvasSelection s(*this);
    ::Polygon(s.Handle(), points.data(), static_cast<int>(points.size()));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    TCanvasSelection s(*this);
    ::Rectangle(s.Handle(), x1, y1, x2, y2);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    TCanvasSelection s(*this);
    ::Ellipse(s.Handle(), x1, y1, x2, y2);
}

void TCanvas::FillRect(const RECT& r) {
    HDC dc = RequireDc(*this);
    // The brush goes to GDI directly, so no selection is needed. With a clear brush nothing is
    // drawn, though a missing DC still throws above.
    if (HBRUSH b = brush_.Handle()) ::FillRect(dc, &r, b);
}

void TCanvas::FrameRect(const RECT& r) {
    HDC dc = RequireDc(*this);
    if (HBRUSH b = brush_.Handle()) ::FrameRect(dc, &r, b);
}

void TCanvas::DrawFocusRect(const RECT& r) {
    HDC dc = RequireDc(*this);
    // DrawFocusRect draws in the DC's text and background colours.
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    // Both colours are put back afterwards, as the DC may belong to someone else. The frame is
    // drawn by XOR, so a second call with the same rectangle removes it.
    COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    ::DrawFocusRect(dc, &r);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
}

namespace {

// One observer for the whole process. As a static inside a function it is constructed on first
// use, so it can be set from other static initialisers whatever their order.
TCanvasTextObserver& CanvasTextObserver() {
    static TCanvasTextObserver observer;
    return observer;
}

// Tells the observer of a text drawn over the logical rectangle `drawn` of dc, as far as the clipping
// (and `limit`, when given) lets it show.
void ReportText(HDC dc, RECT drawn, const RECT* limit, const std::string& text) {
    const TCanvasTextObserver& observer = CanvasTextObserver();
    if (!observer || text.empty()) return;
    const RECT whole = drawn;
    RECT clip{};
    // The rectangle shrinks to what the clip box leaves. If GetClipBox fails, clip stays empty and
    // the intersection fails too, so nothing is reported for text that can't be seen.
    if (GetClipBox(dc, &clip) == NULLREGION || !IntersectRect(&drawn, &drawn, &clip)) return;
    if (limit && !IntersectRect(&drawn, &drawn, limit)) return;
    // Compared before the conversion to device units, since whole is in logical ones. The
    // observer's last argument is true when neither the clip box nor limit took anything off the
    // text.
    const bool cut = !EqualRect(&drawn, &whole);
    // A RECT is laid out as two POINTs, so both corners convert in one call. A mapping mode with
    // an axis pointing the other way can reverse them, and the swaps below restore left <= right
    // and top <= bottom.
    LPtoDP(dc, reinterpret_cast<POINT*>(&drawn), 2);
    if (drawn.left > drawn.right) std::swap(drawn.left, drawn.right);
    if (drawn.top > drawn.bottom) std::swap(drawn.top, drawn.bottom);
    observer(dc, drawn, text, !cut);
}

// The logical rectangle of a text output at (x, y) under the DC's text alignment.
RECT TextOutRect(HDC dc, int x, int y, const std::string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    const UINT align = GetTextAlign(dc);
    int left = x, top = y;
    // TA_CENTER contains the bit of TA_RIGHT, so it has to be tested first and against its full
    // mask; a plain bit test would take right-aligned text for centred. TA_BASELINE and TA_BOTTOM
    // overlap in the same way below.
    if ((align & TA_CENTER) == TA_CENTER)
        left -= size.cx / 2;
    else if (align & TA_RIGHT)
        left -= size.cx;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        // With baseline alignment y is the baseline, so the top lies one ascent above it: y = 50
        // and an ascent of 11 give a top of 39.
        top -= metrics.tmAscent;
    } else if (align & TA_BOTTOM) {
        top -= size.cy;
    }
    return RECT{left, top, left + size.cx, top + size.cy};
}

}  // namespace

// Installs the new observer and returns the previous one, so a caller can put it back later. An
// empty observer turns reporting off.
TCanvasTextObserver SetCanvasTextObserver(TCanvasTextObserver observer) {
    std::swap(CanvasTextObserver(), observer);
    return observer;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    TCanvasSelection s(*this);
    ::TextOutA(s.Handle(), x, y, text.data(), static_cast<int>(text.size()));
    SIZE size{0, 0};
    GetTextExtentPoint32A(s.Handle(), text.data(), static_cast<int>(text.size()), &size);
    // The pen position moves to the right end of the text, so a following TextOut or LineTo can
    // continue from there; y stays the same.
    penPos_ = {x + size.cx, y};
    // The measuring depends on the selected font, so this has to run while the selection s is
    // alive. Testing for an observer first saves the extra GDI calls when nobody listens.
    if (CanvasTextObserver()) ReportText(s.Handle(), TextOutRect(s.Handle(), x, y, text), nullptr, text);
}

void TCanvas::TextRect(const RECT& r, int x, int y, const std::string& text) {
    TCanvasSelection s(*this);
    // Output is clipped to r in either case. Unless the brush is clear, the whole of r is also
    // filled with the brush colour, not just the area behind the letters. The pen position doesn't
    // move.
    UINT options = ETO_CLIPPED | (brush_.Style() != bsClear ? ETO_OPAQUE : 0);
    ExtTextOutA(s.Handle(), x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
    if (CanvasTextObserver()) ReportText(s.Handle(), TextOutRect(s.Handle(), x, y, text), &r, text);
}

int TCanvas::DrawText(const std::string& text, RECT& r, UINT format) {
    TCanvasSelection s(*this);
    // DrawTextA may change r, above all with DT_CALCRECT, so the placement below works from this
    // copy.
    const RECT given = r;
    const int height = ::DrawTextA(s.Handle(), text.data(), static_cast<int>(text.size()), &r, format);
    // With DT_CALCRECT the text is measured and not drawn, so there is nothing to report.
    if (CanvasTextObserver() && !(format & DT_CALCRECT)) {
        // Where the text went: its measured size placed in the rectangle as the format aligns it.
        RECT size = given;
        ::DrawTextA(s.Handle(), text.data(), static_cast<int>(text.size()), &size, format | DT_CALCRECT);
        // For example, text 40 wide centred in a rectangle from 0 to 100 starts at (100 - 40) / 2
        // = 30; right-aligned it starts at 60. Vertical alignment counts only together with
        // DT_SINGLELINE, as in DrawText itself.
        const int w = size.right - size.left, h = size.bottom - size.top;
        int left = given.left, top = given.top;
        if (format & DT_CENTER)
            left += (given.right - given.left - w) / 2;
        else if (format & DT_RIGHT)
            left = given.right - w;
        if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
            top += (given.bottom - given.top - h) / 2;
        else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
            top = given.bottom - h;
        // DrawText clips to the rectangle it was given unless DT_NOCLIP is set, so that rectangle
        // is the limit for what shows.
        ReportText(s.Handle(), RECT{left, top, left + w, top + h}, (format & DT_NOCLIP) ? nullptr : &given, text);
    }
    return height;
}

SIZE TCanvas::TextExtent(const std::string& text) {
    TCanvasSelection s(*this);
    SIZE size{0, 0};
    GetTextExtentPoint32A(s.Handle(), text.data(), static_cast<int>(text.size()), &size);
    // GDI reports a height of 0 for an empty string. The font's line height is used instead, so
    // that layouts keep room for an empty line; the width stays 0.
    if (text.empty()) {
        TEXTMETRICA tm{};
        GetTextMetricsA(s.Handle(), &tm);
        size.cy = tm.tmHeight;
    }
    return size;
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    if (graphic.Empty()) return;
    // The graphic is placed at its own size; the actual drawing is left to its Draw method, which
    // StretchDraw also uses with a free rectangle.
    graphic.Draw(*this, RECT{x, y, x + graphic.Width(), y + graphic.Height()});
}

void TCanvas::StretchDraw(const RECT& dest, const TGraphic& graphic) {
    if (graphic.Empty()) return;
    graphic.Draw(*this, dest);
}

void TCanvas::CopyRect(const RECT& destRect, TCanvas& source, const RECT& srcRect) {
    HDC dc = RequireDc(*this);
    HDC src = RequireDc(source);
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them with
    // AND, which would darken colour images. The old mode is restored below.
    int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, destRect.left, destRect.top, destRect.right - destRect.left, destRect.bottom - destRect.top, src,
               srcRect.left, srcRect.top, srcRect.right - srcRect.left, srcRect.bottom - srcRect.top, copyMode_);
    SetStretchBltMode(dc, oldMode);
}

TColor TCanvas::Pixels(int x, int y) {
    // GetPixel returns CLR_INVALID for a point outside the clipping region, and that value is
    // passed on as it is.
    return GetPixel(RequireDc(*this), x, y);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
    SetPixel(RequireDc(*this), x, y, ColorToRGB(color));
}

// ---- TBitmap ---------------------------------------------------------------------------------

namespace {

// A BITMAPINFO with room for a full 8-bit colour table. Recreate casts it to BITMAPINFO, so the
// colours must directly follow the header.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

int BitsOf(TPixelFormat format) {
    switch (format) {
        case pf8bit: return 8;
        case pf24bit: return 24;
        // pfDevice is stored as 32 bits, so changing between it and pf32bit needs no pixel
        // conversion. Formats not listed here throw.
        case pfDevice: case pf32bit: return 32;
        default: throw EInvalidGraphic("Unsupported pixel format");
    }
}

// A 6x6x6 colour cube, the basic colours the cube lacks, then a grey ramp: what a new 8-bit
// bitmap gets, so the sixteen basic colours draw exactly.
std::vector<RGBQUAD> DefaultPalette() {
    std::vector<RGBQUAD> p;
    auto add = [&p](int r, int g, int b) {
        p.push_back(RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0});
    };
    // Six steps of 51 run from 0 to 255, which gives 216 entries. With the 8 basic colours and 32
    // greys that makes exactly 256.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
    for (TColor c : {clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray, clSilver}) {
        add(GetRValue(c), GetGValue(c), GetBValue(c));
    }
    // The ends are left out because black and white are already in the cube: i = 1 gives 7 and i =
    // 32 gives 247.
    for (int i = 1; i <= 32; ++i) add(i * 255 / 33, i * 255 / 33, i * 255 / 33);
    return p;
}

// Smallest squared distance in RGB; on a tie the lower index wins. An empty palette gives 0. The
// largest possible distance is 3 * 255 * 255 = 195075, well below the starting value.
int NearestIndex(const std::vector<RGBQUAD>& palette, BYTE r, BYTE g, BYTE b) {
    int best = 0, bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        int dr = palette[i].rgbRed - r, dg = palette[i].rgbGreen - g, db = palette[i].rgbBlue - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Keeps a bitmap selected into a DC for a moment when the bitmap has no DC of its own.
class BitmapDc {
public:
    explicit BitmapDc(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, bitmap)) {}
    ~BitmapDc() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }

private:
    // Must stay declared before old_: members are initialised in this order, and old_ selects into
    // dc_.
    HDC dc_;
    HGDIOBJ old_;
};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Reading byte by byte works at any alignment. The top byte is cast before shifting, as a value of
// 128 or more would otherwise shift into the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(x & 0xFF); v.push_back(x >> 8); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF); }

// Extracts one colour channel given by a bit mask, scaled to 0..255.
struct Channel {
    // For the mask 0x03E0, shift becomes 5 and max becomes 31. A field value of 31 then scales to
    // 255 and 16 to 16 * 255 / 31 = 131. A zero mask leaves max at 0, and Get returns 0 without
    // dividing.
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = m >> shift;
    }
    BYTE Get(uint32_t v) const { return max ? static_cast<BYTE>(((v & mask) >> shift) * 255 / max) : 0; }
};

// Limit for each side, checked both for new bitmaps and for loaded ones. It keeps the row size
// within an int: 32768 pixels of 32 bits take 131072 bytes.
const int kMaxDimension = 32768;

bool SamePalette(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
    // The test for empty keeps memcmp from being given the null pointers that empty vectors may
    // hold.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0);
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
    Recreate(width, height, format, nullptr, false);
}

// The canvas goes first because it uses memDc_. The bitmap must then be selected out of the DC, as
// GDI does not delete a bitmap that is still selected.
TBitmap::~TBitmap() {
    canvas_.reset();
    if (memDc_) {
        SelectObject(memDc_, oldBitmap_);
        DeleteDC(memDc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
}

// Creates the memory DC on first use and keeps bitmap_ selected in it from then on. The DC
// outlives changes of size and format: Recreate swaps the bitmap inside it.
HDC TBitmap::SourceDc() const {
    if (!memDc_) {
        memDc_ = CreateCompatibleDC(nullptr);
        if (!memDc_) throw EInvalidGraphic("Out of system resources");
        oldBitmap_ = bitmap_ ? SelectObject(memDc_, bitmap_) : nullptr;
    }
    return memDc_;
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>();
        // The canvas draws in the same DC that Draw reads from. As Recreate keeps that DC, a
        // canvas reference stays usable after SetSize or SetPixelFormat.
        canvas_->SetHandle(SourceDc());
    }
    return *canvas_;
}

// Replaces the DIB section by a new one, with the old pixels carried over when keep is set. The
// new bitmap is built completely before the old one is touched, so a throw for a bad format, size
// or lack of resources leaves the object as it was. It does not call Changed(); callers do that.
void TBitmap::Recreate(int width, int height, TPixelFormat format, const std::vector<RGBQUAD>* palette, bool keep) {
    int bits = BitsOf(format);
    // One side of zero or less makes the whole bitmap empty: no DIB section is created and both
    // sides are stored as 0.
    if (width <= 0 || height <= 0) width = height = 0;
    if (width > kMaxDimension || height > kMaxDimension) throw EInvalidGraphic("Bitmap too large");
    std::vector<RGBQUAD> newPalette;
    // A palette passed in wins, then the bitmap's own if it is already 8-bit, then the default
    // one. Other depths end up with an empty palette.
    if (bits == 8) newPalette = palette ? *palette : (format_ == pf8bit && !palette_.empty() ? palette_ : DefaultPalette());
    if (newPalette.size() > 256) newPalette.resize(256);

    HBITMAP fresh = nullptr;
    uint8_t* freshBits = nullptr;
    // Rows are padded to a multiple of four bytes, as GDI requires: 3 pixels of 24 bits are 72
    // bits, and (72 + 31) / 32 * 4 gives 12 bytes.
    int freshStride = ((width * bits + 31) / 32) * 4;
    if (width > 0) {
        DibInfo info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        info.header.biHeight = -height;  // top-down
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(bits);
        info.header.biCompression = BI_RGB;
        info.header.biClrUsed = static_cast<DWORD>(newPalette.size());
        std::copy(newPalette.begin(), newPalette.end(), info.colors);
        void* p = nullptr;
        fresh = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
        if (!fresh || !p) throw EInvalidGraphic("Out of system resources");
        freshBits = static_cast<uint8_t*>(p);
        // New bitmaps start white. With a palette that means the index of the entry nearest to
        // white; in the other formats all bytes are 0xFF.
        if (bits == 8) {
            std::memset(freshBits, NearestIndex(newPalette, 255, 255, 255), static_cast<size_t>(freshStride) * height);
        } else {
            std::memset(freshBits, 0xFF, static_cast<size_t>(freshStride) * height);
        }
    }

    // Release the old bitmap from our DC before touching it.
    if (memDc_ && bitmap_) SelectObject(memDc_, oldBitmap_);
    // Drawing still in GDI's batch must reach the old bits before they are read directly below.
    GdiFlush();
    if (keep && bitmap_ && fresh) {
        // Just the area common to both sizes is carried over, anchored at the top left. What lies
        // beyond it stays white.
        int w = std::min(width, width_), h = std::min(height, height_);
        // With the same depth, and for 8 bits also the same palette, the bytes mean the same in
        // both bitmaps and rows can be copied. The strides may differ, hence row by row.
        if (BitsOf(format_) == bits && (bits != 8 || SamePalette(newPalette, palette_))) {
            for (int y = 0; y < h; ++y) std::memcpy(freshBits + y * freshStride, bits_ + y * stride_, (w * bits + 7) / 8);
        } else if (bits == 8) {
            // GDI would dither to whatever it likes; map each pixel to the nearest entry instead.
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // 24- and 32-bit pixels are stored as blue, green, red, so s[2] is the red
                    // value.
                    const uint8_t* s = bits_ + y * stride_ + x * (BitsOf(format_) / 8);
                    freshBits[y * freshStride + x] = static_cast<uint8_t>(NearestIndex(newPalette, s[2], s[1], s[0]));
                }
            }
        } else {
            // GDI converts the depth here. A bitmap can be selected into just one DC at a time, so
            // this relies on the old one having been taken out of memDc_ above.
            BitmapDc from(bitmap_), to(fresh);
            BitBlt(to.dc(), 0, 0, w, h, from.dc(), 0, 0, SRCCOPY);
            GdiFlush();
        }
    }
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = fresh;
    bits_ = freshBits;
    width_ = width;
    height_ = height;
    stride_ = fresh ? freshStride : 0;
    format_ = format;
    palette_ = newPalette;
    // An existing DC gets the new bitmap, and the one it held before is remembered for the
    // destructor. For an empty bitmap oldBitmap_ is already back in the DC and is kept.
    if (memDc_) oldBitmap_ = bitmap_ ? SelectObject(memDc_, bitmap_) : oldBitmap_;
}

void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    // Contents are kept: a larger bitmap gains white space at the right and bottom, a smaller one
    // is cropped there.
    Recreate(width, height, format_, nullptr, true);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_) return;
    // Going to 8 bits from another format uses the default palette, and each pixel takes its
    // nearest entry, so colours can be lost for good.
    Recreate(width_, height_, format, nullptr, true);
    Changed();
}

void* TBitmap::ScanLine(int row) {
    return const_cast<void*>(static_cast<const TBitmap*>(this)->ScanLine(row));
}

// Row 0 is the top one, since Recreate makes top-down sections. The pointer covers stride_ bytes
// and is valid until the next Recreate. An empty bitmap throws for any row.
const void* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_ || !bits_) throw EInvalidGraphic("Scan line index out of range");
    GdiFlush();  // GDI may still hold drawing in its batch
    return bits_ + static_cast<size_t>(row) * stride_;
}

std::vector<RGBQUAD> TBitmap::Palette() const { return palette_; }

void TBitmap::SetPalette(const std::vector<RGBQUAD>& entries) {
    if (format_ != pf8bit) throw EInvalidGraphic("Only an 8-bit bitmap has a palette");
    // Entries past 256 are dropped. Pixel indices are not remapped, so existing pixels change
    // colour with the table.
    palette_.assign(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), 256));
    if (bitmap_ && !palette_.empty()) {
        GdiFlush();
        // SetDIBColorTable works on the bitmap selected in a DC, which SourceDc() guarantees.
        // Without this call GDI would go on drawing with the old colours while palette_ held the
        // new ones.
        SetDIBColorTable(SourceDc(), 0, static_cast<UINT>(palette_.size()), palette_.data());
    }
    Changed();
}

// In any mode but tmFixed the bottom-left pixel gives the colour, so it follows the contents. An
// empty bitmap returns clDefault, and an index past the palette counts as black.
TColor TBitmap::TransparentColor() const {
    if (transparentMode_ == tmFixed) return transparentColor_;
    if (!bits_) return clDefault;
    const uint8_t* p = static_cast<const uint8_t*>(ScanLine(height_ - 1));
    if (format_ == pf8bit) {
        const RGBQUAD& q = p[0] < palette_.size() ? palette_[p[0]] : RGBQUAD{0, 0, 0, 0};
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return RGB(p[2], p[1], p[0]);
}

void TBitmap::SetTransparent(bool transparent) {
    if (transparent == transparent_) return;
    transparent_ = transparent;
    Changed();
}

void TBitmap::SetTransparentColor(TColor color) {
    transparentColor_ = color;
    // Choosing a colour also ends the automatic mode, otherwise TransparentColor() would go on
    // reading the corner pixel.
    transparentMode_ = tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparentMode_) return;
    transparentMode_ = mode;
    Changed();
}

void TBitmap::Assign(const TBitmap& other) {
    if (&other == this) return;
    // The old contents are about to be overwritten, so they are not kept. The palette is passed
    // along because the copied indices depend on it.
    Recreate(other.width_, other.height_, other.format_, other.format_ == pf8bit ? &other.palette_ : nullptr, false);
    if (bits_) {
        GdiFlush();
        // Same width and format mean the same stride, so the whole block is copied at once.
        // other.ScanLine(0) also flushes pending drawing on the source.
        std::memcpy(bits_, other.ScanLine(0), static_cast<size_t>(stride_) * height_);
    }
    transparent_ = other.transparent_;
    transparentMode_ = other.transparentMode_;
    transparentColor_ = other.transparentColor_;
    Changed();
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*this);
    return copy;
}

void TBitmap::Draw(TCanvas& canvas, const RECT& dest) const {
    if (!bitmap_) return;
    HDC dc = RequireDc(canvas);
    HDC src = SourceDc();
    int w = dest.right - dest.left, h = dest.bottom - dest.top;
    int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    if (transparent_) {
        // GdiTransparentBlt takes no raster operation, so the canvas's CopyMode has an effect just
        // for opaque bitmaps. The colour goes through ColorToRGB since a fixed one may be a system
        // colour.
        GdiTransparentBlt(dc, dest.left, dest.top, w, h, src, 0, 0, width_, height_, ColorToRGB(TransparentColor()));
    } else {
        StretchBlt(dc, dest.left, dest.top, w, h, src, 0, 0, width_, height_, canvas.CopyMode());
    }
    SetStretchBltMode(dc, oldMode);
}

void TBitmap::Changed() {
    if (OnChange) OnChange();
}

void TBitmap::LoadFromBmpBytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // 14 bytes of file header plus 12 for the smallest info header are the least that can hold a
    // bitmap.
    if (!p || size < 14 + 12 || p[0] != 'B' || p[1] != 'M') throw EInvalidGraphic("Bitmap image is not valid");
    uint32_t offBits = Get32(p + 10);
    // The file's own size field is ignored: only the size given counts.
    if (offBits < 14 || offBits > size) throw EInvalidGraphic("Bitmap image is not valid");
    // The offset in the file counts from the start of the file header, while LoadPackedDib counts
    // from the info header, hence the 14 taken off.
    LoadPackedDib(p + 14, size - 14, offBits - 14);
}

// Decodes an info header, palette and pixels into one of the 8, 24 or 32-bit formats. All checks
// come before Recreate, so invalid data throws with the present bitmap intact. A pixelOffset of
// SIZE_MAX means that the pixels directly follow the header and palette.
void TBitmap::LoadPackedDib(const uint8_t* dib, size_t size, size_t pixelOffset) {
    auto invalid = [] { throw EInvalidGraphic("Bitmap image is not valid"); };
    if (size < 12) invalid();
    uint32_t headerSize = Get32(dib);
    if (headerSize > size) invalid();
    int64_t width, height;
    int bitCount;
    uint32_t compression = BI_RGB, clrUsed = 0;
    size_t paletteEntrySize = 4;
    // The old 12-byte core header has 16-bit sizes and three-byte palette entries, and knows no
    // compression or colour count.
    if (headerSize == 12) {
        width = Get16(dib + 4);
        height = static_cast<int16_t>(Get16(dib + 6));
        bitCount = Get16(dib + 10);
        paletteEntrySize = 3;
    } else if (headerSize >= 40) {
        width = static_cast<int32_t>(Get32(dib + 4));
        height = static_cast<int32_t>(Get32(dib + 8));
        bitCount = Get16(dib + 14);
        compression = Get32(dib + 16);
        clrUsed = Get32(dib + 32);
    } else {
        invalid();
    }
    // A positive height means that the bottom row comes first. Height is 64 bits wide, so negating
    // even the smallest 32-bit value can't overflow.
    bool bottomUp = height > 0;
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) invalid();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) invalid();

    size_t afterHeader = headerSize;
    uint32_t masks[3] = {0, 0, 0};
    if (compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32)) {
        const uint8_t* m = dib + 40;
        // With a 40-byte header the three masks follow it, so palette or pixels start at 40 + 12 =
        // 52. Longer headers hold the masks inside, at the same offset 40.
        if (headerSize == 40) {
            if (size < 52) invalid();
            afterHeader = 52;
        } else if (headerSize < 52) {
            invalid();
        }
        masks[0] = Get32(m);
        masks[1] = Get32(m + 4);
        masks[2] = Get32(m + 8);
        if (!masks[0] || !masks[1] || !masks[2]) invalid();
    } else if (compression != BI_RGB) {
        throw EInvalidGraphic("Compressed bitmaps are not supported");
    } else if (bitCount == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }

    std::vector<RGBQUAD> palette;
    if (bitCount <= 8) {
        // A colour count of 0 stands for the full table: 2, 16 or 256 entries for 1, 4 or 8 bits.
        uint64_t count = clrUsed ? clrUsed : (1u << bitCount);
        if (count > 256) invalid();
        if (afterHeader + count * paletteEntrySize > size) invalid();
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = dib + afterHeader + i * paletteEntrySize;
            palette.push_back(RGBQUAD{e[0], e[1], e[2], 0});
        }
        afterHeader += count * paletteEntrySize;
    }
    if (pixelOffset == SIZE_MAX) pixelOffset = afterHeader;
    uint64_t srcStride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    // The offset is checked first, so the subtraction can't wrap around. The row size is computed
    // in 64 bits for the same reason.
    if (pixelOffset > size || srcStride * height > size - pixelOffset) invalid();
    const uint8_t* pixels = dib + pixelOffset;

    // 1 and 4 bits widen to 8-bit indices and 16 bits to 24; the other depths keep their size.
    TPixelFormat format = bitCount <= 8 ? pf8bit : (bitCount == 32 ? pf32bit : pf24bit);
    // Indices past a short palette show black, as they would in Windows.
    std::vector<RGBQUAD> fullPalette = palette;
    if (format == pf8bit) fullPalette.resize(256, RGBQUAD{0, 0, 0, 0});
    Recreate(static_cast<int>(width), static_cast<int>(height), format, format == pf8bit ? &fullPalette : nullptr, false);
    palette_ = fullPalette;
    Channel r(masks[0]), g(masks[1]), b(masks[2]);
    for (int64_t y = 0; y < height; ++y) {
        // The target is top-down, so for a bottom-up source the row y = 0 is read from the last
        // one stored.
        const uint8_t* s = pixels + srcStride * (bottomUp ? height - 1 - y : y);
        uint8_t* d = bits_ + y * stride_;
        switch (bitCount) {
            case 1: case 4: {
                int perByte = 8 / bitCount, mask = (1 << bitCount) - 1;
                for (int64_t x = 0; x < width; ++x) {
                    // The leftmost pixel sits in the highest bits: with 4 bits, x = 0 shifts by 4
                    // and x = 1 by 0; with 1 bit, x = 0 shifts by 7.
                    int shift = 8 - bitCount * (1 + static_cast<int>(x % perByte));
                    d[x] = static_cast<uint8_t>((s[x / perByte] >> shift) & mask);
                }
                break;
            }
            case 8: case 24:
                std::memcpy(d, s, static_cast<size_t>(width) * (bitCount / 8));
                break;
            case 16:
                for (int64_t x = 0; x < width; ++x) {
                    uint32_t v = Get16(s + 2 * x);
                    d[3 * x] = b.Get(v);
                    d[3 * x + 1] = g.Get(v);
                    d[3 * x + 2] = r.Get(v);
                }
                break;
            case 32:
                // Masks may place the channels in any order, so each pixel is rebuilt as blue,
                // green, red and a zero byte. Without masks the source already has that layout.
                if (compression == BI_BITFIELDS) {
                    for (int64_t x = 0; x < width; ++x) {
                        uint32_t v = Get32(s + 4 * x);
                        d[4 * x] = b.Get(v);
                        d[4 * x + 1] = g.Get(v);
                        d[4 * x + 2] = r.Get(v);
                        d[4 * x + 3] = 0;
                    }
                } else {
                    std::memcpy(d, s, static_cast<size_t>(width) * 4);
                }
                break;
        }
    }
    Changed();
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EInvalidGraphic("Cannot open file \"" + fileName + "\"");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty or very short file is turned down by the size check in LoadFromBmpBytes.
    LoadFromBmpBytes(bytes.data(), bytes.size());
}

void TBitmap::LoadFromResource(HINSTANCE instance, LPCSTR name, LPCSTR type) {
    HRSRC res = FindResourceA(instance, name, type);
    HGLOBAL loaded = res ? LoadResource(instance, res) : nullptr;
    const uint8_t* p = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!p) throw EInvalidGraphic("Resource not found");
    size_t size = SizeofResource(instance, res);
    // Resources of type RT_BITMAP are stored without the file header, while other types may hold a
    // whole BMP file. The two letters tell them apart: a bare DIB begins with its header size,
    // such as 40.
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') {
        LoadFromBmpBytes(p, size);
    } else {
        LoadPackedDib(p, size, SIZE_MAX);
    }
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, const std::string& name, LPCSTR type) {
    LoadFromResource(instance, name.c_str(), type);
}

void TBitmap::LoadFromResourceID(HINSTANCE instance, int id, LPCSTR type) {
    LoadFromResource(instance, MAKEINTRESOURCEA(id), type);
}

std::vector<uint8_t> TBitmap::SaveToBytes() const {
    // An empty bitmap is written as a 24-bit one with no size and no pixels, just the 54 bytes of
    // headers.
    int bits = bitmap_ ? BitsOf(format_) : 24;
    uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
    // Pixels start at byte 54, or at 54 + 1024 = 1078 for 8 bits, where a table of 256 entries is
    // written whatever the length of palette_.
    uint32_t offBits = 14 + 40 + paletteBytes;
    uint32_t imageSize = static_cast<uint32_t>(stride_) * height_;
    std::vector<uint8_t> v;
    v.reserve(offBits + imageSize);
    v.push_back('B');
    v.push_back('M');
    Put32(v, offBits + imageSize);
    Put32(v, 0);
    Put32(v, offBits);
    Put32(v, 40);
    Put32(v, static_cast<uint32_t>(width_));
    Put32(v, static_cast<uint32_t>(height_));  // bottom-up, as most readers expect
    Put16(v, 1);
    Put16(v, static_cast<uint16_t>(bits));
    Put32(v, BI_RGB);
    Put32(v, imageSize);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, bits == 8 ? 256 : 0);
    Put32(v, 0);
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            RGBQUAD q = i < static_cast<int>(palette_.size()) ? palette_[i] : RGBQUAD{0, 0, 0, 0};
            v.push_back(q.rgbBlue);
            v.push_back(q.rgbGreen);
            v.push_back(q.rgbRed);
            v.push_back(0);
        }
    }
    // Rows go out from bottom to top to match the positive height. Their padding goes with them,
    // as BMP files use the same four-byte alignment as the DIB section.
    for (int y = height_ - 1; y >= 0; --y) {
        const uint8_t* row = static_cast<const uint8_t*>(ScanLine(y));
        v.insert(v.end(), row, row + stride_);
    }
    return v;
}

void TBitmap::SaveToFile(const std::string& fileName) const {
    std::vector<uint8_t> bytes = SaveToBytes();
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a write that fails late, such as on a full
    // disk, is noticed. A failed open also ends up here, since the stream stays in its failed
    // state.
    out.close();
    if (!out) throw EInvalidGraphic("Cannot write file \"" + fileName + "\"");
}

// ---- TPicture --------------------------------------------------------------------------------

void TPicture::Changed() {
    if (OnChange) OnChange();
}

// Every change of graphic passes through here: the old one is destroyed, then listeners are told.
// A bitmap's OnChange is replaced so that edits to it are reported by the picture. The handler
// holds this, so the picture must not move in memory while it owns the bitmap.
void TPicture::Adopt(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) bitmap->OnChange = [this] { Changed(); };
    Changed();
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) { Adopt(std::move(graphic)); }

// Returns the picture's bitmap, converting on demand: a graphic of another kind is replaced by a
// 24-bit rendering of itself, and no graphic by an empty bitmap. Either replacement fires
// OnChange. The reference is valid until the graphic is next replaced.
TBitmap& TPicture::Bitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return *bitmap;
    auto bitmap = std::make_unique<TBitmap>();
    if (graphic_ && !graphic_->Empty()) {
        // Setting the format while the bitmap is still empty avoids converting pixels after
        // SetSize.
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(graphic_->Width(), graphic_->Height());
        // The old graphic must be drawn before Adopt, which destroys it.
        bitmap->Canvas().Draw(0, 0, *graphic_);
    }
    TBitmap& result = *bitmap;
    Adopt(std::move(bitmap));
    return result;
}

void TPicture::Assign(const TPicture& other) {
    if (&other == this) return;
    // Clone gives this picture a graphic of its own, so later edits to one don't show in the
    // other.
    Adopt(other.graphic_ ? other.graphic_->Clone() : nullptr);
}

void TPicture::Clear() { Adopt(nullptr); }

void TPicture::LoadFromFile(const std::string& fileName) {
    // The extension alone picks the decoder, in any letter case; whatever isn't a JPEG name is
    // read as BMP. Each graphic is loaded before it is adopted, so if loading throws, the present
    // picture stays.
    std::string ext = LowerCase(ExtractFileExt(fileName));
    if (ext == ".jpg" || ext == ".jpeg") {
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->LoadFromFile(fileName);
        Adopt(std::move(jpeg));
    } else {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromFile(fileName);
        Adopt(std::move(bitmap));
    }
}

}  // namespace vcl
