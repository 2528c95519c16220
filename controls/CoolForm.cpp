// Base of the program's top-level windows: a skinned background tiled from nine skin bitmaps into
// a back buffer of the client size, rebuilt on every resize.
#include "CoolForm.h"

#include "CoolButton.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Holds the nine background pieces: four corners, four edges and a centre tile. They are loaded
// together when the first form is built, shared by all forms, and drawn into each form's own
// buffer by BuildBackBuffer.
struct FormSkin {
    TBitmap topLeft, topRight, botLeft, botRight, top, bot, left, right, center;
    FormSkin() {
        LoadSkinBitmap("topleft", topLeft);
        LoadSkinBitmap("topright", topRight);
        LoadSkinBitmap("botLeft", botLeft);
        LoadSkinBitmap("botRight", botRight);
        LoadSkinBitmap("top", top);
        LoadSkinBitmap("bot", bot);
        LoadSkinBitmap("left", left);
        LoadSkinBitmap("right", right);
        LoadSkinBitmap("center", center);
    }
};

FormSkin& Skin() {
    static FormSkin skin;
    return skin;
}

}  // namespace

// Rounding means the last tile may run past the edge or stop short by up to half a tile: 260 over
// 100 gives 3, 240 gives 2. The zero test also guards the division when a skin bitmap failed to
// load.
int CoolFormTileCount(int length, int tile) {
    if (tile <= 0) return 0;
    return static_cast<int>(Round(static_cast<double>(length) / tile));
}

// The base constructor must finish first, since the buffer takes its size from the client area.
TCoolForm::TCoolForm(TComponent* owner, const std::string& className) : TForm(owner, className) {
    BuildBackBuffer();
}

TCoolForm::~TCoolForm() = default;

// Paints from back to front: centre, then edges, then corners, each covering part of the one
// before. Changing the order would let tiles overwrite the frame.
void TCoolForm::BuildBackBuffer() {
    FormSkin& s = Skin();
    int cw = ClientWidth(), ch = ClientHeight();
    buffer_ = std::make_unique<TBitmap>(cw, ch, pf24bit);
    // A minimized window can have no client area; the buffer is then left without drawing.
    if (cw <= 0 || ch <= 0) return;
    TCanvas& c = buffer_->Canvas();
    c.SetCopyMode(cmSrcCopy);

    int cols = CoolFormTileCount(cw, s.center.Width()), rows = CoolFormTileCount(ch, s.center.Height());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) c.Draw(s.center.Width() * j, s.center.Height() * i, s.center);

    int nTop = CoolFormTileCount(cw, s.top.Width());
    int nLeft = CoolFormTileCount(ch, s.left.Height());
    for (int i = 0; i < nTop; ++i) c.Draw(s.top.Width() * i, 0, s.top);
    // The bottom row uses the top row's count; wider bottom tiles run past the edge and are clipped.
    for (int i = 0; i < nTop; ++i) c.Draw(s.bot.Width() * i, ch - s.bot.Height(), s.bot);
    for (int i = 0; i < nLeft; ++i) c.Draw(0, s.left.Height() * i, s.left);
    for (int i = 0; i < nLeft; ++i) c.Draw(cw - s.right.Width(), s.left.Height() * i, s.right);

    // Corners go last, to cover the ends of the edge rows and columns.
    c.Draw(0, 0, s.topLeft);
    c.Draw(0, ch - s.botLeft.Height(), s.botLeft);
    c.Draw(cw - s.topRight.Width(), 0, s.topRight);
    c.Draw(cw - s.botRight.Width(), ch - s.botLeft.Height(), s.botRight);
}

void TCoolForm::WndProc(TMessage& m) {
    if (m.Msg == WM_USER) return;  // accepted and ignored
    if (m.Msg == WM_SIZE) {
        // Rebuilt before the inherited handling, so anything that paints during it finds a buffer
        // of the new size.
        BuildBackBuffer();
        Invalidate();
    }
    TForm::WndProc(m);
}

void TCoolForm::Paint() {
    // A paint may arrive before the constructor has made the buffer. The background goes down
    // before the inherited paint, which would otherwise be covered.
    if (buffer_) {
        TCanvas* canvas = Canvas();
        canvas->SetCopyMode(cmSrcCopy);
        canvas->Draw(0, 0, *buffer_);
    }
    TForm::Paint();
}
