// What the vertical and horizontal skinned sliders share: range rules, thumb geometry, mouse and paint.
#pragma once

#include <windows.h>

#include <functional>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = std::function<void(vcl::TObject* sender, TScrollCode code, int& position)>;

// The skin pieces of one slider kind; the caps are top and bottom (vertical) or left and right.
struct TCoolSliderSkin {
    vcl::TBitmap thumb, channel, capStart, capEnd, background, selection;
};

// Near edge of the thumb for position p: round((length - thumb) * (p - min) / (max - min)).
// An empty range or a track no longer than the thumb puts the thumb at 0.
int CoolSliderThumbEdge(int length, int thumb, int min, int max, int p);
// Position for a thumb edge at `offset` during a drag; min for an empty track.
int CoolSliderDragPosition(int offset, int length, int thumb, int min, int max);

class TCoolSlider : public vcl::TCustomControl {
public:
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    void SetPosition(int v);
    int LineSize() const { return lineSize_; }
    void SetLineSize(int v) { lineSize_ = v; }
    int PageSize() const { return pageSize_; }
    void SetPageSize(int v) { pageSize_ = v; }

    bool Vertical() const { return vertical_; }
    // Near edge of the thumb for the present position.
    int ThumbEdge() const;
    bool Dragging() const { return dragging_; }

    TScrollEvent OnScroll;
    vcl::TNotifyEvent OnChange;

    void WndProc(vcl::TMessage& message) override;

protected:
    TCoolSlider(vcl::TComponent* owner, bool vertical, TCoolSliderSkin& skin);

    int TrackLength() const { return vertical_ ? ClientHeight() : ClientWidth(); }
    int ThumbLength() const { return vertical_ ? skin_.thumb.Height() : skin_.thumb.Width(); }
    int PointerCoordinate(LPARAM lParam) const;
    // The press of steps 1 to 3: grab the thumb or jump it towards the pointer.
    void PressAt(int p);
    void DragTo(int p);
    void ReleaseMouse();
    // The mouse was taken by another window during a drag: the press is over.
    virtual void CaptureLost() { dragging_ = false; }
    // Applies a navigation key; false for any other key.
    bool NavigateKey(WPARAM key);
    void DoScroll();
    void DoChange();
    void Paint() override;
    virtual void PaintSelection(vcl::TBitmap& buffer) {}

    TCoolSliderSkin& skin_;
    bool dragging_ = false;
    int grab_ = 0;

private:
    bool vertical_;
    int min_ = 0;
    int max_ = 99;
    int position_ = 50;
    int lineSize_ = 1;
    int pageSize_ = 2;
    bool minWritten_ = false;
};
