// Colours, GDI objects, the canvas and device-independent bitmaps of the vcl layer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/SysUtils.h"

namespace vcl {

// 0x00BBGGRR for plain colours; 0x80000000 | COLOR_xxx for a system colour.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = clSystemColor | COLOR_MENU;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;

// A system colour becomes its current RGB value; any other colour is returned unchanged.
COLORREF ColorToRGB(TColor color);

// The colour's name ("clRed", "clBtnFace", "clNone") when it has one, else "$" and 8 hex digits.
std::string ColorToString(TColor color);
// A colour name (any case) or a number (decimal, or hex after "$"); raises EConvertError.
TColor StringToColor(const std::string& text);

// Raised when a picture cannot be read or a bitmap cannot be made.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The raster operation the pen draws with (SetROP2).
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // an or of TFontStyle flags

// Shared part of font, pen and brush: each owns one GDI handle, made when first asked for and
// remade after a change. OnChange fires after every change.
class TGraphicsObject {
public:
    TGraphicsObject() = default;
    TGraphicsObject(const TGraphicsObject&) = delete;
    TGraphicsObject& operator=(const TGraphicsObject&) = delete;
    virtual ~TGraphicsObject();

    std::function<void()> OnChange;

protected:
    void Changed();
    HGDIOBJ CachedHandle() const { return handle_; }
    void SetCachedHandle(HGDIOBJ h) const { handle_ = h; }

private:
    mutable HGDIOBJ handle_ = nullptr;
};

class TFont : public TGraphicsObject {
public:
    TFont();

    HFONT Handle() const;
    // Takes the attributes of a font made elsewhere; the handle given stays its creator's.
    void SetHandle(HFONT font);
    void Assign(const TFont& other);

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    // Size in points; Height in pixels, negative for the character height without leading.
    int Size() const;
    void SetSize(int points);
    int Height() const { return height_; }
    void SetHeight(int pixels);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    BYTE Charset() const { return charset_; }
    void SetCharset(BYTE charset);

    // Logical pixels per inch of the screen, the unit of Size.
    static int PixelsPerInch();

private:
    std::string name_;
    int height_;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
    BYTE charset_ = DEFAULT_CHARSET;
};

class TPen : public TGraphicsObject {
public:
    HPEN Handle() const;
    void Assign(const TPen& other);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode mode);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

class TBrush : public TGraphicsObject {
public:
    // Null for bsClear.
    HBRUSH Handle() const;
    void Assign(const TBrush& other);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

class TCanvas;

// Anything a canvas can draw: bitmaps and decoded JPEG pictures.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual bool Transparent() const { return false; }
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // Draws the whole picture stretched onto dest.
    virtual void Draw(TCanvas& canvas, const RECT& dest) const = 0;
};

// Raster operations for Draw, StretchDraw and CopyRect.
using TCopyMode = DWORD;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmMergeCopy = MERGECOPY;
constexpr TCopyMode cmPatCopy = PATCOPY;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmWhiteness = WHITENESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;

// Scoped selection of the canvas's pen, brush and font (with text colour and background mode)
// into its DC; everything is put back when the object goes. For raw GDI calls on Handle().
class TCanvasSelection {
public:
    explicit TCanvasSelection(TCanvas& canvas);
    ~TCanvasSelection();
    TCanvasSelection(const TCanvasSelection&) = delete;
    TCanvasSelection& operator=(const TCanvasSelection&) = delete;
    HDC Handle() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ oldPen_, oldBrush_, oldFont_;
    COLORREF oldTextColor_, oldBkColor_;
    int oldBkMode_, oldRop2_;
};

// Told of every text a canvas draws: the DC, the rectangle of that DC's device (its pixels) the text
// covers within the clipping, and whether the clipping left the text whole. Tests set it while they
// print windows, to read what a user sees.
using TCanvasTextObserver = std::function<void(HDC dc, const RECT& bounds, const std::string& text, bool whole)>;
// Sets the observer (empty: none) and gives back the one set before.
TCanvasTextObserver SetCanvasTextObserver(TCanvasTextObserver observer);

// Drawing surface over a DC. Each operation selects the pen, brush and font it needs and puts
// the DC's previous objects back before it returns, so the DC never keeps our handles.
class TCanvas {
public:
    TCanvas();
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The DC; a derived canvas may make one on demand in CreateHandle.
    HDC Handle();
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return dc_ != nullptr; }

    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }
    TFont& Font() { return font_; }
    void SetFont(const TFont& font) { font_.Assign(font); }
    TCopyMode CopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }
    POINT PenPos() const { return penPos_; }
    void SetPenPos(POINT p) { penPos_ = p; }
    RECT ClipRect();

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<POINT>& points);
    void Polygon(const std::vector<POINT>& points);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const RECT& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
    void FillRect(const RECT& r);
    void FrameRect(const RECT& r);
    void DrawFocusRect(const RECT& r);

    void TextOut(int x, int y, const std::string& text);
    // Text at (x, y) clipped to r; r is filled with the brush unless it is bsClear.
    void TextRect(const RECT& r, int x, int y, const std::string& text);
    // DrawTextA with the canvas's font; r may be changed by DT_CALCRECT. Returns the text height.
    int DrawText(const std::string& text, RECT& r, UINT format);
    SIZE TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }

    void Draw(int x, int y, const TGraphic& graphic);
    void StretchDraw(const RECT& dest, const TGraphic& graphic);
    // Copies source's srcRect onto destRect (stretching when sizes differ) with CopyMode.
    void CopyRect(const RECT& destRect, TCanvas& source, const RECT& srcRect);

    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);

