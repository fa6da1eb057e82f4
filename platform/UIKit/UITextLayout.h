#pragma once
// One laid-out text for the widgets: Pango's layout of a text in a font,
// wrapped to a width and cut to a number of lines with a tail ellipsis, as a
// label shows it. Holds the font engine's lock for its whole life, since the
// layout shares the engine's font map.

#include <cstdint>
#include <mutex>

#include "foundation/ZGeometry.h"

class UIFont;
class ZString;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
class ZMutexInline;

class UITextLayout {
 public:
  // maxWidth 0: one line of any width; maxLines 0: any number of lines.
  UITextLayout(const ZString* text, const UIFont* font, double maxWidth, int64_t maxLines);
  ~UITextLayout();
  UITextLayout(const UITextLayout&) = delete;
  UITextLayout& operator=(const UITextLayout&) = delete;

  // The logical size, in points (not rounded).
  ZSize size() const;
  PangoLayout* layout() const noexcept { return m_layout; }

 private:
  std::lock_guard<ZMutexInline> m_lock;
  PangoContext* m_context;
  PangoLayout* m_layout;
};
