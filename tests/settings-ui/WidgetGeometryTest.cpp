// The widget geometry of the box views, the container view and the image
// helpers, on real views.

#include <gtest/gtest.h>

#include "app/settings-ui/CYAppearance.h"
#include "app/settings-ui/CYBoxView.h"
#include "app/settings-ui/CYClickableImageView.h"
#include "app/settings-ui/CYContainerView.h"
#include "app/settings-ui/CYImages.h"
#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsFooters.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UILabel.h"
#include "tests/settings-ui/FolderResources.h"

namespace {

// A view that fits a fixed size, as a label fits its text.
class FittingView final : public UIView {
 public:
  static ZSmartPtr<FittingView> create(ZSize fits) { return ZSmartPtr<FittingView>(new FittingView(fits)); }
  ZSize sizeThatFits(const ZSize&) const override { return m_fits; }

 private:
  explicit FittingView(ZSize fits) : UIView({}), m_fits(fits) {}
  ZSize m_fits;
};

void expectFrame(const UIView* view, ZRect expected) {
  const ZRect frame = view->frame();
  EXPECT_EQ(frame.x, expected.x);
  EXPECT_EQ(frame.y, expected.y);
  EXPECT_EQ(frame.width, expected.width);
  EXPECT_EQ(frame.height, expected.height);
}

TEST(BoxView, SpacersRunAlongTheBox) {
  ZSmartPtr<CYHBoxView> row = CYHBoxView::create();
  row->addFixedSpacer(10);
  expectFrame(row->subviews()[0].get(), {0, 0, 10, 1});
  ZSmartPtr<CYVBoxView> column = CYVBoxView::create();
  column->addFixedSpacer(10, true);
  expectFrame(column->subviews()[0].get(), {0, 0, 1, 10});
  EXPECT_TRUE(column->isHideable(column->subviews()[0].get()));
  EXPECT_FALSE(row->isHideable(row->subviews()[0].get()));
  EXPECT_FALSE(row->isHideable(column->subviews()[0].get()));
}

TEST(BoxView, ARowHidesAndShowsAgainAcrossWidths) {
  ZSmartPtr<CYHBoxView> row = CYHBoxView::create();
  ZSmartPtr<FittingView> icon = FittingView::create({40, 10});
  ZSmartPtr<FittingView> label = FittingView::create({30, 20});
  row->addSubview(icon.get());
  row->addFixedSpacer(10, true);
  row->addSubview(label.get());
  UIView* spacer = row->subviews()[1].get();

  row->setFrame({0, 0, 60, 20});
  row->layoutIfNeeded();
  EXPECT_TRUE(spacer->isHidden());
  expectFrame(icon.get(), {-5, 0, 40, 10});
  expectFrame(label.get(), {35, 0, 30, 20});

  row->setFrame({0, 0, 200, 20});
  row->layoutIfNeeded();
  EXPECT_FALSE(spacer->isHidden());
  expectFrame(icon.get(), {60, 0, 40, 10});
  expectFrame(spacer, {100, 0, 10, 1});
  expectFrame(label.get(), {110, 0, 30, 20});
}

TEST(BoxView, AColumnSpansTheWidthAndNeverHides) {
  ZSmartPtr<CYVBoxView> column = CYVBoxView::create();
  ZSmartPtr<UIView> top = UIView::create({0, 0, 50, 30});
  column->addSubview(top.get());
  column->addFixedSpacer(10, true);
  column->setFrame({0, 0, 100, 20});
  column->layoutIfNeeded();
  expectFrame(top.get(), {0, -10, 100, 30});
  EXPECT_FALSE(column->subviews()[1]->isHidden());
  expectFrame(column->subviews()[1].get(), {0, 20, 100, 10});
}

TEST(BoxView, SizeToFitHoldsTheSubviewsAtTheOrigin) {
  ZSmartPtr<CYHBoxView> empty = CYHBoxView::create();
  empty->setFrame({5, 5, 50, 50});
  empty->sizeToFit();
  expectFrame(empty.get(), {0, 0, 0, 0});

  ZSmartPtr<CYVBoxView> column = CYVBoxView::create();
  column->addSubview(FittingView::create({40, 10}).get());
  column->addSubview(FittingView::create({70, 5}).get());
  column->setFrame({9, 9, 1, 1});
  column->sizeToFit();
  expectFrame(column.get(), {0, 0, 70, 15});
}

TEST(BoxView, ABoxReachedAsAPlainViewStillSizesAndKeepsItsSubviews) {
  ZSmartPtr<CYHBoxView> row = CYHBoxView::create();
  ZSmartPtr<CYVBoxView> column = CYVBoxView::create();
  UIView* plainColumn = column.get();
  plainColumn->addSubview(FittingView::create({40, 10}).get());
  plainColumn->addSubview(FittingView::create({70, 5}).get());
  EXPECT_FALSE(column->isHideable(column->subviews()[0].get()));
  row->addSubview(column.get());
  row->sizeToFit();
  expectFrame(column.get(), {0, 0, 70, 15});
}

TEST(ContainerView, WrapsItsSubviewWithMargins) {
  ZSmartPtr<FittingView> label = FittingView::create({100, 20});
  ZSmartPtr<CYContainerView> container = CYContainerView::createWithSubview(label.get());
  container->setEdgeInsets({10, 10, 10, 10});
  container->sizeToFit();
  expectFrame(container.get(), {0, 0, 120, 40});
  container->layoutIfNeeded();
  container->layoutSubviews();
  expectFrame(label.get(), {10, 10, 100, 20});
  const ZSize fits = container->sizeThatFits({500, 500});
  EXPECT_EQ(fits.width, 120);
  EXPECT_EQ(fits.height, 40);
}

TEST(Images, AFilledImageHasItsSizeAndColour) {
  ZSmartPtr<UIImage> image = CYImages::imageWithColor(UIColor::clearColor().get(), {22, 18});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 22);
  EXPECT_EQ(image->size().height, 18);
  EXPECT_EQ(image->scale(), 1);
  EXPECT_EQ(image->pixelRGBA(3, 3) & 0xFF, 0u);
  ZSmartPtr<UIImage> red = CYImages::imageWithColor(UIColor::redColor().get(), {2, 2});
  ASSERT_TRUE(red);
  EXPECT_EQ(red->pixelRGBA(1, 1), 0xFF0000FFu);
}

}  // namespace

