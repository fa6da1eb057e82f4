#pragma once
// A drag between this device and an Apple Screen Sharing server: the drag's
// identifier, the time until which the server may answer it with drag data,
// and that data as a clipboard. The server's data is kept here, apart from
// whatever the local user drags.
//
// No lock: the owning session uses it under its own mutex.

#include <cstdint>

#include "app/connection/CYClipboard.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZObject.h"

class CYAppleDrag : public ZObject {
 public:
  static constexpr char kClassName[] = "CYAppleDrag";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAppleDrag, ZObject>(this, name); }

  // How long after a drag begins its data is taken.
  static constexpr double kDeadlineSeconds = 10.0;

  // Identifier 0, no deadline, an empty clipboard.
  static ZSmartPtr<CYAppleDrag> create();

  // A new identifier, never 0, and a deadline `lifetime` seconds from now.
  int32_t begin(double lifetime = kDeadlineSeconds);
  // Fills the clipboard from Apple pasteboard data sent for the drag
  // `dragNumber`: 0, or -1 with nothing changed when no drag began, its
  // deadline has passed, or the number is not the current drag's.
  int32_t receiveItems(int32_t dragNumber, const ZData* items);

  int32_t identifier() const { return m_identifier; }
  ZSmartPtr<ZDate> deadline() const { return m_deadline; }
  ZSmartPtr<CYClipboard> content() const { return m_content; }

 private:
  CYAppleDrag() = default;
  ~CYAppleDrag() override = default;

  int32_t m_identifier = 0;
  ZSmartPtr<ZDate> m_deadline;
  ZSmartPtr<CYClipboard> m_content;
};
