// Panels, pictures, bevels, shapes, radio groups and timers.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A windowed area with optional 3-D bevels and a caption in its middle.
class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* owner = nullptr);

    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;

private:
    TBevelCut bevelInner_ = bvNone;
    TBevelCut bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TAlignment alignment_ = taCenter;
};

class TPanel : public TCustomPanel {
public:
    explicit TPanel(TComponent* owner = nullptr) : TCustomPanel(owner) {}
};

// Shows a picture (bitmap or JPEG), painted by the parent.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner = nullptr);

    // Changes to the picture repaint the image.
    TPicture& Picture() { return picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);
    bool Center() const { return center_; }
    void SetCenter(bool v);
    // Lets the parent show through the picture's transparent colour (bitmaps marked Transparent).
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    // Sizes the control to the picture whenever the picture changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);

    // Where the picture is drawn inside the control.
    RECT DestRect() const;

protected:
    void Paint() override;

private:
    void PictureChanged();

    TPicture picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner = nullptr);

    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A figure drawn with Pen and Brush; changing either repaints it.
class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* owner = nullptr);

    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType v);
    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }

protected:
    void Paint() override;

private:
    TShapeType shape_ = stRectangle;
    TPen pen_;
    TBrush brush_;
};

// A group box of radio buttons made from Items. ItemIndex set from code clicks like the user.
class TRadioGroup : public TCustomGroupBox {
public:
    explicit TRadioGroup(TComponent* owner = nullptr);
    ~TRadioGroup() override;

    // Every change of the items makes the buttons again (BeginUpdate/EndUpdate make it once).
    TStringList& Items() { return items_; }
    void UpdateButtons();
    int ItemIndex() const { return itemIndex_; }
    // Checks the button and fires OnClick when the index changes; -1 unchecks all.
    void SetItemIndex(int index);
    int Columns() const { return columns_; }
    void SetColumns(int v);
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    TRadioButton* Buttons(int index) const { return buttons_.at(static_cast<size_t>(index)); }

protected:
    void Resize() override;

private:
    void ArrangeButtons();
    void ButtonClicked(TObject* sender);

    TStringList items_;
    std::vector<TRadioButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;
};

// Calls OnTimer every Interval milliseconds while Enabled (and Interval is above 0). The ticks
// arrive through the message loop of the thread that made the timer.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    // Disabling and enabling again starts the interval anew.
    void SetEnabled(bool v);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);

    TNotifyEvent OnTimer;

    // Whether a system timer runs now.
    bool Running() const { return id_ != 0; }

protected:
    virtual void Timer();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static HWND Window();
    void Update();

    bool enabled_ = true;
    unsigned interval_ = 1000;
    UINT_PTR id_ = 0;
};

}  // namespace vcl
