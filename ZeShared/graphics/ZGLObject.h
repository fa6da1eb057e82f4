#pragma once
// The base of every engine object. Its visible state is a set of properties
// addressed by small integer keys (0 to 199, key 0 reserved for deferred
// releases; each class numbers its keys after its base class's last one).
// Other code never writes them directly: it asks the object's render manager,
// whose transactions call setPropertyValue on the main thread.
//
// The object keeps the running animations of its keys (at most one per key,
// not owned: the render manager's lists own them) and a list of listeners
// told (object, key) when an animation of that key ends.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"

class ZGLRenderManager;
class ZGLStateTransactionEntry;

class ZGLObject : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLObject, ZObject>(this, name); }

  // (object, key), called on the main thread with the manager's mutex held.
  using PropertyListeners = ZCallback<ZGLObject*, int32_t>;

  // Stores a committed value; subclasses switch on their keys and pass the
  // others to their base. The base stores nothing and answers true.
  virtual bool setPropertyValue(ZObject* value, int32_t key);
  // The committed value, or null; the base has none.
  virtual ZSmartPtr<ZObject> getPropertyValue(int32_t key);
  virtual void setRenderManager(ZGLRenderManager* manager);
  // Joins the manager; subclasses add what they set up on attachment.
  virtual void attach(ZGLRenderManager* manager);

  // Borrowed; null until attached.
  ZGLRenderManager* renderManager() const { return m_renderManager.get(); }
  PropertyListeners& propertyListeners() { return m_propertyListeners; }

  // The running animation of the key, borrowed; valid while the manager's
  // mutex is held.
  ZGLStateTransactionEntry* findAnimationForKey(int32_t key) const;
  bool hasAnimationForKey(int32_t key) const;
  bool hasRunningAnimations() const;
  // Takes the place of the listed animation of the same key, else appended.
  void addAnimation(ZGLStateTransactionEntry* entry);
  // Unlists the key's animation and, unless the manager has shut down, tells
  // every listener.
  void animationEnded(int32_t key);
  // The key's running animations jump to their end value, or stay where they
  // stand, at the next frame step.
  void finishAnimation(int32_t key);
  void stopAnimation(int32_t key);
  // Every key's running animations jump to their end value now.
  void finishAllAnimations();

 protected:
  ZGLObject();
  ~ZGLObject() override;

 private:
  friend class ZGLStateTransactionEntry;

  // An entry that goes away is unlisted, so the list never points at a freed
  // entry whichever way the manager dropped it.
  void forgetAnimation(const ZGLStateTransactionEntry* entry);

  ZSmartPtr<ZGLRenderManager> m_renderManager;
  ZTRawArray<ZGLStateTransactionEntry*> m_animations;
  PropertyListeners m_propertyListeners;
};
