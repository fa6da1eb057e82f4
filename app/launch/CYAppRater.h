#pragma once
// The prompt that asks the user, once enough use has built up, to rate the
// application. It counts the time during which at least one scene is
// active (two scenes active at once count once), keeps the total of whole
// stretches in the user defaults across launches, and when a scene asks at a
// quiet moment shows its alert once the total is above two hours.
//
// The store page it opens is a setting (the user default kStorePageKey): a
// system without one has nowhere to rate, so the prompt is never shown
// there. Time is the main loop's clock. Main thread only.

#include <optional>
#include <set>

#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIObject.h"
#include "platform/UIKit/UIViewController.h"

class CYAppRater final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYAppRater";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAppRater, UIObject>(this, name); }

  static constexpr char kTotalWorkTimeKey[] = "CYAppRaterTotalWorkTime";
  static constexpr char kNeverAskKey[] = "CYAppRaterNeverAsk";
  static constexpr char kStorePageKey[] = "CYAppRaterStorePage";
  // Seconds of use the total must exceed.
  static constexpr double kAskAfterSeconds = 7200;

  // The process's one rater, over the shared user defaults.
  static ZSmartPtr<CYAppRater> appRater();

  // Scenes are told apart by identity only; the rater keeps none alive.
  void sceneBecomeActive(const void* scene);
  void sceneResignActive(const void* scene);
  // Puts the alert up from the controller when it is due: whether it did.
  bool checkAskToRate(UIViewController* controller);
  bool isAsking() const { return m_isAsking; }

 private:
  explicit CYAppRater(ZUserDefaults* defaults);

  double now() const;
  double storedTotal() const;
  void forgetTotal();
  void setNeverAsk();
  void answered(int32_t choice);

  const ZSmartPtr<ZUserDefaults> m_defaults;
  // When the current stretch of activity began; none before a scene first
  // became active.
  std::optional<double> m_activeStartTime;
  std::set<const void*> m_activeScenes;
  bool m_isAsking = false;
};