namespace {

class Tapper final : public UIObject {
 public:
  static ZSmartPtr<Tapper> create() { return ZSmartPtr<Tapper>(new Tapper()); }
  void tapped(UIControl*) { ++m_taps; }
  int m_taps = 0;

 private:
  Tapper() = default;
};

TEST(ClickableImage, ExpandingKeepsTheImageAndGrowsTheTouchArea) {
  ZSmartPtr<UIImage> image = CYImages::imageWithColor(UIColor::redColor().get(), {30, 30});
  ZSmartPtr<Tapper> target = Tapper::create();
  ZSmartPtr<CYClickableImageView> button = CYClickableImageView::clickableImageView(
      image.get(), UITargetAction::make(target.get(), &Tapper::tapped, "tapped:"));
  expectFrame(button.get(), {0, 0, 30, 30});
  EXPECT_EQ(button->actionsForTarget(target.get(), kUIControlEventTouchUpInside), std::vector<std::string>{"tapped:"});
  button->expandClickArea();
  expectFrame(button.get(), {0, 0, 80, 80});
  button->layoutIfNeeded();
  button->layoutSubviews();
  expectFrame(button->imageView(), {50, 25, 30, 30});
  // A touch in the widened area, left of the image, is a tap.
  ASSERT_TRUE(button->touchBegan({10, 5}));
  button->touchEnded({10, 5});
  EXPECT_EQ(target->m_taps, 1);

  ZSmartPtr<UIImage> other = CYImages::imageWithColor(UIColor::blackColor().get(), {30, 30});
  button->updateImage(other.get());
  expectFrame(button.get(), {0, 0, 80, 80});
  EXPECT_EQ(button->contentEdgeInsets(), (UIEdgeInsets{0, 50, 0, 0}));
  EXPECT_EQ(button->currentImage().get(), other.get());
}

}  // namespace

namespace {

TEST(Artwork, EveryPlaceholderLoads) {
  settings_ui_test::ArtworkScope artwork;
  struct Case {
    const char* name;
    double width;
    double height;
  };
  for (const Case& c :
       {Case{"checkmark.png", 14, 11}, Case{"refreshBlueArrow.png", 20, 20}, Case{"ft_check.png", 22, 22},
        Case{"ft_check_on.png", 22, 22}, Case{"icon_calyra_blue.png", 29, 29}}) {
    ZSmartPtr<UIImage> image = CYImages::cyImageNamed(zString(c.name).get());
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->size().width, c.width) << c.name;
    EXPECT_EQ(image->size().height, c.height) << c.name;
  }
}

}  // namespace

