#pragma once
// Touch calls in any order of phases, as no well-behaved system gives them,
// read from a byte source: which of the four touch calls, which touches of a
// small pool are in the event and in the call, their phases (valid or not),
// types, places and forces, the pointer's buttons, and now and then a touch
// replaced by a new one or pencil events switched. After each call the view
// must follow no touch that the call's event did not hold as still down;
// when the call took the pointer or pencil road, what it follows must not
// have changed. Shared by the gtest and the libFuzzer target.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/viewer/CYViewerRendererMetalView.h"
#include "platform/UIKit/UIEvent.h"

namespace viewer_input {

// next() gives the next byte, 0 once there are none; steps bounds the calls.
template <class Next>
std::string playTouchPhases(CYViewerRendererMetalView* view, Next next, int steps) {
  std::array<ZSmartPtr<UITouch>, 5> pool;
  auto fresh = [&](size_t i) {
    const UITouchType type = next() % 4;
    pool[i] = UITouch::create(type, {kUITouchPhaseBegan, {double(next()) * 3, double(next()) * 2}});
    pool[i]->setView(view);
  };
  for (size_t i = 0; i < pool.size(); ++i) fresh(i);
  double time = 1;
  for (int step = 0; step < steps; ++step) {
    const uint8_t op = next();
    if (op % 16 == 15) fresh(next() % pool.size());
    if (op % 32 == 31) view->setSendPencilEvents(!view->sendsPencilEvents());
    std::vector<ZSmartPtr<UITouch>> inEvent;
    const int count = 1 + next() % pool.size();
    for (int k = 0; k < count; ++k) {
      UITouch* touch = pool[next() % pool.size()].get();
      if (std::any_of(inEvent.begin(), inEvent.end(), [&](const auto& t) { return t.get() == touch; })) continue;
      // Phases 0 to 4 and one the view does not know.
      touch->update({UITouchPhase(next() % 6),
                     {double(next()) * 3, double(next()) * 2},
                     time,
                     double(next()) / 40,
                     double(next() % 3) * 2});
      inEvent.emplace_back(touch);
    }
    time += 0.01;
    const ZSmartPtr<UIEvent> event = UIEvent::create(inEvent, next() % 8, time);
    UITouchSet call;
    const size_t inCall = 1 + next() % inEvent.size();
    for (size_t k = 0; k < inCall; ++k) call.push_back(inEvent[k].get());
    const std::vector<const UITouch*> before = view->trackedTouches();
    const int which = op % 4;
    const UITouch* first = call.front();
    const bool dispatches = which == 3 || !(first->type() == kUITouchTypeIndirectPointer ||
                                            (first->type() == kUITouchTypePencil && view->sendsPencilEvents()));
    switch (which) {
      case 0: view->touchesBegan(call, event.get()); break;
      case 1: view->touchesMoved(call, event.get()); break;
      case 2: view->touchesEnded(call, event.get()); break;
      default: view->touchesCancelled(call, event.get()); break;
    }
    const std::vector<const UITouch*> after = view->trackedTouches();
    if (!dispatches) {
      if (after != before) return "step " + std::to_string(step) + ": the pointer or pencil road changed the touches";
      continue;
    }
    for (const UITouch* tracked : after) {
      const bool down = std::any_of(inEvent.begin(), inEvent.end(),
                                    [&](const ZSmartPtr<UITouch>& t) { return t.get() == tracked && !t->isEnded(); });
      if (!down) return "step " + std::to_string(step) + ": a touch not down in the event is still followed";
    }
    if (after.size() > inEvent.size()) return "step " + std::to_string(step) + ": more touches followed than down";
  }
  return {};
}

}  // namespace viewer_input
