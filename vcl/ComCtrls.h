// Common controls: status bar, progress bar, track bar, page control with tab sheets, up-down buttons.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace vcl {

// Registers the common-control window classes once per process.
void InitCommonControlClasses();

class TStatusBar;

class TStatusPanel {
public:
    std::string Text() const { return text_; }
    void SetText(const std::string& s);
    int Width() const { return width_; }
    void SetWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    int Index() const { return index_; }

private:
    friend class TStatusBar;
    friend class TStatusPanels;
    explicit TStatusPanel(TStatusBar& bar, int index) : bar_(bar), index_(index) {}
    TStatusBar& bar_;
    int index_;
    std::string text_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
};

// The panels of a status bar, in order from the left.
class TStatusPanels {
public:
    int Count() const { return static_cast<int>(panels_.size()); }
    TStatusPanel* Items(int index) const { return panels_.at(static_cast<size_t>(index)).get(); }
    TStatusPanel* operator[](int index) const { return Items(index); }
    TStatusPanel* Add();
    void Clear();

private:
    friend class TStatusBar;
    explicit TStatusPanels(TStatusBar& bar) : bar_(bar) {}
    TStatusBar& bar_;
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner = nullptr);
    ~TStatusBar() override;

    TStatusPanels& Panels() { return panels_; }
    // One text over the whole bar instead of the panels.
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool v);
    std::string SimpleText() const { return simpleText_; }
    void SetSimpleText(const std::string& s);
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool v);

    // The text the window shows in a part, or the simple text in simple mode (alignment tabs removed).
    std::string PartText(int index);

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;

private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    void UpdateParts();
    void UpdatePanel(int index);

    TStatusPanels panels_;
    bool simplePanel_ = false;
    std::string simpleText_;
    bool sizeGrip_ = true;
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner = nullptr);

    int Min() const { return min_; }
    void SetMin(int v) { SetRange(v, max_); }
    int Max() const { return max_; }
    void SetMax(int v) { SetRange(min_, v); }
    void SetRange(int min, int max);
    // Kept within Min..Max.
    int Position();
    void SetPosition(int v);
    void StepBy(int delta) { SetPosition(position_ + delta); }
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool v);
    TProgressBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TProgressBarOrientation v);
    // clDefault leaves the system's colour.
    TColor BarColor() const { return barColor_; }
    void SetBarColor(TColor color);

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void WndProc(TMessage& message) override;

private:
    void Recreate();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool smooth_ = false;
    TProgressBarOrientation orientation_ = pbHorizontal;
    TColor barColor_ = clDefault;
};

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickStyle { tsNone, tsAuto, tsManual };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* owner = nullptr);

    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    // The window's position (a TBM_SETPOS sent by other code included).
    int Position() const;
    // Fires OnChange only when the position differs from the last one set or scrolled to.
    void SetPosition(int v);
    int PageSize() const { return pageSize_; }
    void SetPageSize(int v);
    int LineSize() const { return lineSize_; }
    void SetLineSize(int v);
    int Frequency() const { return frequency_; }
    void SetFrequency(int v);
    int ThumbLength() const { return thumbLength_; }
    void SetThumbLength(int v);
    int SelStart() const { return selStart_; }
    void SetSelStart(int v);
    int SelEnd() const { return selEnd_; }
    void SetSelEnd(int v);
    bool SliderVisible() const { return sliderVisible_; }
    void SetSliderVisible(bool v);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation v);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle v);
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark v);

    TNotifyEvent OnChange;

protected:
    // Includes TBS_ENABLESELRANGE; a derived bar may take it out after calling this.
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void WndProc(TMessage& message) override;
    virtual void Changed();

private:
    void Recreate();
    void ApplySettings();
    void Scrolled();

    int min_ = 0;
    int max_ = 10;
    int position_ = 0;
    int pageSize_ = 2;
    int lineSize_ = 1;
    int frequency_ = 1;
    int thumbLength_ = 20;
    int selStart_ = 0;
    int selEnd_ = 0;
    bool sliderVisible_ = true;
    TTrackBarOrientation orientation_ = trHorizontal;
    TTickStyle tickStyle_ = tsAuto;
    TTickMark tickMarks_ = tmBottomRight;
};

class TPageControl;

// One page of a page control; its caption is the tab's text.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner = nullptr);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return pageControl_; }
    // Puts the sheet on a page control (as its last page) or takes it off (nullptr).
    void SetPageControl(TPageControl* control);
    int PageIndex() const;

protected:
    void TextChanged() override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
};

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner = nullptr);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
    TTabSheet* ActivePage() const { return activePage_; }
    // Shows the page and selects its tab; fires no event.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The area the pages fill, in client coordinates.
    RECT DisplayRect();

    // A change of tab by the user: OnChanging may refuse it, OnChange follows it.
    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void WndProc(TMessage& message) override;
    void Resize() override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void UpdateTab(TTabSheet* page);
    void LayoutPages();

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
};

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* sender, TUDBtnType button)>;

