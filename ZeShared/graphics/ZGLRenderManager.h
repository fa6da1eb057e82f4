#pragma once
// The engine instance of one viewer: the property transaction store, the
// renderers holder with the ordered render trees and the main tree drawn over
// them, the frame step, the routing of input events to the scene, the display
// metrics and the measuring of text.
//
// The transaction store: any thread writes an object's properties here; one
// posted commit per turn of the main loop hands the writes to the main thread,
// where the frame step applies them in write order or animates them. Reads see
// the newest write at once, committed or not, and an animation's end value
// while it runs. Releases of back-end resources queue behind every earlier
// write.
//
// One recursive mutex guards the store, every setPropertyValue the store
// makes and every listener call of an ending animation. Keys are checked: a
// key outside 0 to 199 is dropped with a debug log and never indexes the
// tables.
//
// The frame step and the event dispatch run on the main thread and change
// their own fields (times, flags, capture, hover target, gesture receivers)
// without the mutex.

#include <bitset>
#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"
#include "graphics/ZGLEasingCurve.h"
#include "graphics/ZGLHiLevelEvent.h"
// Complete for the hover listeners, which hold their arguments.
#include "graphics/ZGLSceneObject.h"

class ZBitmap;
class ZFont;
class ZGLContext;
class ZGLEvent;
class ZGLMouseEvent;
class ZGLMultiTouchEvent;
class ZGLNotifierRenderer;
class ZGLObject;
class ZGLRenderersHolder;
class ZGLShaderRepo;
class ZGLStateManager;
class ZGLStateTransactionEntry;
class ZGLTabletEvent;
class ZGLVertexRepo;
class ZString;

