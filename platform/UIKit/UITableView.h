#pragma once
// A table of rows in sections, plain or grouped, filled by a data source and
// told to a delegate, both held weakly. Only the rows within the visible
// part (the bounds at the content offset) have cells: cellForRowAtIndexPath
// answers null for the others, and a cell that scrolls out of sight goes to
// its identifier's reuse queue, from which dequeueReusableCellWithIdentifier
// takes it (after prepareForReuse) for the next row the data source fills.
//
// Heights: the delegate's, else the table's row height; a row of automatic
// height is measured from its cell when it is laid out and counts with the
// estimate until then. Section header and footer titles take labels of
// their own; the table header and footer views sit above and below all rows.
//
// reloadData, reloadRowsAtIndexPaths and endUpdates (and the row insertions
// and deletions between beginUpdates and endUpdates) ask the data source at
// once, so what they change is visible when they return.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UIRefreshControl.h"
#include "platform/UIKit/UITableViewCell.h"

class ZString;
class UITableView;

struct UIIndexPath {
  int64_t section = 0;
  int64_t row = 0;
  friend constexpr auto operator<=>(const UIIndexPath&, const UIIndexPath&) = default;
  static constexpr UIIndexPath notFound() { return {-1, -1}; }
  constexpr bool found() const { return section >= 0 && row >= 0; }
};

enum class UITableViewStyle : int32_t { kPlain = 0, kGrouped = 1 };

// A height the delegate or the table gives to be measured from the cell.
inline constexpr double kUITableViewAutomaticDimension = -1;

class MUITableViewDataSource : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUITableViewDataSource";
  using InterfaceParent = MObject;

  // Rows can be moved only through a data source that moves them, and a
  // swipe deletes only through one that commits edits.
  enum class Optional : uint32_t { moveRow, commitEditingStyle };
  virtual bool responds(Optional) const { return false; }

  virtual int64_t numberOfSectionsInTableView(UITableView*) { return 1; }
  virtual int64_t numberOfRowsInSection(UITableView* table, int64_t section) = 0;
  virtual ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) = 0;
  virtual ZSmartPtr<ZString> titleForHeaderInSection(UITableView*, int64_t) { return nullptr; }
  virtual ZSmartPtr<ZString> titleForFooterInSection(UITableView*, int64_t) { return nullptr; }
  // Whether a row takes part in editing (delete, insert); true by default.
  virtual bool canEditRowAtIndexPath(UITableView*, UIIndexPath) { return true; }
  // Whether this row moves, for a data source that moves rows.
  virtual bool canMoveRowAtIndexPath(UITableView*, UIIndexPath) { return true; }
  virtual void moveRowAtIndexPath(UITableView*, UIIndexPath, UIIndexPath) {}
  virtual void commitEditingStyle(UITableView*, UITableViewCellEditingStyle, UIIndexPath) {}
};

class MUITableViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUITableViewDelegate";
  using InterfaceParent = MObject;

  // kUITableViewAutomaticDimension: measured from the cell; the table's row
  // height by default.
  virtual double heightForRowAtIndexPath(UITableView* table, UIIndexPath indexPath);
  // The row the tap selects (another one, or notFound for none).
  virtual UIIndexPath willSelectRowAtIndexPath(UITableView*, UIIndexPath indexPath) { return indexPath; }
  virtual void didSelectRowAtIndexPath(UITableView*, UIIndexPath) {}
  virtual void didDeselectRowAtIndexPath(UITableView*, UIIndexPath) {}
  virtual void accessoryButtonTappedForRowWithIndexPath(UITableView*, UIIndexPath) {}
  // Delete for rows the data source lets edit, by default.
  virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView* table, UIIndexPath indexPath);
  virtual bool shouldIndentWhileEditingRowAtIndexPath(UITableView*, UIIndexPath) { return true; }
  // Where a row dragged from the source to the proposed place lands; the
  // source itself puts it back, moving nothing.
  virtual UIIndexPath targetIndexPathForMoveFromRowAtIndexPath(UITableView*, UIIndexPath, UIIndexPath proposed) {
    return proposed;
  }
  virtual void willDisplayCell(UITableView*, UITableViewCell*, UIIndexPath) {}
};

