#pragma once
// A vertically scrolling grid of equal cells in sections, with optional
// section headers, sections whose cells span the whole width, and a splash
// view while there are no sections. Like a table, it asks a data source for
// its cells: one slot per cell, filled when the cell's rectangle first comes
// into sight and kept (on or off the view) until the grid reloads or the
// cell, its section or the grid goes; only then is the cell queued for reuse
// in its identifier's queue, which keeps at most 10 and gives the last one
// queued first.
//
// Columns: with a minimum cell size (both sides above 0) as many cells of at
// least the minimum width as fit, widened to fill the width, each as high as
// the delegate's height for that width (the minimum height when it gives
// none); otherwise cells of the fixed size, the width left over shared
// equally on the left, between columns and on the right; a fixed cell wider
// than the grid is narrowed to it. Always at least one column. Positions are whole points, and so are the heights of
// sections (rounded up) and of the content.
//
// The grid handles no touches and no selection; scrolling is the scroll
// view's. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UIScrollView.h"
#include "platform/UIKit/UITableView.h"

class CYGridView;

class CYGridViewCell : public UIView {
 public:
  static constexpr char kClassName[] = "CYGridViewCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGridViewCell, UIView>(this, name); }

  // A zero frame holding an empty content view.
  static ZSmartPtr<CYGridViewCell> create(const ZString* identifier);

  UIView* contentView() const { return m_contentView.get(); }
  const ZString* identifier() const { return m_identifier.get(); }
  // The content view fills the cell.
  void layoutSubviews() override;

 protected:
  explicit CYGridViewCell(const ZString* identifier);

 private:
  friend class CYGridView;

  const ZSmartPtr<UIView> m_contentView;
  const ZSmartPtr<const ZString> m_identifier;
  // The grid's placement that last put the cell in sight.
  uint64_t m_placedPass = 0;
};

class MCYGridViewDataSource : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYGridViewDataSource";
  using InterfaceParent = MObject;

  // Never null: a grid cannot hold an empty cell.
  virtual ZSmartPtr<CYGridViewCell> cyGridViewCellForIndexPath(CYGridView* grid, UIIndexPath indexPath) = 0;
  virtual int64_t cyGridViewNumberOfCellsInSection(CYGridView* grid, int64_t section) = 0;
  virtual int64_t numberOfSectionsInCYGridView(CYGridView*) { return 1; }
};

class MCYGridViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYGridViewDelegate";
  using InterfaceParent = MObject;

  enum class Optional : uint32_t { viewForHeaderInSection, isFullWidthCellInSection, heightForWidth };
  virtual bool responds(Optional) const { return false; }

  virtual ZSmartPtr<UIView> cyGridViewViewForHeaderInSection(CYGridView*, int64_t) { return nullptr; }
  virtual bool cyGridViewIsFullWidthCellInSection(CYGridView*, int64_t) { return false; }
  virtual double cyGridViewHeightForWidth(CYGridView*, double) { return 0; }
};

class CYGridView final : public UIScrollView {
 public:
  static constexpr char kClassName[] = "CYGridView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGridView, UIScrollView>(this, name); }

  // Spare cells kept per identifier.
  static constexpr size_t kMaxQueuedCells = 10;
  // How long an animated change of cell size takes.
  static constexpr double kCellSizeAnimationDuration = 0.5;

  static ZSmartPtr<CYGridView> create(const ZRect& frame);

  ZSmartPtr<MCYGridViewDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(MCYGridViewDataSource* source) { m_dataSource = UIWeakPtr<MCYGridViewDataSource>(source); }
  ZSmartPtr<MCYGridViewDelegate> gridDelegate() const { return m_delegate.lock(); }
  void setGridDelegate(MCYGridViewDelegate* delegate) { m_delegate = UIWeakPtr<MCYGridViewDelegate>(delegate); }

