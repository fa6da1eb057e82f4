// Scene nodes: the key table with its child reconciliation, the bounding-box
// rules, the transaction-aware readers and writers, the preferred-size cache
// and the layout pass.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLBBox.h"
#include "graphics/ZGLBBoxValue.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLGestureRecognizer.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLSceneObject.h"
#include "graphics/ZGLTouch.h"
#include "graphics/ZGLTransformValue.h"
#include "tests/graphics/TransactionTestSupport.h"

namespace transaction_test {
namespace {

using Log = std::vector<std::string>;

// A node that logs every setParent and layout it receives, by name.
class Node : public ZGLSceneObject {
 public:
  static constexpr char kClassName[] = "SceneTestNode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Node, ZGLSceneObject>(this, name); }

  Node(std::string name, Log* log) : m_name(std::move(name)), m_log(log) {}

  void setParent(ZGLSceneObject* parent) override {
    const Node* node = dynamic_cast<Node*>(parent);
    m_log->push_back(m_name + "->" + (node ? node->m_name : std::string("null")));
    ZGLSceneObject::setParent(parent);
  }
  void layout() override { m_log->push_back("layout " + m_name); }
  bool setPropertyValue(ZObject* value, int32_t key) override {
    if (key == kKeyVisible) m_log->push_back("visible " + m_name);
    return ZGLSceneObject::setPropertyValue(value, key);
  }

  // Takes the events of the kinds named ("touch mouse tablet gesture") and
  // passes the others on as a plain node does, logging either.
  void setTakes(std::string kinds) { m_takes = std::move(kinds); }
  void handleMultiTouchEvent(ZGLMultiTouchEvent* event) override {
    if (!takes("touch")) ZGLSceneObject::handleMultiTouchEvent(event);
  }
  void handleMouseEvent(ZGLMouseEvent* event) override {
    if (!takes("mouse")) ZGLSceneObject::handleMouseEvent(event);
  }
  void handleTabletEvent(ZGLTabletEvent* event) override {
    if (!takes("tablet")) ZGLSceneObject::handleTabletEvent(event);
  }
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override {
    if (!takes("gesture")) ZGLSceneObject::handleHiLevelEvent(event);
  }

  void setBox(const ZGLBBox& box) { m_boundingBox = box; }
  void setGrowsWithChildren(bool grows) { m_growsWithChildren = grows; }
  const std::string& name() const { return m_name; }

 private:
  bool takes(const std::string& kind) {
    const bool taken = m_takes.find(kind) != std::string::npos;
    m_log->push_back(m_name + (taken ? " takes " : " passes ") + kind);
    return taken;
  }

  std::string m_takes;
  std::string m_name;
  Log* m_log;
};

bool sameBox(const ZGLBBox& a, const ZGLBBox& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.width == b.width && a.height == b.height && a.depth == b.depth;
}

std::string boxText(const ZGLBBox& box) {
  return "(" + std::to_string(box.x) + ", " + std::to_string(box.y) + ", " + std::to_string(box.z) + ", " +
         std::to_string(box.width) + ", " + std::to_string(box.height) + ", " + std::to_string(box.depth) + ")";
}

class SceneObjectTest : public TransactionTest {
 protected:
  ZSmartPtr<Node> node(const std::string& name) {
    ZSmartPtr<Node> made = zNew<Node>(name, &m_log);
    made->attach(m_manager.get());
    m_nodes[name] = made;
    return made;
  }
  // The names, in order, of a list of nodes.
  static std::string names(const ZArray* list) {
    std::string text;
    for (uint64_t i = 0; list && i < list->count(); ++i) {
      const Node* child = zCastBorrowed<Node>(list->objectAtIndexNoRetain(i));
      text += (text.empty() ? "" : " ") + (child ? child->name() : std::string("?"));
    }
    return text;
  }
  // "A B" -> an array of the nodes of those names.
  ZSmartPtr<ZMutableArray> list(const std::string& spaced) {
    ZSmartPtr<ZMutableArray> result = ZMutableArray::create();
    std::string name;
    for (const char c : spaced + " ") {
      if (c != ' ') {
        name += c;
      } else if (!name.empty()) {
        result->addObject(m_nodes.at(name).get());
        name.clear();
      }
    }
    return result;
  }
  // Writes through a transaction and lets the frame step apply it.
  void write(ZGLObject* object, ZObject* value, int32_t key) {
    m_manager->setProperty(object, value, key);
    commitAndStep();
  }
  void commitAndStep() {
    m_manager->commitTransactions();
    frame();
  }