protected:
    virtual void CreateHandle() {}

private:
    friend class TCanvasSelection;
    HDC dc_ = nullptr;
    TPen pen_;
    TBrush brush_;
    TFont font_;
    TCopyMode copyMode_ = cmSrcCopy;
    POINT penPos_{0, 0};
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

// A bitmap over a top-down DIB section: row 0 is the top row in memory too, so ScanLine(row)
// is bits + row * stride. Supported formats: pf8bit (with a palette), pf24bit (BGR), pf32bit
// (BGRX); pfDevice is stored as 32 bits. New pixels are white.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pfDevice);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    // Keeps the overlapping top-left part of the picture.
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return format_; }
    // Converts the present picture to the new format.
    void SetPixelFormat(TPixelFormat format);

    // Row `row` counted from the top; raises EInvalidGraphic when out of range.
    void* ScanLine(int row);
    const void* ScanLine(int row) const;
    int BytesPerScanLine() const { return stride_; }

    // The 8-bit palette (up to 256 entries). Other formats have none.
    std::vector<RGBQUAD> Palette() const;
    void SetPalette(const std::vector<RGBQUAD>& entries);

    TCanvas& Canvas();
    HBITMAP Handle() const { return bitmap_; }

    bool Transparent() const override { return transparent_; }
    void SetTransparent(bool transparent);
    // In tmAuto the colour of the bottom-left pixel; in tmFixed the colour set.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode mode);

    void Assign(const TBitmap& other);
    std::unique_ptr<TGraphic> Clone() const override;
    void Draw(TCanvas& canvas, const RECT& dest) const override;

    // A .bmp file image; never reads outside [data, data + size) whatever its header claims.
    void LoadFromBmpBytes(const void* data, size_t size);
    void LoadFromFile(const std::string& fileName);
    // A resource of the given type (RT_BITMAP by default) holding a .bmp file or a packed DIB.
    void LoadFromResourceName(HINSTANCE instance, const std::string& name, LPCSTR type = RT_BITMAP);
    void LoadFromResourceID(HINSTANCE instance, int id, LPCSTR type = RT_BITMAP);
    // Bottom-up .bmp file image in the bitmap's own format.
    std::vector<uint8_t> SaveToBytes() const;
    void SaveToFile(const std::string& fileName) const;

    // Fires after a load, a resize, a format, palette or transparency change, or Assign.
    std::function<void()> OnChange;

private:
    void Recreate(int width, int height, TPixelFormat format, const std::vector<RGBQUAD>* palette, bool keep);
    void LoadFromResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
    void LoadPackedDib(const uint8_t* dib, size_t size, size_t pixelOffset);
    HDC SourceDc() const;
    void Changed();

    int width_ = 0, height_ = 0, stride_ = 0;
    TPixelFormat format_ = pfDevice;
    HBITMAP bitmap_ = nullptr;
    uint8_t* bits_ = nullptr;
    std::vector<RGBQUAD> palette_;
    // The DC that holds the bitmap while it lives, shared by Canvas and drawing.
    mutable std::unique_ptr<TCanvas> canvas_;
    mutable HDC memDc_ = nullptr;
    mutable HGDIOBJ oldBitmap_ = nullptr;
    bool transparent_ = false;
    TTransparentMode transparentMode_ = tmAuto;
    TColor transparentColor_ = clDefault;
};

// Holds one picture, a bitmap or a JPEG, as a TImage shows it.
class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    // The picture as a bitmap; an empty picture gets a new empty bitmap, a JPEG is converted.
    TBitmap& Bitmap();
    void Assign(const TPicture& other);
    void Clear();
    bool Empty() const { return !graphic_ || graphic_->Empty(); }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // By extension: ".jpg"/".jpeg" as JPEG, anything else as BMP.
    void LoadFromFile(const std::string& fileName);

    // Fires when the picture is replaced and when a bitmap it holds reports a change.
    std::function<void()> OnChange;

private:
    void Adopt(std::unique_ptr<TGraphic> graphic);
    void Changed();
    std::unique_ptr<TGraphic> graphic_;
};

}  // namespace vcl
