#include "app/settings-ui/CYFTSwitch.h"

CYFTSwitch::CYFTSwitch()
    : UIControl({}),
      m_onImage(UIImageView::createWithImage(UIImage::imageNamed("ft_check_on").get())),
      m_offImage(UIImageView::createWithImage(UIImage::imageNamed("ft_check").get())) {}

ZSmartPtr<CYFTSwitch> CYFTSwitch::create() {
  ZSmartPtr<CYFTSwitch> control(new CYFTSwitch());
  const ZRect on = control->m_onImage->frame();
  control->setFrame({0, 0, on.width, on.height});
  control->addSubview(control->m_onImage.get());
  control->addSubview(control->m_offImage.get());
  control->updateState();
  return control;
}

void CYFTSwitch::updateState() {
  m_onImage->setHidden(!m_isOn);
  m_offImage->setHidden(m_isOn);
}

void CYFTSwitch::setOn(bool on) {
  if (on == m_isOn) return;
  m_isOn = on;
  updateState();
}

void CYFTSwitch::endTracking(ZPoint) {
  m_isOn = !m_isOn;
  updateState();
  sendActionsForControlEvents(kUIControlEventValueChanged);
}
