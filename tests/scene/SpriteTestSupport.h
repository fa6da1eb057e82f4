#pragma once
// What the sprite tests share beside the scene fixture: prepare infos made
// by hand (a node's transform update without a tree).

#include "foundation/ZGeometry.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLRenderInfo.h"

namespace sprite_test {

// A prepare info of a 320 × 240 view with the given parent transform, origin
// and viewport origin.
inline ZSmartPtr<ZGLPrepareInfo> prepareInfo(const ZGLMatrix& parent = ZGLMatrix{}, const ZPoint& origin = {},
                                             const ZPoint& viewportOrigin = {}, bool secondPass = false) {
  const ZRect viewport{viewportOrigin.x, viewportOrigin.y, 320, 240};
  return ZGLPrepareInfo::create(parent, ZGLMatrix{}, makeOrthoMatrix4(0, 320, 0, 240, -1, 1), viewport,
                                {0, 0, 320, 240}, false, secondPass, origin, 0, 1);
}

}  // namespace sprite_test