// Spin buttons; with an associated edit the edit shows the position.
class TUpDown : public TWinControl {
public:
    explicit TUpDown(TComponent* owner = nullptr);

    TWinControl* Associate() const { return associate_; }
    void SetAssociate(TWinControl* control);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position();
    void SetPosition(int v);
    int Increment() const { return increment_; }
    void SetIncrement(int v);
    bool Wrap = false;
    bool Thousands = false;

    TUDClickEvent OnClick;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void WndProc(TMessage& message) override;

private:
    TWinControl* associate_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int increment_ = 1;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TSortType { stNone, stData, stText, stBoth };

class TListView;
class TListItem;

class TListColumn {
public:
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& s);
    int Width() const { return width_; }
    void SetWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    // Takes the width left over by the other columns.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    int Index() const;

private:
    friend class TListView;
    friend class TListColumns;
    explicit TListColumn(TListView& view) : view_(view) {}
    TListView& view_;
    std::string caption_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = false;
};

class TListColumns {
public:
    TListColumn* Add();
    int Count() const { return static_cast<int>(columns_.size()); }
    TListColumn* Items(int index) const { return columns_.at(static_cast<size_t>(index)).get(); }
    TListColumn* operator[](int index) const { return Items(index); }
    void Clear();

private:
    friend class TListView;
    friend class TListColumn;
    explicit TListColumns(TListView& view) : view_(view) {}
    TListView& view_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

// One row of a list view: its caption is the first column, SubItems the others.
class TListItem {
public:
    ~TListItem();
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& s);
    TStrings& SubItems() { return *subItems_; }
    bool Checked() const;
    void SetChecked(bool v);
    bool Selected() const;
    void SetSelected(bool v);
    bool Focused() const;
    void SetFocused(bool v);
    void* Data = nullptr;
    int Index() const;
    TListView* ListView() const { return &view_; }
    // Scrolls the row into view.
    void MakeVisible(bool partialOk = false);
    // Removes the row from its list view and frees it.
    void Delete();

private:
    friend class TListView;
    friend class TListItems;
    friend class TListSubItems;
    explicit TListItem(TListView& view);
    bool State(UINT mask) const;
    void SetState(UINT mask, bool on);
    TListView& view_;
    std::string caption_;
    std::unique_ptr<TStrings> subItems_;
    bool checked_ = false;
    bool selected_ = false;
    bool focused_ = false;
};

class TListItems {
public:
    TListItem* Add();
    TListItem* Insert(int index);
    int Count() const { return static_cast<int>(items_.size()); }
    TListItem* Item(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    TListItem* operator[](int index) const { return Item(index); }
    int IndexOf(const TListItem* item) const;
    void Delete(int index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListView;
    friend class TListItem;
    explicit TListItems(TListView& view) : view_(view) {}
    TListView& view_;
    std::vector<std::unique_ptr<TListItem>> items_;
};

using TLVChangeEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;

// A list view over SysListView32; the rows are kept here too, so they survive a new window.
class TListView : public TWinControl {
public:
    explicit TListView(TComponent* owner = nullptr);
    ~TListView() override;

    TListColumns& Columns() { return columns_; }
    TListItems& Items() { return items_; }

    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle v);
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool v);
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool v);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v);
    // Read-only lists do not let the user edit captions.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool v);
    // stText keeps the rows sorted by caption (case-insensitive).
    TSortType SortType() const { return sortType_; }
    void SetSortType(TSortType v);
    void AlphaSort();

    // The first selected row, or nullptr; setting selects only that row.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int ItemIndex() const;
    void SetItemIndex(int index);
    TListItem* ItemFocused() const;

    // A change of a row's text or state (checked, selected, focused), by the user or by code.
    TLVChangeEvent OnChange;
    TLVSelectItemEvent OnSelectItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void HandleDestroying() override;
    void WndProc(TMessage& message) override;
    void ColorChanged() override;
    void FontChanged() override;

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    friend class TListSubItems;
    void Recreate();
    void ApplyExStyle();
    void ApplyColors();
    void InsertColumnWindow(int index);
    void UpdateColumns();
    void InsertItemWindow(int index);
    void UpdateItemText(const TListItem* item, int column);
    int SortedPosition(const std::string& caption) const;
    void ReadStates();
    TListItem* ItemFromNotify(int index) const;
    void Notify(const NMHDR& header, LRESULT& result);

    TListColumns columns_;
    TListItems items_;
    TViewStyle viewStyle_ = vsIcon;
    bool checkboxes_ = false;
    bool gridLines_ = false;
    bool rowSelect_ = false;
    bool readOnly_ = false;
    bool hideSelection_ = true;
    bool multiSelect_ = false;
    bool showColumnHeaders_ = true;
    TSortType sortType_ = stNone;
    int filling_ = 0;  // rows being put into the window: no events
};

}  // namespace vcl