class UITableView : public UIView {
 public:
  static constexpr char kClassName[] = "UITableView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITableView, UIView>(this, name); }

  static ZSmartPtr<UITableView> create(const ZRect& frame, UITableViewStyle style);

  UITableViewStyle style() const { return m_style; }
  ZSmartPtr<MUITableViewDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(MUITableViewDataSource* source) { m_dataSource = UIWeakPtr<MUITableViewDataSource>(source); }
  ZSmartPtr<MUITableViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUITableViewDelegate* delegate) { m_delegate = UIWeakPtr<MUITableViewDelegate>(delegate); }

  double rowHeight() const { return m_rowHeight; }
  void setRowHeight(double height) { m_rowHeight = height; }
  double estimatedRowHeight() const { return m_estimatedRowHeight; }
  void setEstimatedRowHeight(double height) { m_estimatedRowHeight = height; }

  // Above and below every row, spanning the width at their own heights.
  UIView* tableHeaderView() const { return m_tableHeaderView.get(); }
  void setTableHeaderView(UIView* view);
  UIView* tableFooterView() const { return m_tableFooterView.get(); }
  void setTableFooterView(UIView* view);

  // The pull-to-refresh control; null for none.
  UIRefreshControl* refreshControl() const { return m_refreshControl.get(); }
  void setRefreshControl(UIRefreshControl* control) { m_refreshControl.reset(control); }
  void reloadData();
  void reloadRowsAtIndexPaths(const std::vector<UIIndexPath>& paths);
  // Changes between the two are applied together at the outermost end.
  void beginUpdates();
  void endUpdates();
  void insertRowsAtIndexPaths(const std::vector<UIIndexPath>& paths);
  void deleteRowsAtIndexPaths(const std::vector<UIIndexPath>& paths);

  int64_t numberOfSections() const { return static_cast<int64_t>(m_sections.size()); }
  int64_t numberOfRowsInSection(int64_t section) const;
  ZSmartPtr<UITableViewCell> dequeueReusableCellWithIdentifier(const char* identifier);
  // Null for a row that is off screen or does not exist.
  UITableViewCell* cellForRowAtIndexPath(UIIndexPath indexPath) const;
  UIIndexPath indexPathForCell(const UITableViewCell* cell) const;
  std::vector<UITableViewCell*> visibleCells() const;
  std::vector<UIIndexPath> indexPathsForVisibleRows() const;
  ZRect rectForRowAtIndexPath(UIIndexPath indexPath) const;
  // The header or footer title's label of a section, null without a title.
  UILabel* headerLabelForSection(int64_t section) const;
  UILabel* footerLabelForSection(int64_t section) const;

  // Scrolling: the top of the visible part, kept within the content.
  ZPoint contentOffset() const { return m_contentOffset; }
  void setContentOffset(ZPoint offset);
  ZSize contentSize() const;
  void scrollToRowAtIndexPath(UIIndexPath indexPath);

  // Selection by code tells the delegate nothing; a tap does (tapRow).
  void selectRowAtIndexPath(UIIndexPath indexPath, bool animated = false);
  void deselectRowAtIndexPath(UIIndexPath indexPath, bool animated = false);
  UIIndexPath indexPathForSelectedRow() const { return m_selected; }
  bool allowsSelection() const { return m_allowsSelection; }
  void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
  bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
  void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }

  bool isEditing() const { return m_editing; }
  void setEditing(bool editing, bool animated = false);

  // What a person's touch does, as the host delivers it.
  // The row's tap: willSelect, the selection, didSelect; false when nothing
  // was selected (no such row, selection off, the delegate declined).
  bool tapRow(UIIndexPath indexPath);
  // The detail button's tap; a disclosure indicator is part of the row.
  bool tapAccessory(UIIndexPath indexPath);
  // A swipe's Delete: the data source commits it; false when the row cannot
  // be deleted.
  bool swipeDelete(UIIndexPath indexPath);
  // A drag of the reorder control while editing, dropped where the delegate
  // retargets it: the data source moves the row, and the table moves its
  // cells without asking for them again; false when the row stays.
  bool moveRow(UIIndexPath from, UIIndexPath to);

  void setFrame(const ZRect& frame) override;
  void layoutSubviews() override;

  // The window's touches on rows: a finger down and up on the same row,
  // not moved past a small slop, taps it (or its detail button).
  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

 protected:
  UITableView(const ZRect& frame, UITableViewStyle style);

 private:
  struct Section {
    int64_t rows = 0;
    ZSmartPtr<UILabel> header;
    ZSmartPtr<UILabel> footer;
    double headerHeight = 0;
    double footerHeight = 0;
    // Each row's height; for automatic rows the estimate until measured.
    std::vector<double> heights;
    std::vector<bool> measured;
    // Each row's top, and one more for the end of the last row.
    std::vector<double> rowTops{0};
    // The section's top, its header included.
    double top = 0;
  };

  bool exists(UIIndexPath indexPath) const;
  void rebuildSections();
  double footerHeight(const Section& section, double width) const;
  void computeOffsets();
  double rowTop(UIIndexPath indexPath) const;
  double contentHeight() const;
  double rowHeightFor(UIIndexPath indexPath) const;
  void enqueue(UITableViewCell* cell);
  void recycleAll();
  // The rows whose rectangles reach into the visible part, in order.
  std::vector<UIIndexPath> rowsInSight() const;
  // Lays out the rows in sight: cells for the new ones, the others queued.
  void layoutVisibleRows();
  ZSmartPtr<UITableViewCell> makeCell(UIIndexPath indexPath);
  void configureForEditing(UITableViewCell* cell, UIIndexPath indexPath) const;
  void placeTitles();
  // Where a row stands once the row at from has moved to to.
  static UIIndexPath movedPath(UIIndexPath path, UIIndexPath from, UIIndexPath to);
  void applyPendingUpdates();
  // The row's cell under the touch, with its path; null when none.
  UITableViewCell* cellUnder(UITouch* touch, UIIndexPath* path) const;
  void endRowTouch();

  // The finger on a row, from down to up.
  struct RowTouch {
    UIWeakPtr<UITouch> touch;
    ZPoint start;
    UIIndexPath path = UIIndexPath::notFound();
    bool onDetailButton = false;
  };

  const UITableViewStyle m_style;
  UIWeakPtr<MUITableViewDataSource> m_dataSource;
  UIWeakPtr<MUITableViewDelegate> m_delegate;
  std::vector<Section> m_sections;
  std::map<UIIndexPath, ZSmartPtr<UITableViewCell>> m_visible;
  std::map<std::string, std::vector<ZSmartPtr<UITableViewCell>>> m_reuse;
  ZSmartPtr<UIView> m_tableHeaderView;
  ZSmartPtr<UIView> m_tableFooterView;
  ZSmartPtr<UIRefreshControl> m_refreshControl;
  ZPoint m_contentOffset;
  RowTouch m_rowTouch;
  // Where the last section's footer ends.
  double m_rowsEnd = 0;
  UIIndexPath m_selected = UIIndexPath::notFound();
  double m_rowHeight = UITableViewCell::kDefaultHeight;
  double m_estimatedRowHeight = UITableViewCell::kDefaultHeight;
  int64_t m_updateDepth = 0;
  bool m_updatesPending = false;
  bool m_allowsSelection = true;
  bool m_allowsSelectionDuringEditing = false;
  bool m_editing = false;
  bool m_laying = false;
};
