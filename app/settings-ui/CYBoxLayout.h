#pragma once
// The arithmetic of the box views, which stack their subviews in a row or a
// column, centred along it: given each subview's size (after it sized
// itself) and whether it may be hidden, where each one goes.
//
// A row measures its subviews; when they are wider than the box, the
// hideable ones are hidden (keeping their frames) and the rest is centred,
// overflowing both sides equally when it still does not fit. A column keeps
// every subview, spans the box's width and ignores hideable marks.

#include <span>
#include <vector>

struct CYBoxSize {
  double width = 0;
  double height = 0;
};

struct CYBoxItem {
  CYBoxSize size;
  bool hideable = false;
};

struct CYBoxPlacement {
  bool hidden = false;
  // Meaningful for a shown subview; a hidden one keeps the frame it had.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

std::vector<CYBoxPlacement> cyBoxLayoutRow(std::span<const CYBoxItem> items, double boundsWidth);
std::vector<CYBoxPlacement> cyBoxLayoutColumn(std::span<const CYBoxItem> items, CYBoxSize bounds);
// The size a box takes to hold its subviews: the sum along its direction and
// the largest across it; hidden and hideable subviews count like the others.
CYBoxSize cyBoxFittingSize(std::span<const CYBoxItem> items, bool vertical);
