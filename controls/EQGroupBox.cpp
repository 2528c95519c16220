// A group box painted with a stretched background picture, its caption at the top left and a light and dark edge.
#include "EQGroupBox.h"

#include "CoolButton.h"

using namespace vcl;

// Paints a group box itself and keeps two rectangles apart: the whole window, which Paint covers,
// and the smaller ClientRect(), in which the children are laid out. A change of Ctl3D or of the
// caption is followed by Realign. Because the window class has no redraw styles, WM_SIZE repaints
// the box and then its children by hand.
TEQGroupBox::TEQGroupBox(TComponent* owner) : TCustomGroupBox(owner) { SetBounds(Left(), Top(), 185, 105); }

void TEQGroupBox::CreateParams(TCreateParams& params) {
    TCustomGroupBox::CreateParams(params);
    // Its own window class, so that resizing does not redraw the whole box.
    params.WinClassName = "TEQGroupBox";
    params.ClassStyle &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TEQGroupBox::SetbackPicture(const TPicture& picture) {
    backPicture_.Assign(picture);
    Invalidate();
}

void TEQGroupBox::SetCtl3D(bool v) {
    if (v == ctl3D_) return;
    ctl3D_ = v;
    Repaint();
    // ClientRect() has just grown or shrunk by one pixel on each side, so the children must be
    // placed again.
    Realign();
}

RECT TEQGroupBox::ClientRect() const {
    RECT r = TCustomGroupBox::ClientRect();  // already below the caption and 1 pixel in
    if (ctl3D_) InflateRect(&r, -1, -1);
    return r;
}

void TEQGroupBox::TextChanged() {
    Invalidate();
    Realign();
}

void TEQGroupBox::WndProc(TMessage& m) {
    TObjectRef self(this);
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        if (IsCaptionAccel(static_cast<unsigned>(m.WParam), Caption()) && CanFocus()) {
            // Focus goes to the first child that is a window; the key counts as handled even when
            // there is none.
            for (int i = 0; i < ControlCount(); ++i) {
                if (auto* w = dynamic_cast<TWinControl*>(Controls(i))) {
                    w->SetFocus();
                    break;
                }
            }
            m.Result = 1;
            return;
        }
        break;
    case WM_SIZE:
        TCustomGroupBox::WndProc(m);
        if (!self) return;
        Repaint();
        for (int i = 0; i < ControlCount(); ++i) Controls(i)->Repaint();
        return;
    default:
        break;
    }
    TCustomGroupBox::WndProc(m);
}

void TEQGroupBox::Paint() {
    TCanvas* c = Canvas();
    // The base rectangle, as the override leaves out the caption strip and the edge that are drawn
    // here.
    RECT full = TCustomControl::ClientRect();
    // One less at right and bottom, so that the dark lines drawn on r.right and r.bottom fall
    // inside the window.
    RECT r{full.left, full.top, full.right - 1, full.bottom - 1};
    if (backPicture_.Graphic() && !backPicture_.Empty()) {
        c->SetCopyMode(cmSrcCopy);
        c->StretchDraw(r, *backPicture_.Graphic());
    } else {
        c->Brush().SetStyle(bsSolid);
        c->Brush().SetColor(Color());
        c->FillRect(full);
    }
    c->Brush().SetStyle(bsClear);
    c->SetFont(*Font());
    c->TextOut(2, 2, Caption());
    c->Pen().SetStyle(psSolid);
    c->Pen().SetWidth(2);
    c->Pen().SetColor(RGB(240, 240, 240));
    c->MoveTo(r.left, r.bottom);
    c->LineTo(r.left, r.top);
    c->LineTo(r.right, r.top);
    c->Pen().SetWidth(1);
    c->Pen().SetColor(cl3DDkShadow);
    c->MoveTo(r.right, r.top);
    c->LineTo(r.right, r.bottom);
    c->LineTo(r.left, r.bottom);
}
