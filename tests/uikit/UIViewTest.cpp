#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UIKit/UIView.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/foundation/MainThreadTestSupport.h"
#include "tests/uikit/RectCheck.h"

namespace {

// A view that writes what happens to it into a shared journal.
class JournalView final : public UIView {
 public:
  static ZSmartPtr<JournalView> create(std::vector<std::string>* journal, std::string name) {
    return ZSmartPtr<JournalView>(new JournalView(journal, std::move(name)));
  }
  void didMoveToSuperview() override { m_journal->push_back(m_name + " superview " + (superview() ? "set" : "none")); }
  void didMoveToWindow() override { m_journal->push_back(m_name + " window " + (window() ? "set" : "none")); }
  void layoutSubviews() override { m_journal->push_back(m_name + " layout"); }
  ZSize sizeThatFits(const ZSize&) const override { return {40, 12}; }
  bool canBecomeFirstResponder() const override { return m_canBecome; }
  bool canResignFirstResponder() const override { return m_canResign; }
  bool resignFirstResponder() override {
    m_journal->push_back(m_name + " resigns");
    return UIView::resignFirstResponder();
  }

  bool m_canBecome = true;
  bool m_canResign = true;

 private:
  JournalView(std::vector<std::string>* journal, std::string name)
      : UIView({}), m_journal(journal), m_name(std::move(name)) {}
  std::vector<std::string>* m_journal;
  std::string m_name;
};

using Views = std::vector<ZSmartPtr<UIView>>;

std::vector<int64_t> tags(const UIView* view) {
  std::vector<int64_t> result;
  for (const ZSmartPtr<UIView>& subview : view->subviews()) result.push_back(subview->tag());
  return result;
}

TEST(UIViewGeometry, FrameBoundsAndCenterAgree) {
  ZSmartPtr<UIView> view = UIView::create({10, 20, 100, 50});
  EXPECT_TRUE(sameRect(view->bounds(), {0, 0, 100, 50}));
  EXPECT_EQ(view->center().x, 60);
  EXPECT_EQ(view->center().y, 45);

  view->setCenter({100, 100});
  EXPECT_TRUE(sameRect(view->frame(), {50, 75, 100, 50}));

  // A new bounds size keeps the centre; its origin moves only the contents.
  view->setBounds({5, 6, 40, 10});
  EXPECT_TRUE(sameRect(view->frame(), {80, 95, 40, 10}));
  EXPECT_TRUE(sameRect(view->bounds(), {5, 6, 40, 10}));
  view->setFrame({0, 0, 8, 8});
  EXPECT_TRUE(sameRect(view->bounds(), {5, 6, 8, 8}));
}

TEST(UIColor, ColoursAreEqualByTheirComponentsAndAViewWithoutOneIsClear) {
  EXPECT_TRUE(UIColor::create(1, 1, 1, 1)->isEqual(UIColor::whiteColor().get()));
  EXPECT_FALSE(UIColor::blackColor()->isEqual(UIColor::clearColor().get()));
  EXPECT_FALSE(UIColor::blackColor()->isEqual(UIView::create().get()));
  ZSmartPtr<UIView> view = UIView::create();
  EXPECT_EQ(view->backgroundColor(), nullptr);
  view->setBackgroundColor(UIColor::create(0.2, 0.4, 0.6, 0.5).get());
  EXPECT_EQ(view->backgroundColor()->components(), (UIColorComponents{0.2, 0.4, 0.6, 0.5}));
}

struct AutoresizeCase {
  const char* name;
  UIViewAutoresizing mask;
  ZRect before;
  ZRect after;
};

// The superview goes from 200 x 100 to 300 x 150.
class UIViewAutoresize : public ::testing::TestWithParam<AutoresizeCase> {};

TEST_P(UIViewAutoresize, SubviewFollowsItsSuperviewsNewSize) {
  const AutoresizeCase& c = GetParam();
  ZSmartPtr<UIView> parent = UIView::create({0, 0, 200, 100});
  ZSmartPtr<UIView> child = UIView::create(c.before);
  child->setAutoresizingMask(c.mask);
  parent->addSubview(child.get());
  parent->setFrame({0, 0, 300, 150});
  EXPECT_TRUE(sameRect(child->frame(), c.after)) << c.name;
}

constexpr UIViewAutoresizing kBothMargins =
    kUIViewAutoresizingFlexibleLeftMargin | kUIViewAutoresizingFlexibleRightMargin;
constexpr UIViewAutoresizing kFill = kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight;

INSTANTIATE_TEST_SUITE_P(
    Masks, UIViewAutoresize,
    ::testing::Values(
        AutoresizeCase{"none", kUIViewAutoresizingNone, {10, 10, 50, 20}, {10, 10, 50, 20}},
        AutoresizeCase{"fill", kFill, {10, 10, 180, 80}, {10, 10, 280, 130}},
        AutoresizeCase{"pinned right", kUIViewAutoresizingFlexibleLeftMargin, {140, 10, 50, 20}, {240, 10, 50, 20}},
        AutoresizeCase{"pinned bottom", kUIViewAutoresizingFlexibleTopMargin, {0, 70, 50, 20}, {0, 120, 50, 20}},
        // Margins share the change in proportion: a centred view stays centred.
        AutoresizeCase{"centred", kBothMargins, {50, 0, 100, 20}, {100, 0, 100, 20}},
        AutoresizeCase{"margins in proportion", kBothMargins, {20, 0, 100, 20}, {40, 0, 100, 20}},
        // Width and right margin: 160 and 40 of 200 take 80 and 20 of the 100.
        AutoresizeCase{"width and right margin",
                       kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleRightMargin,
                       {0, 0, 160, 20},
                       {0, 0, 240, 20}},
        // Nothing to share in proportion: equal shares.
        AutoresizeCase{"zero margins", kBothMargins, {0, 0, 200, 20}, {50, 0, 200, 20}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(UIViewAutoresizeSwitch, NothingFollowsWhenTheSuperviewDoesNotAutoresize) {
  ZSmartPtr<UIView> parent = UIView::create({0, 0, 200, 100});
  ZSmartPtr<UIView> child = UIView::create({0, 0, 200, 100});
  child->setAutoresizingMask(kFill);
  parent->addSubview(child.get());
  parent->setAutoresizesSubviews(false);
  parent->setFrame({0, 0, 300, 150});
  EXPECT_TRUE(sameRect(child->frame(), {0, 0, 200, 100}));
}

ZSmartPtr<UIView> tagged(int64_t tag) {
  ZSmartPtr<UIView> view = UIView::create();
  view->setTag(tag);
  return view;
}

TEST(UIViewTree, AddInsertBringToFrontAndRemoveKeepTheOrder) {
  ZSmartPtr<UIView> parent = UIView::create();
  Views views{tagged(1), tagged(2), tagged(3), tagged(4)};
  parent->addSubview(views[0].get());
  parent->addSubview(views[1].get());
  parent->insertSubview(views[2].get(), 0);
  EXPECT_EQ(tags(parent.get()), (std::vector<int64_t>{3, 1, 2}));
  parent->insertSubviewAbove(views[3].get(), views[2].get());
  EXPECT_EQ(tags(parent.get()), (std::vector<int64_t>{3, 4, 1, 2}));
  parent->bringSubviewToFront(views[2].get());
  EXPECT_EQ(tags(parent.get()), (std::vector<int64_t>{4, 1, 2, 3}));
  // Adding a subview again brings it to the front too.
  parent->addSubview(views[1].get());
  EXPECT_EQ(tags(parent.get()), (std::vector<int64_t>{4, 1, 3, 2}));
  parent->insertSubviewBelow(views[0].get(), views[3].get());
  EXPECT_EQ(tags(parent.get()), (std::vector<int64_t>{1, 4, 3, 2}));
  parent->insertSubview(views[0].get(), 99);
  EXPECT_EQ(tags(parent.get()), (std::vector<int64_t>{4, 3, 2, 1}));
  views[2]->removeFromSuperview();
  EXPECT_EQ(tags(parent.get()), (std::vector<int64_t>{4, 2, 1}));
  EXPECT_EQ(views[2]->superview(), nullptr);
  EXPECT_EQ(views[0]->superview(), parent.get());
}

TEST(UIViewTree, AViewMovesFromItsOldSuperviewToTheNewOne) {
  ZSmartPtr<UIView> a = UIView::create();
  ZSmartPtr<UIView> b = UIView::create();
  ZSmartPtr<UIView> child = UIView::create();
  a->addSubview(child.get());
  b->addSubview(child.get());
  EXPECT_TRUE(a->subviews().empty());
  EXPECT_EQ(child->superview(), b.get());
}

TEST(UIViewTree, RefusesToMakeAViewASubviewOfItselfOrOfAViewUnderIt) {
  ZSmartPtr<UIView> top = UIView::create();
  ZSmartPtr<UIView> middle = UIView::create();
  ZSmartPtr<UIView> bottom = UIView::create();
  top->addSubview(middle.get());
  middle->addSubview(bottom.get());
  top->addSubview(top.get());
  bottom->addSubview(top.get());
  EXPECT_EQ(top->superview(), nullptr);
  EXPECT_EQ(top->subviews().size(), 1u);
  EXPECT_EQ(bottom->superview(), middle.get());
  EXPECT_TRUE(bottom->subviews().empty());
}

TEST(UIViewTree, TheSuperviewIsHeldWeaklyAndClearedWhenItGoes) {
  ZSmartPtr<UIView> parent = UIView::create();
  ZSmartPtr<UIView> child = UIView::create();
  parent->addSubview(child.get());
  EXPECT_EQ(parent->retainCount(), 1);
  EXPECT_EQ(child->retainCount(), 2);
  parent = nullptr;
  EXPECT_EQ(child->superview(), nullptr);
  EXPECT_EQ(child->retainCount(), 1);
}

TEST(UIViewTree, ViewWithTagSearchesItselfThenDepthFirst) {
  ZSmartPtr<UIView> root = tagged(1);
  ZSmartPtr<UIView> left = tagged(2);
  ZSmartPtr<UIView> leftChild = tagged(7);
  ZSmartPtr<UIView> right = tagged(7);
  root->addSubview(left.get());
  left->addSubview(leftChild.get());
  root->addSubview(right.get());
  EXPECT_EQ(root->viewWithTag(1), root.get());
  EXPECT_EQ(root->viewWithTag(7), leftChild.get());
  EXPECT_EQ(right->viewWithTag(2), nullptr);
}

TEST(UIViewTree, SizeToFitTakesTheSizeThatFitsAndKeepsTheOrigin) {
  std::vector<std::string> journal;
  ZSmartPtr<JournalView> view = JournalView::create(&journal, "v");
  view->setFrame({5, 6, 100, 100});
  view->sizeToFit();
  EXPECT_TRUE(sameRect(view->frame(), {5, 6, 40, 12}));
  ZSmartPtr<UIView> plain = UIView::create({1, 2, 30, 40});
  plain->sizeToFit();
  EXPECT_TRUE(sameRect(plain->frame(), {1, 2, 30, 40}));
}

class UIViewMainLoopTest : public MainThreadTest {};

struct MoveCase {
  const char* name;
  bool parentInWindow;
  std::vector<std::string> expected;
};

class UIViewMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(UIViewMoves, TellTheWindowFirstThenTheSuperview) {
  const MoveCase& c = GetParam();
  std::vector<std::string> journal;
  ZSmartPtr<UIWindow> window = UIWindow::create({0, 0, 100, 100});
  ZSmartPtr<JournalView> parent = JournalView::create(&journal, "parent");
  ZSmartPtr<JournalView> child = JournalView::create(&journal, "child");
  ZSmartPtr<JournalView> grandchild = JournalView::create(&journal, "grandchild");
  if (c.parentInWindow) window->addSubview(parent.get());
  child->addSubview(grandchild.get());
  journal.clear();
  parent->addSubview(child.get());
  child->removeFromSuperview();
  EXPECT_EQ(journal, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, UIViewMoves,
    ::testing::Values(MoveCase{"InAWindow",
                               true,
                               {"child window set", "grandchild window set", "child superview set", "child window none",
                                "grandchild window none", "child superview none"}},
                      MoveCase{"OutsideAnyWindow", false, {"child superview set", "child superview none"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIViewMainLoopTest, AWindowLaysOutWhatAskedInTheNextTurnParentsFirstAndOnce) {
  std::vector<std::string> journal;
  ZSmartPtr<UIWindow> window = UIWindow::create({0, 0, 100, 100});
  ZSmartPtr<JournalView> parent = JournalView::create(&journal, "parent");
  ZSmartPtr<JournalView> child = JournalView::create(&journal, "child");
  window->addSubview(parent.get());
  parent->addSubview(child.get());
  std::vector<std::string> moved;
  moved.swap(journal);
  EXPECT_EQ(moved, (std::vector<std::string>{"parent window set", "parent superview set", "child window set",
                                             "child superview set"}))
      << "layout waits for the main loop";
  m_loop->runFor(0);
  EXPECT_EQ(journal, (std::vector<std::string>{"parent layout", "child layout"}));

  journal.clear();
  child->setNeedsLayout();
  child->setNeedsLayout();
  m_loop->runFor(0);
  EXPECT_EQ(journal, (std::vector<std::string>{"child layout"}));

  journal.clear();
  parent->setFrame({0, 0, 50, 50});
  m_loop->runFor(0);
  EXPECT_EQ(journal, (std::vector<std::string>{"parent layout"})) << "a new size lays out the view";

  journal.clear();
  parent->setFrame({10, 10, 50, 50});
  m_loop->runFor(0);
  EXPECT_TRUE(journal.empty()) << "a move alone needs no layout";
}

TEST(UIViewLayout, LayoutIfNeededRunsAtOnceOutsideAWindow) {
  std::vector<std::string> journal;
  ZSmartPtr<JournalView> parent = JournalView::create(&journal, "parent");
  ZSmartPtr<JournalView> child = JournalView::create(&journal, "child");
  parent->addSubview(child.get());
  journal.clear();
  parent->layoutIfNeeded();
  EXPECT_EQ(journal, (std::vector<std::string>{"parent layout", "child layout"}));
  parent->layoutIfNeeded();
  EXPECT_EQ(journal.size(), 2u);
  // A subview that grows makes its superview lay out again as well.
  child->setFrame({0, 0, 10, 10});
  parent->layoutIfNeeded();
  EXPECT_EQ(journal, (std::vector<std::string>{"parent layout", "child layout", "parent layout", "child layout"}));
}

TEST(UIResponderChain, GoesThroughTheControllerBeforeTheSuperview) {
  ZSmartPtr<UIWindow> window = UIWindow::create();
  ZSmartPtr<UIView> view = UIView::create();
  window->addSubview(view.get());
  EXPECT_EQ(view->nextResponder().get(), window.get());
  ZSmartPtr<UIView> controller = UIView::create();  // any responder stands for one here
  view->setOwningController(controller.get());
  EXPECT_EQ(view->nextResponder().get(), controller.get());
  controller = nullptr;
  EXPECT_EQ(view->nextResponder().get(), window.get()) << "the controller is held weakly";
}

TEST(UIResponderFirst, BecomesOnlyInAWindowAndWhenTheCurrentOneResigns) {
  std::vector<std::string> journal;
  ZSmartPtr<UIWindow> window = UIWindow::create();
  ZSmartPtr<JournalView> a = JournalView::create(&journal, "a");
  ZSmartPtr<JournalView> b = JournalView::create(&journal, "b");
  EXPECT_FALSE(a->becomeFirstResponder()) << "not in a window";
  window->addSubview(a.get());
  window->addSubview(b.get());
  a->m_canBecome = false;
  EXPECT_FALSE(a->becomeFirstResponder());
  a->m_canBecome = true;
  ASSERT_TRUE(a->becomeFirstResponder());
  EXPECT_TRUE(a->isFirstResponder());

  a->m_canResign = false;
  EXPECT_FALSE(b->becomeFirstResponder());
  EXPECT_TRUE(a->isFirstResponder());
  a->m_canResign = true;
  EXPECT_TRUE(b->becomeFirstResponder());
  EXPECT_FALSE(a->isFirstResponder());
  EXPECT_TRUE(b->resignFirstResponder());
  EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST(UIResponderFirst, AFirstResponderThatLeavesItsWindowResigns) {
  std::vector<std::string> journal;
  ZSmartPtr<UIWindow> window = UIWindow::create();
  ZSmartPtr<UIView> container = UIView::create();
  ZSmartPtr<JournalView> field = JournalView::create(&journal, "field");
  window->addSubview(container.get());
  container->addSubview(field.get());
  ASSERT_TRUE(field->becomeFirstResponder());
  journal.clear();
  container->removeFromSuperview();
  EXPECT_EQ(journal, (std::vector<std::string>{"field resigns", "field window none"}));
  EXPECT_EQ(window->firstResponder(), nullptr);
  EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
