#include "app/browser/CYNoServersView.h"

#include <cmath>

#include "app/browser/CYAgentDownload.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

namespace {

constexpr double kLineSpacing = 6;
constexpr double kTextSize = 16;
constexpr double kMargin = 20;
constexpr double kTop = 30;
constexpr double kButtonHeight = 38;
constexpr double kLinkHeight = 48;
constexpr double kLinkExtraWidth = 40;
constexpr UIEdgeInsets kButtonCaps{20, 18, 20, 18};
constexpr UIEdgeInsets kFrameCaps{25, 23, 25, 23};

ZSmartPtr<CYParagraphLabel> paragraph(const char* key) {
  ZSmartPtr<CYParagraphLabel> label = CYParagraphLabel::create(kLineSpacing);
  label->setBackgroundColor(UIColor::clearColor().get());
  label->setTextAlignment(UITextAlignment::kCenter);
  label->setFont(UIFont::systemFontOfSize(kTextSize).get());
  label->setText(ZString::localized(key).get());
  return label;
}

ZSmartPtr<CYBackgroundButton> blueButton(const char* titleKey) {
  ZSmartPtr<CYBackgroundButton> button =
      CYBackgroundButton::create(UIImage::imageNamed("bluebutton").get(), kButtonCaps);
  button->setTitle(ZString::localized(titleKey).get(), kUIControlStateNormal);
  button->setTitleColor(UIColor::whiteColor().get(), kUIControlStateNormal);
  return button;
}

void moveDown(UIView* view, double by) {
  if (!view) return;
  const ZPoint centre = view->center();
  view->setCenter({centre.x, centre.y + by});
}

}  // namespace

ZSmartPtr<CYNoServersView> CYNoServersView::create(const ZString* login, UIViewController* controller) {
  ZSmartPtr<CYNoServersView> form(new CYNoServersView(login, controller));
  form->connectButtons();
  return form;
}

void CYNoServersView::connectButtons() {
  // Targets are held weakly, so only a view that something holds can be one.
  if (m_buttonAdd) {
    m_buttonLogin->addTarget(UITargetAction::make(this, &CYNoServersView::loginClicked, "loginClicked:"),
                             kUIControlEventTouchUpInside);
    m_buttonAdd->addTarget(UITargetAction::make(this, &CYNoServersView::addClicked, "addClicked:"),
                           kUIControlEventTouchUpInside);
  } else {
    m_buttonLogin->addTarget(UITargetAction::make(this, &CYNoServersView::agentClicked, "agentClicked:"),
                             kUIControlEventTouchUpInside);
  }
}

CYNoServersView::CYNoServersView(const ZString* login, UIViewController* controller)
    : UIView({}),
      m_icon(UIImageView::createWithImage(UIImage::imageNamed("cy_icon_iphone_ipad").get())),
      m_login(login ? login->substringFromIndex(0) : nullptr),
      m_vc(controller) {
  setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  setBackgroundColor(UIColor::systemBackgroundColor().get());
  if (login) {
    // The translation may place the login; the English text does not.
    m_labelTop = paragraph("Please visit the following link on the target computer");
    m_labelTop->setText(ZString::createWithFormat(m_labelTop->text().get(), login).get());
    m_buttonLogin = CYBackgroundButton::create(UIImage::imageNamed("blueframe").get(), kFrameCaps);
    m_buttonLogin->setTitleColor(UIColor::labelColor().get(), kUIControlStateNormal);
    m_buttonLogin->setTitle(CYAgentDownload::address(ZUserDefaults::shared().get()).get(), kUIControlStateNormal);
    m_labelMid = paragraph("to set up Calyra Agent.");
  } else {
    m_labelTop = paragraph("Set up a Calyra account to make your computers accessible from anywhere in the world.");
    m_buttonLogin = blueButton("Login or Register");
    m_labelMid = paragraph("Or you may add the connection manually using hostname or IP address.");
    m_buttonAdd = blueButton("Add Manually");
  }
  for (UIView* view : {static_cast<UIView*>(m_icon.get()), static_cast<UIView*>(m_labelTop.get()),
                       static_cast<UIView*>(m_buttonLogin.get()), static_cast<UIView*>(m_labelMid.get()),
                       static_cast<UIView*>(m_buttonAdd.get())}) {
    if (view) addSubview(view);
  }
}

void CYNoServersView::loginClicked() {
  if (ZSmartPtr<MCYNoServersViewDelegate> delegate = m_delegate.lock()) delegate->noServersViewLoginClicked();
}

void CYNoServersView::addClicked() {
  if (ZSmartPtr<MCYNoServersViewDelegate> delegate = m_delegate.lock()) delegate->noServersViewAddClicked();
}

void CYNoServersView::agentClicked() {
  ZSmartPtr<UIViewController> controller = m_vc.lock();
  if (!controller) return;
  ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      nullptr, ZString::localized("Open this link on the computer you're planning to connect to").get(),
      kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(ZString::localized("OK").get(), kUIAlertActionStyleDefault, nullptr).get());
  controller->presentViewController(alert.get(), true, nullptr);
}

double CYNoServersView::placeParagraph(CYParagraphLabel* label, double x, double y, double width) {
  label->setFrame({x, y, width, 40});
  const double height = label->sizeThatFits({width, 0}).height;
  label->setFrame({x, y, width, height});
  return height;
}

void CYNoServersView::layoutSubviews() {
  const double width = bounds().width;
  const double height = bounds().height;
  const UIEdgeInsets safe = safeAreaInsets();
  double y = kTop;
  const bool showsIcon = height > 300;
  m_icon->setHidden(!showsIcon);
  if (showsIcon) {
    const ZSize icon = m_icon->image() ? m_icon->image()->size() : ZSize{};
    m_icon->setFrame({(width - icon.width) * 0.5, kTop, icon.width, icon.height});
    y = icon.height + 60;
  }
  const double x0 = safe.left + kMargin;
  const double column = width - x0 - (safe.right + kMargin);
  y += placeParagraph(m_labelTop.get(), x0, y, column) + kMargin;
  if (m_buttonAdd) {
    m_buttonLogin->setFrame({x0, y, column, kButtonHeight});
    y += kButtonHeight + 40;
  } else {
    const double title = m_buttonLogin->sizeThatFits({}).width;
    m_buttonLogin->setFrame({(width - title - kLinkExtraWidth) * 0.5, y, title + kLinkExtraWidth, kLinkHeight});
    y += kLinkHeight + kMargin;
  }
  y += placeParagraph(m_labelMid.get(), x0, y, column);
  if (m_buttonAdd) {
    y += kMargin;
    m_buttonAdd->setFrame({x0, y, column, kButtonHeight});
    y += kButtonHeight;
  }
  // The block sits a little above the middle.
  const double shift = std::floor((height - y) * 0.5) - 15;
  for (UIView* view : {static_cast<UIView*>(m_icon.get()), static_cast<UIView*>(m_labelTop.get()),
                       static_cast<UIView*>(m_buttonLogin.get()), static_cast<UIView*>(m_labelMid.get()),
                       static_cast<UIView*>(m_buttonAdd.get())})
    moveDown(view, shift);
}
