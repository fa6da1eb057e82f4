#pragma once
// Printing: this host has no printers, so no data can be printed.

#include "foundation/ZData.h"

namespace uiprint {
inline bool canPrintData(const ZData*) { return false; }
}  // namespace uiprint
