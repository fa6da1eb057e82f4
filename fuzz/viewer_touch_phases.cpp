// The viewer's Metal view given touch calls in any order of phases, types and
// places: no crash, no sanitizer report, and never a touch followed that the
// call's event did not hold as down.
#include <cstdio>
#include <cstdlib>

#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewerRendererMetalView.h"
#include "foundation/ZClassFactory.h"
#include "fuzz/FuzzBytes.h"
#include "tests/viewerinput/TouchPhaseScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CYViewerRendererMetalView* view = [] {
    const ZSmartPtr<ZObject> made = ZClassFactory::shared()->createInstance(0, "MCYPRenderer", 0);
    ZSmartPtr<CYViewerRendererMetalView> made_view =
        CYViewerRendererMetalView::create({0, 0, 800, 600}, zCastBorrowed<MCYPRenderer>(made.get()), false);
    made_view->layoutIfNeeded();
    return made_view.detach();
  }();
  FuzzBytes bytes(data, size);
  const std::string fault = viewer_input::playTouchPhases(
      view, [&] { return bytes.byte(); }, int(size / 4) + 1);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
