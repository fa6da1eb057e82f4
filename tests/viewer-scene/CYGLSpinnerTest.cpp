// The busy indicator's turn, frame by frame: the angle follows the frame
// times handed down by the tree, and hiding it starts the turn again.

#include "app/viewer-scene/CYGLSpinner.h"

#include <gtest/gtest.h>

#include <numbers>

#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLRenderInfo.h"

namespace {

ZSmartPtr<ZGLPrepareInfo> frameInfo(float elapsed) {
  return ZGLPrepareInfo::create(makeIdentityMatrix4(), makeIdentityMatrix4(), makeOrthoMatrix4(0, 320, 0, 240, -1, 1),
                                {0, 0, 320, 240}, {0, 0, 320, 240}, false, false, {}, elapsed, 1);
}

float runFor(CYGLSpinner* spinner, int frames, float frameTime) {
  for (int i = 0; i < frames; ++i) spinner->updateTransform(frameInfo(frameTime).get());
  return spinner->angle();
}

TEST(CYGLSpinnerTest, HasTurnedAQuarterTurnAfterHalfASecond) {
  const ZSmartPtr<CYGLSpinner> spinner = CYGLSpinner::create();
  EXPECT_EQ(spinner->angle(), 0.0f);
  EXPECT_NEAR(runFor(spinner.get(), 30, 1.0f / 60), std::numbers::pi / 2, 1e-5);
}

TEST(CYGLSpinnerTest, AsksForTheNextFrameWhileItTurns) {
  const ZSmartPtr<CYGLSpinner> spinner = CYGLSpinner::create();
  const ZSmartPtr<ZGLPrepareInfo> info = frameInfo(0.1f);
  spinner->updateTransform(info.get());
  EXPECT_TRUE(info->redrawRequested());
}

TEST(CYGLSpinnerTest, HidingStartsTheTurnAgain) {
  const ZSmartPtr<CYGLSpinner> spinner = CYGLSpinner::create();
  runFor(spinner.get(), 3, 0.1f);
  spinner->applyVisible(false);
  EXPECT_EQ(spinner->angle(), 0.0f);
  spinner->applyVisible(true);
  EXPECT_NEAR(runFor(spinner.get(), 5, 0.1f), std::numbers::pi / 2, 1e-5);
}

}  // namespace