class ZGLRenderManager final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLRenderManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLRenderManager, ZObject>(this, name); }

  // One slot per key: keys run from 0 to 199.
  static constexpr int32_t kKeyCount = 200;

  // Called with no arguments when the renderers holder's key 1 is applied.
  using RendererListListeners = ZCallback<>;
  // Called with a queued high-level event that no render tree took.
  using UnhandledHiLevelEventListeners = ZCallback<ZGLHiLevelEvent*>;
  // Called with no arguments by setMouseCapture(null).
  using MouseCaptureReleasedListeners = ZCallback<>;
  // Called with (old hover target, new hover target), either may be null.
  using HoverChangedListeners = ZCallback<ZGLSceneObject*, ZGLSceneObject*>;

  // A running manager with an empty store, its renderers holder and its
  // shader and vertex repositories, attached to the context when one is
  // given. Main thread.
  static ZSmartPtr<ZGLRenderManager> create(ZGLContext* context = nullptr);

  // A state manager for the context, the effects of every shader creator of
  // its back-end type, and a new main tree; nothing for null. Main thread.
  void attachContext(ZGLContext* context);

  ZMutexInline& mutex() { return m_mutex; }
  bool isStopped();
  bool needsRedraw();
  bool animationsActive();
  // Set once creation has finished; read under the mutex.
  bool isInitialized();

  // One frame: the clock, the transactions' step and, when something asked
  // for a redraw, the prepare pass and the drawing of every drawable tree in
  // list order with the main tree last. Answers whether the frame ran past
  // the redraw test. Needs an attached context; nothing after shutdown.
  // Main thread.
  bool renderFrame();
  // The prepare pass of every drawable tree and then the main tree, for the
  // frame's elapsed time; a tree that asks for another frame gets it.
  void prepareFrame();
  // Any thread.
  void setNeedsRedraw();
  // Seconds between the last two frame steps; 0 after an idle step.
  float elapsed() const { return m_elapsed; }
  // The last frames-per-second figure handed to the main tree.
  float lastFrameRate() const { return m_lastRate; }

  // Writes, from any thread; dropped once the manager has shut down. A null
  // value is carried as ZNull.
  void setProperty(ZGLObject* object, ZObject* value, int32_t key);
  void setPropertyAnimated(ZGLObject* object, ZObject* fromValue, ZObject* toValue, int32_t key, bool fromCurrent,
                           bool replaceRunning, float duration, float delay);
  void setPropertyAnimatedWithCurve(ZGLObject* object, ZObject* fromValue, ZObject* toValue, int32_t key,
                                    bool fromCurrent, bool replaceRunning, const ZGLEasingCurve& curve, float duration,
                                    float delay);
  // Starts at the next frame step without waiting for a commit, taking over
  // the key's running animation.
  void animateProperty(ZGLObject* object, ZObject* fromValue, ZObject* toValue, int32_t key, bool fromCurrent,
                       const ZGLEasingCurve& curve, float duration, float delay);
  // The object's setPropertyValue at once, on the caller's thread.
  void setPropertyDirect(ZGLObject* object, ZObject* value, int32_t key);
  // The manager keeps the object until the frame step has passed every write
  // made before; after shutdown the caller's reference is the last.
  void releaseObjectResource(ZObject* platformObject);

  // The newest value written (an animation's end value), else the object's
  // committed value; null when absent or not a T.
  template <class T>
  ZSmartPtr<T> getProperty(ZGLObject* object, int32_t key) {
    return zCast<T>(getPropertyObject(object, key).get());
  }
  // The same from the store only.
  template <class T>
  ZSmartPtr<T> getPendingProperty(ZGLObject* object, int32_t key) {
    return zCast<T>(getPendingPropertyObject(object, key).get());
  }
  ZSmartPtr<ZObject> getPropertyObject(ZGLObject* object, int32_t key);
  ZSmartPtr<ZObject> getPendingPropertyObject(ZGLObject* object, int32_t key);

  // Gives the object's active entries of the key a command
  // (ZGLStateTransactionEntry::State) for their next step.
  void setAnimationState(ZGLObject* object, int32_t key, int32_t state);
  // Carries the command out now, on the caller's thread.
  void applyAnimationState(ZGLObject* object, int32_t key, int32_t state);

  // Marks the node for the layout pass that the next commit runs.
  void setNeedsLayout(ZGLSceneObject* node);
  // Posts one commit to the main loop unless one is already posted; the
  // caller holds the mutex.
  void scheduleCommit();
  // The posted call: the layout pass if one was asked for, then the commit.
  void runScheduledCommit();
  // Hands the writes made so far to the frame step; main thread.
  void commitTransactions();
  // One frame's step of every committed entry, in commit order; main thread.
  void advanceTransactions();

  // The node's parent as queued writes leave it, else its committed parent
  // while that still lists it; null when none.
  ZSmartPtr<ZGLSceneObject> findParent(ZGLSceneObject* node);
  // Appends the child to the parent's newest queued children, or to its
  // committed ones, and writes the result as key 1.
  void addChild(ZGLSceneObject* parent, ZGLSceneObject* child);
  // Appends the tree to the renderers holder's list the same way (key 3).
  void addRenderTree(ZGLSceneObject* tree);

  // Borrowed; null after shutdown.
  ZGLRenderersHolder* renderersHolder() const { return m_renderersHolder.get(); }
  // Borrowed; null before a context is attached and after shutdown.
  ZGLStateManager* stateManager() const { return m_stateManager.get(); }
  ZGLNotifierRenderer* mainTree() const { return m_mainTree.get(); }
  // Borrowed; null after shutdown.
  ZGLShaderRepo* shaderRepo() const { return m_shaderRepo.get(); }
  RendererListListeners& rendererListChangedListeners() { return m_rendererListChangedListeners; }
  UnhandledHiLevelEventListeners& unhandledHiLevelEventListeners() { return m_unhandledHiLevelEventListeners; }
  MouseCaptureReleasedListeners& mouseCaptureReleasedListeners() { return m_mouseCaptureReleasedListeners; }
  HoverChangedListeners& hoverChangedListeners() { return m_hoverChangedListeners; }

  // Routes an input event to the scene: touches to their owners or down the
  // trees from the top, mouse and pen events to the capture or down the
  // trees with hovering kept up to date, gestures to their receiver or down
  // the trees. The trees, children and visibility are read as queued writes
  // leave them. Keyboard and unknown events are dropped. The event stays
  // the caller's. Main thread.
  void dispatchEvent(ZGLEvent* event);
  // The node that receives the rest of a gesture of that event class, or
  // null.
  ZSmartPtr<ZGLSceneObject> hiLevelReceiver(ZClassName eventClass);

  // The node that receives every mouse and tablet event directly, or null.
  // The old capture hears captureWillChange first; null tells the
  // capture-released listeners, also when there was no capture. Main thread.
  void setMouseCapture(ZGLSceneObject* node);
  ZGLSceneObject* mouseCapture() const { return m_mouseCapture.get(); }
  // The node under the pointer; the hover-changed listeners hear (old, new)
  // before it changes. Main thread.
  void setHoverTarget(ZGLSceneObject* node);
  ZGLSceneObject* hoverTarget() const { return m_hoverTarget.get(); }

  // The main tree's scales (keys 6 to 8) when it exists, else the graphics
  // context's. Main thread.
  float contentScale();
  float imageScale();
  float textScale();
  // Stored in the context, then passed down every render tree and the main
  // tree. Main thread.
  void setContentScale(float scale);
  void setImageScale(float scale);
  void setTextScale(float scale);
  // Text, for the labels; any thread. The font at a × b times its size: the
  // font itself for a factor of exactly 1, null for a null font or when the
  // new one cannot be made.
  static ZSmartPtr<ZFont> scaledFont(ZFont* font, float a, float b);
  // Whether the first font is the second scaled by a × b: both null, or the
  // same name and traits with sizes less than 0.1 apart.
  static bool fontsMatch(const ZFont* first, const ZFont* second, float a, float b);
  // The size the text needs on one line, within 1000000 × 1000000.
  ZSize measureText(ZString* text, ZFont* font, ZBitmap* bitmap = nullptr);
  // The size the text needs with the line-break mode within the limits,
  // measured by the bitmap's text layout; without a bitmap by a 1 × 1
  // platform bitmap of the manager's (used under the mutex). (0, 0) when the
  // bitmap has no text layout.
  ZSize measureTextInBox(ZString* text, ZFont* font, int32_t lineBreakMode, ZBitmap* bitmap, double maxWidth,
                         double maxHeight);

  // The shared models by id; null after shutdown. Retained, since any thread
  // may look a model up while the main thread shuts the manager down.
  ZSmartPtr<ZGLVertexRepo> vertexRepo();

  // Stops the manager: the store is emptied, the routing state, the
  // repositories, the trees and the state manager's device objects go; later
  // writes, releases and state changes are dropped, reads go to the objects,
  // a posted commit does nothing. The listener lists stay until the manager
  // goes. Main thread.
  void shutdown();

 private:
  // A table slot: the entries of one key, in write order, not owned.
  class KeyEntries : public ZTRawArray<ZGLStateTransactionEntry*> {
   public:
    KeyEntries() : ZTRawArray(kGrowable) {}
  };

  // Entries in order, each retained once by the list.
  class OwnedEntries : public ZTRawArray<ZGLStateTransactionEntry*> {
   public:
    OwnedEntries() : ZTRawArray(kGrowable) {}
    ~OwnedEntries();
  };

  ZGLRenderManager();
  ~ZGLRenderManager() override;

  static bool keyInRange(int32_t key, const char* operation);
  // Writes the newest list of the key (queued, else the committed one) with
  // the item appended, as a new list: the queued and the committed lists
  // never change under their readers, and earlier queued changes are kept.
  // The mutex is held.
  void appendToNewestList(ZGLObject* object, int32_t key, ZArray* committed, ZObject* item);
  // Appends the entry to the pending list and the main table; the mutex is
  // held and the manager running.
  void queue(ZGLStateTransactionEntry* entry);
  // The newest running entry of the object in the slot, newest first.
  static ZSmartPtr<ZObject> newestValue(const KeyEntries& entries, ZGLObject* object);
  // Drops the entries the last frame step finished from the lists and tables.
  void removeDropped(const std::bitset<kKeyCount>& keysTouched);
  // Counts one frame into the rate window, handing the rate to the main tree
  // once a second.
  void countFrame(double now);

  void dispatchTouches(ZGLMultiTouchEvent* event);
  void dispatchMouse(ZGLMouseEvent* event);
  void dispatchTablet(ZGLTabletEvent* event);
  // The rules mouse and pen events share: the capture gets every event and
  // the hover follows it; otherwise the trees are offered the event and the
  // node that takes a move becomes the hover target, and hovering ends when
  // no node takes the event.
  template <class Event>
  void dispatchPointer(Event* event, const ZPoint& location, bool moves, bool (ZGLSceneObject::*hitTest)(Event*),
                       void (ZGLSceneObject::*handle)(Event*));
  void dispatchHiLevel(ZGLHiLevelEvent* event);
  // The pointer rests on the node: entered or moved for it and, when it was
  // not the hover target, exited for the old one, which it replaces.
  void hoverOver(ZGLSceneObject* node, const ZPoint& location);
  // Exited for the hover target, which is cleared; nothing without one.
  void endHover(const ZPoint& location);

  ZMutexInline m_mutex;
  KeyEntries m_mainPropTransactionHashTable[kKeyCount];
  KeyEntries m_workingPropTransactionHashTable[kKeyCount];
  OwnedEntries m_pendingTransactions;
  OwnedEntries m_runningTransactions;
  // Where the frame step parks finished entries until the lists are
  // consistent again; kept between frames so a frame step does not allocate.
  ZTRawArray<ZGLStateTransactionEntry*> m_droppedTransactions;
  bool m_stopped = false;
  bool m_animationsActive = false;
  bool m_needsRedraw = true;
  bool m_commitScheduled = false;
  bool m_layoutPending = false;
  bool m_initialized = false;
  // The frame clock, main thread only. An idle step (nothing to redraw)
  // restarts the clock at the next step, so animations do not jump after a
  // pause in drawing.
  bool m_idle = false;
  double m_lastFrameTime = 0;
  double m_rateWindowStart = 0;
  int32_t m_frameCount = 0;
  float m_lastRate = 0;
  float m_elapsed = 0;
  ZSmartPtr<ZGLRenderersHolder> m_renderersHolder;
  ZSmartPtr<ZGLShaderRepo> m_shaderRepo;
  ZSmartPtr<ZGLVertexRepo> m_vertexRepo;
  ZSmartPtr<ZGLStateManager> m_stateManager;
  // Measures text when the caller has no bitmap; made on first use.
  ZSmartPtr<ZBitmap> m_scratchBitmap;
  // Drawn over every other tree; made when a graphics context is attached.
  ZSmartPtr<ZGLNotifierRenderer> m_mainTree;
  // Routing state of the dispatch, main thread only.
  ZSmartPtr<ZGLSceneObject> m_mouseCapture;
  ZSmartPtr<ZGLSceneObject> m_hoverTarget;
  // Event class name (ZString) to the node that took the gesture's first
  // event; the dictionary retains the node.
  ZSmartPtr<ZMutableDictionary> m_hiLevelReceivers;
  RendererListListeners m_rendererListChangedListeners;
  UnhandledHiLevelEventListeners m_unhandledHiLevelEventListeners;
  MouseCaptureReleasedListeners m_mouseCaptureReleasedListeners;
  HoverChangedListeners m_hoverChangedListeners;
};
