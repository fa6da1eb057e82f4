#include "app/launch/CYApp.h"

#include <utility>

#include "app/launch/CYAppDelegate.h"
#include "app/viewer/MCYPhysicalKeyboardDelegate.h"
#include "platform/UIKit/UIHardwareEvents.h"

namespace {

ZSmartPtr<CYAppDelegate> delegateOf(const UIApplication* application) {
  return zCast<CYAppDelegate>(application->delegate().get());
}

}  // namespace

ZSmartPtr<CYApp> CYApp::install(UIApplication* application, UIApplication::EventHandler toolkit) {
  ZSmartPtr<CYApp> app(new CYApp(application, std::move(toolkit)));
  application->setEventHandler([self = app.get()](UIObject* event) { self->sendEvent(event); });
  return app;
}

CYApp::CYApp(UIApplication* application, UIApplication::EventHandler toolkit)
    : m_application(application), m_toolkit(std::move(toolkit)) {}

CYApp::~CYApp() { m_application->setEventHandler(m_toolkit); }

void CYApp::sendEvent(UIObject* event) {
  // Fetched until the delegate has it: an event before the start-up must
  // not leave the wheel unrouted for the rest of the process.
  if (!m_scrollEventClass) {
    if (const ZSmartPtr<CYAppDelegate> delegate = delegateOf(m_application))
      m_scrollEventClass = delegate->scrollEventClass();
  }
  if (m_scrollEventClass && CYCurrentViewer::current() && event->castTo(m_scrollEventClass)) passScrollEvent(event);
  toolkitSendEvent(event);
}

void CYApp::handleKeyUIEvent(UIObject* event) {
  if (!passKeybEvent(event)) toolkitHandle(event);
}

bool CYApp::passKeybEvent(UIObject* event) {
  const ZSmartPtr<CYAppDelegate> delegate = delegateOf(m_application);
  const ZClassName keyClass = delegate ? delegate->keyboardEventClass() : nullptr;
  // The exact class only: a subclass may carry what the viewer cannot read.
  if (!keyClass || event->className() != keyClass) return false;
  const UIPhysicalKeyEvent* key = zCastBorrowed<UIPhysicalKeyEvent>(event);
  if (!key || !key->hasSystemEvent) return false;
  const ZSmartPtr<MCYPhysicalKeyboardDelegate> viewer = CYCurrentViewer::current();
  if (!viewer) return false;
  return viewer->didReceivePhysicalKeyboardEvent(key->isKeyDown, key->keyCode, key->modifierFlags,
                                                 key->charactersWithModifiers.get(),
                                                 key->charactersWithoutModifiers.get(), key->charactersWithShift.get());
}

void CYApp::passScrollEvent(UIObject* event) {
  const UIScrollWheelEvent* wheel = zCastBorrowed<UIScrollWheelEvent>(event);
  const ZSmartPtr<MCYPhysicalKeyboardDelegate> viewer = CYCurrentViewer::current();
  if (wheel && viewer) viewer->didReceiveScrollEvent(wheel->acceleratedDelta, wheel->nonAcceleratedDelta);
}

void CYApp::toolkitSendEvent(UIObject* event) {
  if (zCastBorrowed<UIPhysicalKeyEvent>(event))
    handleKeyUIEvent(event);
  else
    toolkitHandle(event);
}

void CYApp::toolkitHandle(UIObject* event) const {
  if (m_toolkit) m_toolkit(event);
}
