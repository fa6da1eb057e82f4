#include "app/launch/CYAppRater.h"

#include "foundation/ZClock.h"
#include "foundation/ZNumber.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIApplication.h"

namespace {

constexpr char kProductName[] = "Calyra";

enum Choice : int32_t { kRate, kNotNow, kNever };

ZSmartPtr<ZString> localizedWithProduct(const char* text) {
  const ZSmartPtr<ZString> format = ZString::localized(text, "");
  // The English texts have no placeholder; a translation may.
  return ZString::createWithCFormat(zUTF8(format.get()).c_str(), kProductName);
}

}  // namespace

ZSmartPtr<CYAppRater> CYAppRater::appRater() {
  static const ZSmartPtr<CYAppRater> s_rater(new CYAppRater(ZUserDefaults::shared().get()));
  return s_rater;
}

CYAppRater::CYAppRater(ZUserDefaults* defaults) : m_defaults(defaults) {}

double CYAppRater::now() const { return ZRunLoop::mainLoop()->clock()->now(); }

double CYAppRater::storedTotal() const {
  const ZSmartPtr<ZNumber> total =
      m_defaults ? zCast<ZNumber>(m_defaults->objectForKey(zString(kTotalWorkTimeKey).get())) : nullptr;
  return total ? total->doubleValue() : 0;
}

void CYAppRater::sceneBecomeActive(const void* scene) {
  if (m_activeScenes.empty()) m_activeStartTime = now();
  m_activeScenes.insert(scene);
}

void CYAppRater::sceneResignActive(const void* scene) {
  if (m_activeScenes.erase(scene) == 0 || !m_activeScenes.empty() || !m_activeStartTime || !m_defaults) return;
  const double total = now() - *m_activeStartTime + storedTotal();
  m_defaults->setObjectForKey(ZNumber::numberWithDouble(total).get(), zString(kTotalWorkTimeKey).get());
  m_defaults->synchronize();
}

bool CYAppRater::checkAskToRate(UIViewController* controller) {
  if (m_isAsking || !m_activeStartTime || !controller || !m_defaults) return false;
  const ZSmartPtr<ZNumber> never = zCast<ZNumber>(m_defaults->objectForKey(zString(kNeverAskKey).get()));
  if (never && never->boolValue()) return false;
  const ZSmartPtr<ZString> page = zCast<ZString>(m_defaults->objectForKey(zString(kStorePageKey).get()));
  if (!page || page->length() == 0) return false;
  if (now() - *m_activeStartTime + storedTotal() <= kAskAfterSeconds) return false;

  m_isAsking = true;
  const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      localizedWithProduct("One Small Thing").get(),
      localizedWithProduct(
          "Calyra development is driven by your feedback. If you have a second, please rate us on AppStore.")
          .get(),
      kUIAlertControllerStyleAlert);
  const UIWeakPtr<CYAppRater> weak(this);
  const auto add = [&](const char* title, UIAlertActionStyle style, Choice choice) {
    alert->addAction(UIAlertAction::create(ZString::localized(title, "").get(), style, [weak, choice](UIAlertAction*) {
                       if (const ZSmartPtr<CYAppRater> self = weak.lock()) self->answered(choice);
                     }).get());
  };
  add("I will rate!", kUIAlertActionStyleDefault, kRate);
  add("Not now", kUIAlertActionStyleCancel, kNotNow);
  add("Never ask me again", kUIAlertActionStyleDefault, kNever);
  controller->presentViewController(alert.get(), true, nullptr);
  return true;
}

void CYAppRater::answered(int32_t choice) {
  m_isAsking = false;
  if (choice == kRate) {
    const ZSmartPtr<ZString> page = zCast<ZString>(m_defaults->objectForKey(zString(kStorePageKey).get()));
    if (const ZSmartPtr<ZURL> url = page ? ZURL::createWithString(page.get()) : nullptr)
      UIApplication::sharedApplication()->openURL(url.get(), nullptr);
  }
  if (choice == kRate || choice == kNever) {
    m_defaults->setObjectForKey(ZNumber::trueNumber().get(), zString(kNeverAskKey).get());
  } else {
    // The count starts again from this moment.
    m_activeStartTime = now();
  }
  m_defaults->removeObjectForKey(zString(kTotalWorkTimeKey).get());
  m_defaults->synchronize();
}