  // The plain setters take effect at the next relayout.
  double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
  void setSectionHeaderHeight(double height) { m_sectionHeaderHeight = height; }
  ZSize minCellSize() const { return m_minCellSize; }
  void setMinCellSize(ZSize size) { m_minCellSize = size; }
  double fullWidthHeight() const { return m_fullWidthHeight; }
  void setFullWidthHeight(double height) { m_fullWidthHeight = height; }
  UIView* splashView() const { return m_splashView.get(); }
  void setSplashView(UIView* view) { m_splashView.reset(view); }
  double verticalSpacing() const { return m_verticalSpacing; }
  void setVerticalSpacing(double spacing) { m_verticalSpacing = spacing; }
  double minHorizontalSpacing() const { return m_minHorizontalSpacing; }
  void setMinHorizontalSpacing(double spacing) { m_minHorizontalSpacing = spacing; }
  UIEdgeInsets gridContentInset() const { return m_gridContentInset; }
  void setGridContentInset(UIEdgeInsets inset) { m_gridContentInset = inset; }

  ZSize cellSize() const { return m_cellSize; }
  // Stores the size and, for a grid wider than 0, lays out again, animated
  // over kCellSizeAnimationDuration when asked.
  void setCellSize(ZSize size, bool animated = false);
  // The size flexible mode worked out, else the fixed one.
  ZSize activeCellSize() const;
  double activeFullWidthHeight() const { return m_fullWidthHeight; }
  // The columns and the extra gap of the last geometry.
  int32_t columns() const { return m_xCells; }
  double extraHorizontalGap() const { return m_xSpaceWidth; }
  // The height of a section's cells, as last worked out.
  int64_t sectionHeight(int64_t section) const;

  void reloadData();
  // Null for a nil identifier or an empty queue.
  ZSmartPtr<CYGridViewCell> dequeueReusableCellWithIdentifier(const ZString* identifier);
  // The cell loaded into the slot, or null.
  CYGridViewCell* cellForRowAtIndexPath(UIIndexPath indexPath) const;
  void addCellAtIndexPath(UIIndexPath indexPath);
  void removeCellAtIndexPath(UIIndexPath indexPath);
  // Empties the slot, dropping its cell: the data source is asked again.
  void replaceCellAtIndexPath(UIIndexPath indexPath);
  void addSection(int64_t section);
  void removeSection(int64_t section);
  void reloadSection(int64_t section);
  void updateSectionHeader(int64_t section);
  // Forgets every header; lays nothing out.
  void reloadSectionHeaders();
  // Places the cells in sight for the current offset.
  void updateVisible();

  void layoutSubviews() override;

 private:
  explicit CYGridView(const ZRect& frame);

  bool delegateResponds(MCYGridViewDelegate::Optional method) const { return uiResponds(m_delegate, method); }
  bool isFullWidth(int64_t section) const;
  bool hasSlot(UIIndexPath indexPath) const;
  void queue(const ZSmartPtr<CYGridViewCell>& cell);
  void forgetHeader(size_t section);
  void forgetHeaders();
  std::vector<ZSmartPtr<CYGridViewCell>> emptySlots(int64_t section) const;
  void setUpState(double width);
  void computeGeometry(double width);
  void relayout();
  void placeVisible();
  void takeOffCellsOutOfSight();
  UIView* headerOf(size_t section);

  UIWeakPtr<MCYGridViewDataSource> m_dataSource;
  UIWeakPtr<MCYGridViewDelegate> m_delegate;
  double m_sectionHeaderHeight = 0;
  ZSize m_minCellSize;
  ZSize m_cellSize;
  ZSize m_activeCellSize;
  double m_fullWidthHeight = 0;
  std::map<std::string, std::vector<ZSmartPtr<CYGridViewCell>>> m_freeCells;
  // One slot a cell: the loaded cell, or null.
  std::vector<std::vector<ZSmartPtr<CYGridViewCell>>> m_sections;
  std::vector<int64_t> m_sectionHeights;
  std::vector<ZSmartPtr<UIView>> m_sectionHeaders;
  // The size the last geometry gives the cells.
  ZSize m_placedCellSize;
  int32_t m_xCells = 0;
  double m_xSpaceWidth = 0;
  ZSmartPtr<UIView> m_splashView;
  double m_verticalSpacing = 0;
  double m_minHorizontalSpacing = 0;
  ZRect m_layoutedFrame;
  uint64_t m_placementPass = 0;
  // Kept between placements, so a scroll allocates nothing.
  std::vector<CYGridViewCell*> m_outOfSight;
  UIEdgeInsets m_gridContentInset;
};