  Log m_log;
  std::map<std::string, ZSmartPtr<Node>> m_nodes;
};

// Key 1 brings the committed list to the new one and re-parents only the
// nodes whose position changes.
TEST_F(SceneObjectTest, KeyOneReconcilesTheChildrenInPlace) {
  struct Case {
    const char* before;
    const char* after;
    const char* expectedParents;
  };
  const Case cases[] = {
      {"A B", "A B", ""},
      {"A B", "B A", "A->null A->P"},
      {"A B", "", "A->null B->null"},
      {"", "A B", "A->P B->P"},
      {"A B C", "A C", "B->null"},
      {"A B", "A B C", "C->P"},
      {"A B C", "C", "A->null B->null"},
      {"A B C", "B C A", "A->null A->P"},
  };
  for (const Case& c : cases) {
    m_nodes.clear();
    const ZSmartPtr<Node> parent = node("P");
    for (const char* name : {"A", "B", "C"}) node(name);
    write(parent.get(), list(c.before).get(), ZGLSceneObject::kKeyChildren);
    m_log.clear();

    write(parent.get(), list(c.after).get(), ZGLSceneObject::kKeyChildren);

    std::string parents;
    for (const std::string& line : m_log) parents += (parents.empty() ? "" : " ") + line;
    EXPECT_EQ(parents, c.expectedParents) << c.before << " -> " << c.after;
    EXPECT_EQ(names(parent->children()), c.after) << c.before << " -> " << c.after;
    for (const char* name : {"A", "B", "C"}) {
      const bool listed = parent->children()->containsObject(m_nodes.at(name).get());
      EXPECT_EQ(m_nodes.at(name)->parent(), listed ? parent.get() : nullptr) << name << " in " << c.after;
    }
  }
}

TEST_F(SceneObjectTest, KeyOneWithAnEmptyListKeepsTheBox) {
  const ZSmartPtr<Node> parent = node("P");
  const ZSmartPtr<Node> child = node("A");
  child->setBox({0, 0, 0, 10, 20, 0});
  write(parent.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  ASSERT_TRUE(sameBox(parent->committedBoundingBox(), {0, 0, 0, 10, 20, 0}));

  write(parent.get(), ZArray::create().get(), ZGLSceneObject::kKeyChildren);

  EXPECT_EQ(parent->children()->count(), 0u);
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_TRUE(sameBox(parent->committedBoundingBox(), {0, 0, 0, 10, 20, 0}));
}

TEST_F(SceneObjectTest, ChildListsPassOverObjectsThatAreNotNodes) {
  const ZSmartPtr<Node> parent = node("P");
  node("A");
  node("B");
  const ZSmartPtr<ZMutableArray> mixed = list("A");
  mixed->addObject(ZNumber::numberWithInt(7).get());
  mixed->addObject(m_nodes.at("B").get());

  write(parent.get(), mixed.get(), ZGLSceneObject::kKeyChildren);
  EXPECT_EQ(names(parent->children()), "A B");

  // The same mixed list again changes nothing.
  m_log.clear();
  write(parent.get(), mixed.get(), ZGLSceneObject::kKeyChildren);
  EXPECT_TRUE(m_log.empty());

  // A replacing list may hold other objects too; the walks skip them.
  write(parent.get(), mixed.get(), ZGLSceneObject::kKeyChildrenArray);
  EXPECT_EQ(parent->children(), mixed.get());
  EXPECT_EQ(names(parent->currentChildren().get()), "A ? B");
  parent->setContentScaleRecursive(2);
  parent->layoutIfNeeded();
  commitAndStep();
  EXPECT_EQ(m_nodes.at("B")->contentScale(), 2.0f);
  EXPECT_EQ(parent->childAtIndex(1), nullptr);
  EXPECT_EQ(parent->childAtIndex(2).get(), m_nodes.at("B").get());
  EXPECT_EQ(parent->childAtIndex(3), nullptr);
}

// A node moved from one parent to another in one commit keeps its new parent
// whichever list is applied first.
TEST_F(SceneObjectTest, AMovedChildKeepsItsNewParentWhenTheOldListIsAppliedLater) {
  const ZSmartPtr<Node> first = node("P");
  const ZSmartPtr<Node> second = node("Q");
  const ZSmartPtr<Node> child = node("A");
  write(first.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  ASSERT_EQ(child->parent(), first.get());

  m_manager->setProperty(second.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  m_manager->setProperty(first.get(), ZArray::create().get(), ZGLSceneObject::kKeyChildren);
  commitAndStep();

  EXPECT_EQ(first->children()->count(), 0u);
  EXPECT_EQ(names(second->children()), "A");
  EXPECT_EQ(child->parent(), second.get());
  EXPECT_EQ(child->currentParent().get(), second.get());
}

TEST_F(SceneObjectTest, KeyTwoAdoptsTheVeryArrayAndReparentsBothLists) {
  const ZSmartPtr<Node> parent = node("P");
  node("A");
  node("B");
  write(parent.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  const ZSmartPtr<ZMutableArray> replacement = list("B");
  m_log.clear();

  write(parent.get(), replacement.get(), ZGLSceneObject::kKeyChildrenArray);

  EXPECT_EQ(parent->children(), replacement.get());
  EXPECT_EQ(m_log, (Log{"A->null", "B->P"}));
  // Null and values of another class change nothing.
  write(parent.get(), nullptr, ZGLSceneObject::kKeyChildrenArray);
  write(parent.get(), ZArray::createWithObject(m_nodes.at("A").get()).get(), ZGLSceneObject::kKeyChildrenArray);
  write(parent.get(), nullptr, ZGLSceneObject::kKeyChildren);
  EXPECT_EQ(parent->children(), replacement.get());
  EXPECT_EQ(names(parent->children()), "B");
  EXPECT_EQ(parent->getPropertyValue(ZGLSceneObject::kKeyChildrenArray), nullptr);
}

TEST_F(SceneObjectTest, InsertingAChildWidensTheBoxByTheChildsOwnBox) {
  struct Case {
    const char* what;
    ZGLBBox parent;
    ZGLBBox child;
    bool grows;
    ZGLBBox expected;
  };
  const Case cases[] = {
      {"child without box", {1, 2, 3, 4, 5, 6}, {}, true, {1, 2, 3, 4, 5, 6}},
      {"parent without box", {}, {-5, 10, 0, 20, 30, 0}, true, {-5, 10, 0, 20, 30, 0}},
      {"both", {0, 0, 0, 10, 10, 1}, {5, -5, -2, 10, 10, 1}, true, {0, -5, -2, 15, 15, 3}},
      {"inside", {0, 0, 0, 100, 100, 0}, {10, 10, 0, 5, 5, 0}, true, {0, 0, 0, 100, 100, 0}},
      {"does not grow", {0, 0, 0, 10, 10, 0}, {50, 50, 0, 10, 10, 0}, false, {0, 0, 0, 10, 10, 0}},
  };
  for (const Case& c : cases) {
    const ZSmartPtr<Node> parent = node("P");
    const ZSmartPtr<Node> child = node("A");
    parent->setBox(c.parent);
    parent->setGrowsWithChildren(c.grows);
    child->setBox(c.child);
    // Transformed or not, the child's own box counts.
    child->setPropertyValue(ZGLTransformValue::create(makeTranslationMatrix4(100, 100, 0)).get(),
                            ZGLSceneObject::kKeyLocalTransform);
    parent->insertChild(child.get());
    EXPECT_TRUE(sameBox(parent->committedBoundingBox(), c.expected))
        << c.what << ": " << boxText(parent->committedBoundingBox());
    EXPECT_EQ(child->parent(), parent.get());
  }
}

TEST_F(SceneObjectTest, UnionOfBoxesTreatsAnEmptyBoxAsNone) {
  const ZGLBBox box{-1, 2, 0, 3, 4, 5};
  EXPECT_TRUE(sameBox(unionBBox(box, {}), box));
  EXPECT_TRUE(sameBox(unionBBox({}, box), box));
  EXPECT_TRUE(isEmptyBBox(unionBBox({}, {})));
  // A box at the origin with no size is empty; one with any value set is not.
  EXPECT_TRUE(isEmptyBBox({}));
  EXPECT_FALSE(isEmptyBBox({0, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(isEmptyBBox({1, 0, 0, 0, 0, 0}));
}

TEST_F(SceneObjectTest, NullAndWrongValuesResetEveryKey) {
  const ZSmartPtr<Node> subject = node("A");
  subject->setPropertyValue(ZGLTransformValue::create(makeScaleMatrix4(2, 2, 2)).get(),
                            ZGLSceneObject::kKeyLocalTransform);
  subject->setPropertyValue(ZGLBBoxValue::create({1, 1, 1, 1, 1, 1}).get(), ZGLSceneObject::kKeyBoundingBox);
  const ZSmartPtr<ZString> wrongClass = ZString::createWithCFormat("x");
  const ZSmartPtr<ZNull> null = ZNull::null();
  ZObject* const resets[] = {nullptr, null.get(), wrongClass.get()};
  for (ZObject* reset : resets) {
    for (int32_t key = ZGLSceneObject::kKeyEnabled; key <= ZGLSceneObject::kKeyBoundingBox; ++key)
      EXPECT_TRUE(subject->setPropertyValue(reset, key)) << key;
    EXPECT_FALSE(subject->enabledCommitted());
    EXPECT_FALSE(subject->visibleCommitted());
    EXPECT_FALSE(ZGLMatrix::differs(subject->localTransform(), makeIdentityMatrix4()));
    EXPECT_EQ(subject->contentScale(), 0.0f);
    EXPECT_EQ(subject->imageScale(), 0.0f);
    EXPECT_EQ(subject->textScale(), 0.0f);
    EXPECT_TRUE(isEmptyBBox(subject->committedBoundingBox()));
  }
  EXPECT_FALSE(subject->setPropertyValue(ZNumber::numberWithInt(1).get(), 10));
  EXPECT_EQ(subject->getPropertyValue(10), nullptr);
}

TEST_F(SceneObjectTest, TheKeysReadBackWhatWasApplied) {
  const ZSmartPtr<Node> subject = node("A");
  const ZGLMatrix transform = makeTranslationMatrix4(3, 4, 5);
  write(subject.get(), ZGLTransformValue::create(transform).get(), ZGLSceneObject::kKeyLocalTransform);
  write(subject.get(), ZGLBBoxValue::create({1, 2, 3, 4, 5, 6}).get(), ZGLSceneObject::kKeyBoundingBox);
  write(subject.get(), ZNumber::numberWithFloat(1.5f).get(), ZGLSceneObject::kKeyImageScale);
  write(subject.get(), ZNumber::numberWithBool(false).get(), ZGLSceneObject::kKeyEnabled);

  const ZSmartPtr<ZGLTransformValue> readTransform =
      zCast<ZGLTransformValue>(subject->getPropertyValue(ZGLSceneObject::kKeyLocalTransform).get());
  ASSERT_TRUE(readTransform);
  EXPECT_FALSE(ZGLMatrix::differs(readTransform->value(), transform));
  const ZSmartPtr<ZGLBBoxValue> readBox =
      zCast<ZGLBBoxValue>(subject->getPropertyValue(ZGLSceneObject::kKeyBoundingBox).get());
  ASSERT_TRUE(readBox);
  EXPECT_TRUE(sameBox(readBox->value(), {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(subject->currentImageScale(), 1.5f);
  EXPECT_FALSE(subject->isEnabled());
  EXPECT_TRUE(subject->isVisible());
  EXPECT_EQ(subject->getPropertyValue(ZGLSceneObject::kKeyChildren).get(), subject->children());
}

TEST_F(SceneObjectTest, WorldBoundingBoxOfAnEmptyBoxIsEmptyWhateverTheMatrix) {
  const ZSmartPtr<Node> subject = node("A");
  ZGLMatrix parentTransform = makeTranslationMatrix4(40, 50, 60);
  rotateZMatrix4(parentTransform, 0.7f);
  const ZSmartPtr<ZGLPrepareInfo> info = ZGLPrepareInfo::create(parentTransform, makeIdentityMatrix4(),
                                                                makeIdentityMatrix4(), {}, {}, false, false, {}, 0, 1);
  subject->updateTransform(info.get());
  EXPECT_TRUE(isEmptyBBox(subject->worldBoundingBox()));
}

// The world box of a rotated, moved node against corners rotated here in
// double precision.
TEST_F(SceneObjectTest, WorldBoundingBoxHoldsTheEightTransformedCorners) {
  const ZSmartPtr<Node> subject = node("A");
  const ZGLBBox box{10, 20, -1, 30, 40, 2};
  subject->setBox(box);
  const double angle = 0.5;
  subject->setPropertyValue(ZGLTransformValue::create(makeRotationZMatrix4(static_cast<float>(angle))).get(),
                            ZGLSceneObject::kKeyLocalTransform);
  const ZSmartPtr<ZGLPrepareInfo> info =
      ZGLPrepareInfo::create(makeTranslationMatrix4(100, 200, 5), makeScaleMatrix4(3, 3, 3), makeIdentityMatrix4(), {},
                             {}, false, false, {}, 0, 1);

  const ZGLMatrix world = subject->updateTransform(info.get());

  EXPECT_FALSE(ZGLMatrix::differs(world, subject->worldTransform()));
  EXPECT_FALSE(ZGLMatrix::differs(subject->viewMatrix(), makeScaleMatrix4(3, 3, 3)));
  // The rotation turns (x, y) into (x·cos + y·sin, −x·sin + y·cos).
  double low[3] = {1e9, 1e9, 1e9};
  double high[3] = {-1e9, -1e9, -1e9};
  for (const double x : {box.x, box.x + box.width}) {
    for (const double y : {box.y, box.y + box.height}) {
      for (const double z : {box.z, box.z + box.depth}) {
        const double corner[3] = {x * std::cos(angle) + y * std::sin(angle) + 100,
                                  -x * std::sin(angle) + y * std::cos(angle) + 200, z + 5};
        for (int axis = 0; axis < 3; ++axis) {
          low[axis] = std::min(low[axis], corner[axis]);
          high[axis] = std::max(high[axis], corner[axis]);
        }
      }
    }
  }
  const ZGLBBox result = subject->worldBoundingBox();
  EXPECT_NEAR(result.x, low[0], 1e-4);
  EXPECT_NEAR(result.y, low[1], 1e-4);
  EXPECT_NEAR(result.z, low[2], 1e-4);
  EXPECT_NEAR(result.width, high[0] - low[0], 1e-4);
  EXPECT_NEAR(result.height, high[1] - low[1], 1e-4);
  EXPECT_NEAR(result.depth, high[2] - low[2], 1e-4);
}

TEST_F(SceneObjectTest, DepthKeyIsTheFartherOfTheTwoExtremeCorners) {
  const ZSmartPtr<Node> subject = node("A");
  subject->setBox({1, 2, 3, 4, 5, 6});
  subject->setPropertyValue(ZGLTransformValue::create(makeTranslationMatrix4(0, 0, -20)).get(),
                            ZGLSceneObject::kKeyLocalTransform);
  // Corners (1, 2, 3) and (5, 7, 9), moved by (10, 0, 0) then (0, 0, −20):
  // (11, 2, −17) → 121 + 4 + 289 = 414; (15, 7, −11) → 225 + 49 + 121 = 395.
  EXPECT_EQ(subject->depthKey(makeTranslationMatrix4(10, 0, 0)), 414.0f);
  // Without the parent's move the second corner is the farther one:
  // (1, 2, −17) → 294; (5, 7, −11) → 195. And with a mirror in x, the same.
  EXPECT_EQ(subject->depthKey(makeIdentityMatrix4()), 294.0f);
  EXPECT_EQ(subject->depthKey(makeScaleMatrix4(-1, 1, 1)), 294.0f);
}

// isDrawable is a node's own committed flags; leaving out a hidden node's
// subtree is the render tree's prepare pass.
TEST_F(SceneObjectTest, ANodeWithKeyThreeOrFourFalseIsNeitherDrawableNorHitTestable) {
  struct Case {
    bool enabled;
    bool visible;
    bool expected;
  };
  const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  for (const Case& c : cases) {
    const ZSmartPtr<Node> subject = node("A");
    m_manager->setProperty(subject.get(), ZNumber::numberWithBool(c.enabled).get(), ZGLSceneObject::kKeyEnabled);
    m_manager->setProperty(subject.get(), ZNumber::numberWithBool(c.visible).get(), ZGLSceneObject::kKeyVisible);
    // The readers see the writes at once; the committed flags only after
    // the step.
    EXPECT_EQ(subject->isHitTestable(), c.expected);
    EXPECT_TRUE(subject->isDrawable());
    commitAndStep();
    EXPECT_EQ(subject->isDrawable(), c.expected) << c.enabled << c.visible;
    EXPECT_EQ(subject->isHitTestable(), c.expected) << c.enabled << c.visible;
  }
}

TEST_F(SceneObjectTest, WithoutAManagerSettersDoNothingAndReadersReadTheCommittedFields) {
  const ZSmartPtr<Node> loose = zNew<Node>("L", &m_log);
  const ZSmartPtr<Node> child = zNew<Node>("C", &m_log);
  loose->setVisible(false);
  loose->setContentScale(4);
  loose->addChild(child.get());
  EXPECT_TRUE(loose->isVisible());
  EXPECT_EQ(loose->currentContentScale(), 1.0f);
  EXPECT_EQ(loose->currentChildren()->count(), 0u);

  loose->applyVisible(false);
  loose->insertChild(child.get());
  EXPECT_FALSE(loose->isVisible());
  EXPECT_EQ(names(loose->currentChildren().get()), "C");
  EXPECT_EQ(child->currentParent().get(), loose.get());
}

TEST_F(SceneObjectTest, AttachingCopiesTheManagersScales) {
  const ZSmartPtr<Node> subject = zNew<Node>("A", &m_log);
  subject->applyContentScale(3);
  subject->applyImageScale(4);
  subject->applyTextScale(5);
  subject->attach(m_manager.get());
  // A manager with neither main tree nor graphics context has the display's
  // default scales.
  EXPECT_EQ(subject->contentScale(), 1.0f);
  EXPECT_EQ(subject->imageScale(), 1.0f);
  EXPECT_EQ(subject->textScale(), 1.0f);
}

TEST_F(SceneObjectTest, PendingChildrenAndParentsAreSeenBeforeTheCommit) {
  const ZSmartPtr<Node> parent = node("P");
  const ZSmartPtr<Node> first = node("A");
  const ZSmartPtr<Node> second = node("B");
  parent->addChild(first.get());
  parent->addChild(second.get());

  EXPECT_EQ(names(parent->currentChildren().get()), "A B");
  EXPECT_EQ(first->currentParent().get(), parent.get());
  EXPECT_EQ(second->currentParent().get(), parent.get());
  EXPECT_EQ(parent->children()->count(), 0u);

  commitAndStep();
  EXPECT_EQ(names(parent->children()), "A B");
  EXPECT_EQ(first->parent(), parent.get());
  // A queued list without the node leaves it without parent.
  m_manager->setProperty(parent.get(), list("B").get(), ZGLSceneObject::kKeyChildren);
  EXPECT_EQ(first->currentParent(), nullptr);
  EXPECT_EQ(second->currentParent().get(), parent.get());
}

// A child list queued as a plain array (key 1 takes any ZArray) is where
// the next addChild appends, not the committed list under it.
TEST_F(SceneObjectTest, AddChildAppendsToAQueuedPlainArray) {
  const ZSmartPtr<Node> parent = node("P");
  node("A");
  node("B");
  const ZSmartPtr<ZArray> plain = ZArray::createWithArray(list("A").get());
  m_manager->setProperty(parent.get(), plain.get(), ZGLSceneObject::kKeyChildren);

  parent->addChild(m_nodes.at("B").get());

  EXPECT_EQ(names(parent->currentChildren().get()), "A B");
  commitAndStep();
  EXPECT_EQ(names(parent->children()), "A B");
}

TEST_F(SceneObjectTest, RecursiveWritesGoDepthFirstThroughTheCurrentChildren) {
  const ZSmartPtr<Node> root = node("R");
  node("A");
  node("B");
  node("C");
  write(root.get(), list("A B").get(), ZGLSceneObject::kKeyChildren);
  // C joins A only in a queued write: the recursion follows it.
  m_manager->setProperty(m_nodes.at("A").get(), list("C").get(), ZGLSceneObject::kKeyChildren);

  m_log.clear();

  root->setPropertyRecursive(ZNumber::numberWithBool(false).get(), ZGLSceneObject::kKeyVisible);
  commitAndStep();

  // The frame step applies the writes in the order they were made.
  EXPECT_EQ(m_log, (Log{"C->A", "visible R", "visible A", "visible C", "visible B"}));
  for (const char* name : {"R", "A", "B", "C"}) EXPECT_FALSE(m_nodes.at(name)->visibleCommitted()) << name;
}

TEST_F(SceneObjectTest, FinishAnimationRecursiveEndsTheKeysAnimationsInTheWholeSubtree) {
  const ZSmartPtr<Node> root = node("R");
  node("A");
  node("B");
  write(root.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  write(m_nodes.at("A").get(), list("B").get(), ZGLSceneObject::kKeyChildren);
  for (const char* name : {"R", "A", "B"}) {
    Node* target = m_nodes.at(name).get();
    m_manager->setPropertyAnimated(target, ZNumber::numberWithFloat(1).get(), ZNumber::numberWithFloat(3).get(),
                                   ZGLSceneObject::kKeyImageScale, false, false, 10, 0);
    m_manager->setPropertyAnimated(target, ZNumber::numberWithFloat(1).get(), ZNumber::numberWithFloat(3).get(),
                                   ZGLSceneObject::kKeyTextScale, false, false, 10, 0);
  }
  commitAndStep();
  frame(1);
  for (const char* name : {"R", "A", "B"}) ASSERT_LT(m_nodes.at(name)->imageScale(), 3.0f) << name;

  root->finishAnimationRecursive(ZGLSceneObject::kKeyImageScale);
  frame(0.1);

  for (const char* name : {"R", "A", "B"}) {
    EXPECT_EQ(m_nodes.at(name)->imageScale(), 3.0f) << name;
    EXPECT_LT(m_nodes.at(name)->textScale(), 3.0f) << name;
  }
}

TEST_F(SceneObjectTest, TheCachedPreferredSizeFollowsAChangeBelow) {
  const ZSmartPtr<Node> parent = node("P");
  const ZSmartPtr<Node> child = node("A");
  parent->setBox({0, 0, 0, 100, 50, 0});
  write(parent.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  EXPECT_EQ(parent->cachedPreferredSize().width, 100);
  child->cachedPreferredSize();

  // The box changes without anything dropping a cache: the old size stays.
  parent->setBox({0, 0, 0, 200, 80, 0});
  EXPECT_EQ(parent->cachedPreferredSize().width, 100);

  // A child that drops its cache makes the parent recompute.
  child->setVisible(true);
  const ZGLPreferredSize size = parent->cachedPreferredSize();
  EXPECT_EQ(size.width, 200);
  EXPECT_EQ(size.height, 80);

  // So do the node's own setters.
  parent->setBox({0, 0, 0, 300, 90, 0});
  child->cachedPreferredSize();
  parent->setContentScale(2);
  EXPECT_EQ(parent->cachedPreferredSize().width, 300);
  parent->setBox({0, 0, 0, 400, 90, 0});
  parent->addChild(node("B").get());
  EXPECT_EQ(parent->cachedPreferredSize().width, 400);
}

TEST_F(SceneObjectTest, TheLayoutPassRunsParentsBeforeChildrenAndClearsTheFlags) {
  const ZSmartPtr<Node> root = node("R");
  node("A");
  node("B");
  node("C");
  write(root.get(), list("A B").get(), ZGLSceneObject::kKeyChildren);
  write(m_nodes.at("A").get(), list("C").get(), ZGLSceneObject::kKeyChildren);
  for (const char* name : {"C", "B", "R"}) m_nodes.at(name)->setNeedsLayout();
  m_log.clear();

  root->layoutIfNeeded();
  EXPECT_EQ(m_log, (Log{"layout R", "layout C", "layout B"}));
  for (const char* name : {"R", "A", "B", "C"}) EXPECT_FALSE(m_nodes.at(name)->needsLayout()) << name;

  m_log.clear();
  root->layoutIfNeeded();
  EXPECT_TRUE(m_log.empty());
}

TEST_F(SceneObjectTest, DestroyingANodeUnlinksItsChildren) {
  ZSmartPtr<Node> parent = node("P");
  const ZSmartPtr<Node> child = node("A");
  write(parent.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  m_nodes.erase("P");
  parent = nullptr;
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_EQ(child->currentParent(), nullptr);
}

// --- Events.

TEST_F(SceneObjectTest, APlainNodeIsTransparentToEveryHitTest) {
  const ZSmartPtr<Node> plain = node("A");
  write(plain.get(), ZGLBBoxValue::create({0, 0, 0, 100, 100, 0}).get(), ZGLSceneObject::kKeyBoundingBox);
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 50, 50);
  const ZSmartPtr<ZGLHoverEvent> hover = ZGLHoverEvent::create(0, 50, 50);
  hover->setIgnoresLocation(true);
  EXPECT_FALSE(plain->hitTestTouch(touch.get()));
  EXPECT_FALSE(plain->hitTestMouseEvent(ZGLMouseEvent::createMove(50, 50).get()));
  EXPECT_FALSE(plain->hitTestTabletEvent(ZGLTabletPointEvent::create(50, 50, true).get()));
  EXPECT_FALSE(plain->hitTestHiLevelEvent(hover.get()));
}

// Hands an event of the kind to the node's handler of that kind; answers
// whether it came back ignored.
bool offer(ZGLSceneObject* node, const std::string& kind) {
  ZSmartPtr<ZGLEvent> event;
  if (kind == "touch") {
    auto touches = ZGLMultiTouchEvent::createWithTouch(ZGLTouch::create(0, 1, 1).get(), 1);
    node->handleMultiTouchEvent(touches.get());
    event = touches;
  } else if (kind == "mouse") {
    auto mouse = ZGLMouseEvent::createButton(ZGLMouseEvent::kButtonPrimary, true, 1, 1);
    node->handleMouseEvent(mouse.get());
    event = mouse;
  } else if (kind == "tablet") {
    auto tablet = ZGLTabletPointEvent::create(1, 1, true);
    node->handleTabletEvent(tablet.get());
    event = tablet;
  } else {
    auto tap = ZGLTapEvent::create(1, 1, 1, 1);
    node->handleHiLevelEvent(tap.get());
    event = tap;
  }
  return event->isIgnored();
}

TEST_F(SceneObjectTest, EachHandlerPassesItsKindUpToTheParentThatTakesIt) {
  const ZSmartPtr<Node> root = node("R");
  const ZSmartPtr<Node> middle = node("P");
  const ZSmartPtr<Node> leaf = node("A");
  write(root.get(), list("P").get(), ZGLSceneObject::kKeyChildren);
  write(middle.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  struct Case {
    // What P and R take.
    std::string middleTakes;
    std::string rootTakes;
    std::string kind;
    Log log;
    bool ignored;
  };
  const Case cases[] = {
      {"", "touch", "touch", {"A passes touch", "P passes touch", "R takes touch"}, false},
      {"mouse", "", "mouse", {"A passes mouse", "P takes mouse"}, false},
      {"", "tablet", "tablet", {"A passes tablet", "P passes tablet", "R takes tablet"}, false},
      {"", "gesture", "gesture", {"A passes gesture", "P passes gesture", "R takes gesture"}, false},
      // Taking one kind does not take another.
      {"touch mouse tablet",
       "touch mouse tablet",
       "gesture",
       {"A passes gesture", "P passes gesture", "R passes gesture"},
       true},
      {"", "", "touch", {"A passes touch", "P passes touch", "R passes touch"}, true},
  };
  for (const Case& c : cases) {
    middle->setTakes(c.middleTakes);
    root->setTakes(c.rootTakes);
    m_log.clear();
    EXPECT_EQ(offer(leaf.get(), c.kind), c.ignored) << c.kind;
    EXPECT_EQ(m_log, c.log) << c.kind;
  }
}

TEST_F(SceneObjectTest, HandlersFollowAParentChangeStillInATransaction) {
  const ZSmartPtr<Node> oldParent = node("P");
  const ZSmartPtr<Node> newParent = node("Q");
  const ZSmartPtr<Node> child = node("A");
  write(oldParent.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  oldParent->setTakes("gesture");
  newParent->setTakes("gesture");
  // Moved, not yet committed.
  m_manager->setProperty(oldParent.get(), list("").get(), ZGLSceneObject::kKeyChildren);
  m_manager->setProperty(newParent.get(), list("A").get(), ZGLSceneObject::kKeyChildren);
  m_log.clear();
  EXPECT_FALSE(offer(child.get(), "gesture"));
  EXPECT_EQ(m_log, (Log{"A passes gesture", "Q takes gesture"}));
}

// A recognizer of a fixed priority that notes its end.
class RankedRecognizer final : public ZGLMultiTouchRecognizer {
 public:
  RankedRecognizer(std::string name, int32_t priority, Log* log)
      : m_name(std::move(name)), m_priority(priority), m_log(log) {}
  ~RankedRecognizer() override { m_log->push_back("gone " + m_name); }

  int32_t priority() override { return m_priority; }
  int32_t handleTouches(ZGLMultiTouchEvent*) override { return m_state; }
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  int32_t m_priority;
  Log* m_log;
};

std::string recognizerNames(const ZArray* list) {
  std::string text;
  for (uint64_t i = 0; list && i < list->count(); ++i) {
    const auto* recognizer = dynamic_cast<const RankedRecognizer*>(list->objectAtIndexNoRetain(i));
    text += (text.empty() ? "" : " ") + (recognizer ? recognizer->name() : std::string("?"));
  }
  return text;
}

TEST_F(SceneObjectTest, RecognizersAreListedByPriorityKeepingTheOrderOfEqualOnes) {
  struct Case {
    // name:priority, in the order added.
    std::vector<std::pair<std::string, int32_t>> added;
    std::string order;
  };
  const Case cases[] = {
      {{{"a", 0}, {"b", 0}, {"c", 1}}, "c a b"},
      {{{"c", 1}, {"a", 0}, {"b", 0}}, "c a b"},
      {{{"a", 0}, {"c", 1}, {"b", 0}}, "c a b"},
      {{{"a", 1}, {"b", 1}, {"c", 1}}, "a b c"},
      {{{"a", -1}, {"b", 2}, {"c", 0}, {"d", 2}, {"e", -1}}, "b d c a e"},
  };
  for (const Case& c : cases) {
    const ZSmartPtr<Node> holder = zNew<Node>("H", &m_log);
    EXPECT_EQ(holder->gestureRecognizers(), nullptr);
    for (const auto& [name, priority] : c.added) {
      const ZSmartPtr<RankedRecognizer> recognizer = zNew<RankedRecognizer>(name, priority, &m_log);
      holder->addGestureRecognizer(recognizer.get());
      EXPECT_EQ(recognizer->target(), holder.get());
    }
    EXPECT_EQ(recognizerNames(holder->gestureRecognizers()), c.order);
  }
}

TEST_F(SceneObjectTest, RemovingARecognizerUnlistsItAndClearsItsTarget) {
  const ZSmartPtr<Node> holder = node("H");
  const ZSmartPtr<Node> other = node("O");
  const auto a = zNew<RankedRecognizer>("a", 0, &m_log);
  const auto b = zNew<RankedRecognizer>("b", 0, &m_log);
  // Before any is added there is no list to remove from.
  holder->removeGestureRecognizer(a.get());
  EXPECT_EQ(holder->gestureRecognizers(), nullptr);
  holder->addGestureRecognizer(a.get());
  holder->addGestureRecognizer(b.get());
  const int32_t held = a->retainCount();
  holder->removeGestureRecognizer(a.get());
  EXPECT_EQ(a->target(), nullptr);
  EXPECT_EQ(a->retainCount(), held - 1);
  EXPECT_EQ(recognizerNames(holder->gestureRecognizers()), "b");
  // A recognizer another node holds keeps that node as its target.
  other->addGestureRecognizer(a.get());
  holder->removeGestureRecognizer(a.get());
  EXPECT_EQ(a->target(), other.get());
}

// Notes its own end.
class MortalNode final : public Node {
 public:
  using Node::Node;
  ~MortalNode() override { m_mortalLog->push_back("gone " + name()); }
  void setMortalLog(Log* log) { m_mortalLog = log; }

 private:
  Log* m_mortalLog = nullptr;
};

TEST_F(SceneObjectTest, DestroyingANodeUnlinksChildrenThenDropsRecognizersThenChildren) {
  ZSmartPtr<Node> parent = zNew<Node>("P", &m_log);
  {
    const ZSmartPtr<MortalNode> child = zNew<MortalNode>("A", &m_log);
    child->setMortalLog(&m_log);
    parent->insertChild(child.get());
    parent->addGestureRecognizer(zNew<RankedRecognizer>("r", 0, &m_log).get());
  }
  // One that outlives the node must not point at it afterwards.
  const auto kept = zNew<RankedRecognizer>("kept", 0, &m_log);
  parent->addGestureRecognizer(kept.get());
  m_log.clear();
  parent = nullptr;
  EXPECT_EQ(m_log, (Log{"A->null", "gone r", "gone A"}));
  EXPECT_EQ(kept->target(), nullptr);
}

TEST(PrepareInfoTest, ACopyDuplicatesEveryFieldAndSharesTheAttachment) {
  const ZSmartPtr<ZGLPrepareInfo> info =
      ZGLPrepareInfo::create(makeTranslationMatrix4(1, 2, 3), makeScaleMatrix4(2, 2, 2), makeRotationZMatrix4(1),
                             {1, 2, 3, 4}, {5, 6, 7, 8}, true, true, {9, 10}, 0.25f, 1.5f);
  const ZSmartPtr<ZString> attachment = ZString::createWithCFormat("attached");
  info->setAttachment(attachment.get());

  const ZSmartPtr<ZGLPrepareInfo> copy = info->copyInfo();
  info->setOrigin({0, 0});
  info->setRedrawRequested(false);

  EXPECT_FALSE(ZGLMatrix::differs(copy->parentTransform(), makeTranslationMatrix4(1, 2, 3)));
  EXPECT_FALSE(ZGLMatrix::differs(copy->viewMatrix(), makeScaleMatrix4(2, 2, 2)));
  EXPECT_FALSE(ZGLMatrix::differs(copy->projection(), makeRotationZMatrix4(1)));
  EXPECT_EQ(copy->viewport().x, 1);
  EXPECT_EQ(copy->viewport().height, 4);
  EXPECT_EQ(copy->treeRect().y, 6);
  EXPECT_TRUE(copy->redrawRequested());
  EXPECT_TRUE(copy->secondPass());
  EXPECT_EQ(copy->origin().x, 9);
  EXPECT_EQ(copy->origin().y, 10);
  EXPECT_EQ(copy->elapsed(), 0.25f);
  EXPECT_EQ(copy->renderScale(), 1.5f);
  EXPECT_EQ(copy->attachment(), attachment.get());
  EXPECT_EQ(attachment->retainCount(), 3);
}

// A worker grows and walks a tree while the main thread commits and applies
// the writes: every child arrives, and the walks never see a list change
// under them.
TEST_F(SceneObjectTest, AWorkerBuildingTheTreeRacesTheCommitsSafely) {
  constexpr int kChildren = 300;
  const ZSmartPtr<Node> root = node("R");
  std::vector<ZSmartPtr<Node>> children;
  for (int i = 0; i < kChildren; ++i) children.push_back(node("C" + std::to_string(i)));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (const ZSmartPtr<Node>& child : children) {
      root->addChild(child.get());
      root->setContentScaleRecursive(2);
      (void)root->currentChildren();
      (void)child->currentParent();
    }
    done = true;
  });
  while (!done) {
    m_manager->commitTransactions();
    m_manager->advanceTransactions();
  }
  worker.join();
  commitAndStep();

  EXPECT_EQ(root->children()->count(), static_cast<uint64_t>(kChildren));
  for (const ZSmartPtr<Node>& child : children) {
    EXPECT_EQ(child->parent(), root.get());
    EXPECT_EQ(child->contentScale(), 2.0f);
  }
}

}  // namespace
}  // namespace transaction_test