namespace {

TEST(EditorFooters, TheDeleteButtonIsRedAndTapsItsTarget) {
  ZSmartPtr<Tapper> target = Tapper::create();
  const UITargetAction action = UITargetAction::make(target.get(), &Tapper::tapped, "deleteClicked:");
  ZSmartPtr<UIView> footer = CYSettingsFooters::deleteButtonWithTitle(zString("Delete Computer").get(), &action);
  expectFrame(footer.get(), {0, 0, 320, 60});
  EXPECT_EQ(footer->autoresizingMask(), kUIViewAutoresizingFlexibleWidth);
  ASSERT_EQ(footer->subviews().size(), 1u);
  auto* button = zCastBorrowed<UIButton>(footer->subviews()[0].get());
  ASSERT_TRUE(button);
  expectFrame(button, {10, 0, 300, 45});
  EXPECT_EQ(zUTF8(button->currentTitle().get()), "Delete Computer");
  EXPECT_TRUE(button->currentTitleColor()->isEqual(UIColor::redColor().get()));
  // A wider table keeps the button centred.
  footer->setFrame({0, 0, 420, 60});
  expectFrame(button, {60, 0, 300, 45});
  button->sendActionsForControlEvents(kUIControlEventTouchUpInside);
  EXPECT_EQ(target->m_taps, 1);
}

TEST(EditorFooters, TheNoteIsCentredSmallAndGrey) {
  ZSmartPtr<UIView> footer = CYSettingsFooters::footerText(zString("Stored on this device only").get());
  expectFrame(footer.get(), {0, 0, 320, 25});
  auto* label = zCastBorrowed<UILabel>(footer->subviews().at(0).get());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->frame().x, 0);
  EXPECT_EQ(label->frame().y, -5);
  EXPECT_EQ(label->frame().width, 320);
  EXPECT_GT(label->frame().height, 10);
  EXPECT_EQ(label->textAlignment(), UITextAlignment::kCenter);
  EXPECT_EQ(label->font()->pointSize(), 12);
  EXPECT_TRUE(label->textColor()->isEqual(UIColor::create(109.0 / 255, 109.0 / 255, 114.0 / 255, 1).get()));
}

TEST(Appearance, TheDarkIconFollowsTheQuery) {
  EXPECT_FALSE(CYAppearance::isDarkMode());
  CYAppearance::setDarkModeQuery([] { return true; });
  EXPECT_TRUE(CYAppearance::isDarkMode());
  CYAppearance::setDarkModeQuery(nullptr);
  EXPECT_FALSE(CYAppearance::isDarkMode());
}

}  // namespace

namespace {

TEST(SettingsCells, TransparentCellsShrinkTheirTexts) {
  ZSmartPtr<CYTransparentCell> cell = CYTransparentCell::create(UITableViewCellStyle::kValue1, "cellId");
  EXPECT_TRUE(cell->textLabel()->adjustsFontSizeToFitWidth());
  EXPECT_TRUE(cell->detailTextLabel()->adjustsFontSizeToFitWidth());
  EXPECT_EQ(cell->detailTextLabel()->minimumFontSize(), 12);
  ZSmartPtr<CYSwitchCell> toggle = CYSwitchCell::create(UITableViewCellStyle::kSubtitle, "cellSwitch");
  EXPECT_EQ(toggle->accessoryView(), toggle->theSwitch());
}

TEST(SettingsCells, AMultiCellPlacesItsSwitchLeftOfTheReorderControl) {
  ZSmartPtr<CYMultiCell> cell = CYMultiCell::create("cellId2", 3);
  EXPECT_EQ(cell->theSwitch()->tag(), 4);
  EXPECT_EQ(cell->theSwitch()->superview(), cell->contentView());
  EXPECT_FALSE(cell->shouldIndentWhileEditing());
  cell->setFrame({0, 0, 320, 44});
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->theSwitch()->frame().x, 80);
  EXPECT_EQ(cell->theSwitch()->frame().y, 8);
}

TEST(SettingsCells, ACellWithViewHostsOneViewAtItsRightEdge) {
  ZSmartPtr<CYCellWithView> cell = CYCellWithView::create("BackCell");
  ZSmartPtr<UIView> first = UIView::create();
  cell->setView(first.get());
  cell->setView(first.get());
  EXPECT_EQ(first->superview(), cell->contentView());
  cell->setFrame({0, 0, 320, 60});
  cell->layoutIfNeeded();
  const ZRect content = cell->contentView()->bounds();
  expectFrame(first.get(), {content.width - 110, 5, 100, content.height - 10});
  ZSmartPtr<UIView> second = UIView::create();
  cell->setView(second.get());
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(cell->view(), second.get());
}

TEST(SettingsCells, ATextAndEditCellFillsTheRestWithItsField) {
  ZSmartPtr<CYTextAndEditCell> cell = CYTextAndEditCell::create(UITableViewCellStyle::kSubtitle, "cellEdit");
  CYTextField* field = cell->textField();
  EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::kNone);
  EXPECT_EQ(field->textAlignment(), UITextAlignment::kRight);
  EXPECT_EQ(field->autocorrectionType(), UITextAutocorrectionType::kNo);
  EXPECT_EQ(field->autocapitalizationType(), UITextAutocapitalizationType::kNone);
  EXPECT_TRUE(field->adjustsFontSizeToFitWidth());
  cell->textLabel()->setTextUTF8("Address");
  cell->setFrame({0, 0, 320, 44});
  cell->layoutIfNeeded();
  const double label = cell->textLabel()->frame().width;
  EXPECT_GT(label, 0);
  const ZRect content = cell->contentView()->bounds();
  expectFrame(field, {label + 20, 10, content.width - label - 30, content.height - 20});
  // Without a placeholder, layouts add none.
  for (int i = 0; i < 3; ++i) {
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
  }
  EXPECT_EQ(zUTF8(field->placeholder().get()), "");
}

class PasswordListener final : public UIObject, public MCYTextAndEditCellPasswordDelegate {
 public:
  static constexpr char kClassName[] = "PasswordListener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<PasswordListener, UIObject, MCYTextAndEditCellPasswordDelegate>(this, name);
  }
  static ZSmartPtr<PasswordListener> create() { return ZSmartPtr<PasswordListener>(new PasswordListener()); }
  void passwordIconTapped(CYTextAndEditCell* cell) override { m_tapped = cell; }
  CYTextAndEditCell* m_tapped = nullptr;

 private:
  PasswordListener() = default;
};

TEST(SettingsCells, ThePasswordIconTellsItsDelegate) {
  ZSmartPtr<CYTextAndEditCell> cell = CYTextAndEditCell::create(UITableViewCellStyle::kSubtitle, "cellEdit");
  cell->passwordTapped(nullptr);
  ZSmartPtr<PasswordListener> listener = PasswordListener::create();
  cell->setPasswordDelegate(listener.get());
  cell->passwordTapped(nullptr);
  EXPECT_EQ(listener->m_tapped, cell.get());
}

}  // namespace

namespace {

// The height a table gives the cell at 320 points wide with that text.
double heightWith(const char* text) {
  ZSmartPtr<CYTextViewCell> cell = CYTextViewCell::create(UITableViewCellStyle::kSubtitle, "cellTextView");
  cell->textView()->setTextUTF8(text);
  cell->setNeedsUpdateConstraints();
  cell->updateConstraintsIfNeeded();
  return cell->sizeThatFits({320, 0}).height;
}

TEST(SettingsCells, ATextViewCellGrowsWithItsText) {
  EXPECT_EQ(heightWith("one line"), 88);
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
  const double tall = heightWith(twenty.c_str());
  EXPECT_GT(tall, 88 * 3);
  ZSmartPtr<CYTextViewCell> cell = CYTextViewCell::create(UITableViewCellStyle::kSubtitle, "cellTextView");
  EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::kNone);
  EXPECT_FALSE(cell->textView()->isScrollEnabled());
  cell->setNeedsUpdateConstraints();
  cell->updateConstraintsIfNeeded();
  cell->setNeedsUpdateConstraints();
  cell->updateConstraintsIfNeeded();
  // The five constraints are made once however often constraints update.
  EXPECT_EQ(cell->constraints().size(), 5u);
}

}  // namespace
