#pragma once
// A control with a look for each state: eight images (normal, pressed,
// disabled and hovered, for the unselected and the selected state), each
// uploaded into a texture of its own, of which the transform update picks
// the one to draw. The pressed look follows the finger in and out of the
// button; a toggling button flips its selected state on every click; the
// mouse is captured while its primary button is held. A click calls the
// clicked listeners, then the action listeners; a double tap calls the
// double-tap listeners.
//
// A disabled button still takes the events that reach it, and does nothing
// with them.

#include <cstdint>

#include "graphics/ZGLControl.h"

class ZBitmap;
class ZGLTexture;

class ZGLButton : public ZGLControl {
 public:
  static constexpr char kClassName[] = "ZGLButton";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLButton, ZGLControl>(this, name); }

  enum Key : int32_t {
    // The images, each a ZBitmap; anything else removes the image.
    kKeyNormalSelectedImage = 23,
    kKeyPressedSelectedImage = 24,
    kKeyDisabledSelectedImage = 25,
    kKeyHoverSelectedImage = 26,
    kKeyNormalImage = 27,
    kKeyPressedImage = 28,
    kKeyDisabledImage = 29,
    kKeyHoverImage = 30,
    kKeyPressed = 31,
    kKeySelected = 32,
    kKeyToggles = 33,
    kKeyHovered = 34,
  };

  // A new button attached to the manager.
  static ZSmartPtr<ZGLButton> create(ZGLRenderManager* manager);

  // Key 23 for the selected state; else key 27 and the sprite's bitmap (key
  // 13), so that the sprite takes the image's size. Through transactions.
  static void setNormalImage(ZGLButton* button, ZBitmap* bitmap, bool selected);
  // Key 24, else 28.
  static void setPressedImage(ZGLButton* button, ZBitmap* bitmap, bool selected);
  // Key 26, else 30.
  static void setHoverImage(ZGLButton* button, ZBitmap* bitmap, bool selected);

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Picks the texture of the committed state before the sprite's own update;
  // a second (picking) pass keeps the texture.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // The sprite's filter, then the same on every image texture.
  void applyTextureFilter(int32_t filter) override;
  // The press follows the first touch: the pressed look goes off and on as
  // the finger leaves and re-enters the button, and lifting inside clicks
  // (flipping the selected state first when the button toggles).
  void handleMultiTouchEvent(ZGLMultiTouchEvent* event) override;
  // The primary button presses, hiding the hint and capturing the mouse
  // until it is released; the release clicks inside the button.
  void handleMouseEvent(ZGLMouseEvent* event) override;
  // A pen contact, as the primary mouse button.
  void handleTabletEvent(ZGLTabletEvent* event) override;
  // The hint, then the hovered look; the pointer leaving the view cancels a
  // press, and a double tap calls the double-tap listeners.
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override;
  // A disabled button is not hovered either.
  void setControlEnabled(bool enabled) override;

  // The clicked listeners, then the action listeners.
  virtual void performClick();
  // Store the image of that state for the selected or the unselected set and
  // upload it into the state's texture, made on first use with the sprite's
  // filter. The unselected normal image also becomes the drawn texture at
  // once.
  virtual void applyNormalImage(ZBitmap* bitmap, bool selected);
  virtual void applyPressedImage(ZBitmap* bitmap, bool selected);
  virtual void applyDisabledImage(ZBitmap* bitmap, bool selected);
  virtual void applyHoverImage(ZBitmap* bitmap, bool selected);

  // Keys 31 to 33 through the transaction reader.
  bool isPressed();
  bool isSelected();
  bool togglesSelection();
  // Keys 31 and 32 through a transaction.
  void setPressed(bool pressed);
  void setSelected(bool selected);

  Listeners& actionListeners() { return m_actionListeners; }
  Listeners& doubleTapListeners() { return m_doubleTapListeners; }

  // Committed, main thread.
  bool pressed() const { return m_pressed; }
  bool selected() const { return m_selected; }
  bool toggles() const { return m_toggles; }
  bool hovered() const { return m_hovered; }

 protected:
  ZGLButton() = default;
  // The image textures go to the manager's release queue first.
  ~ZGLButton() override;

 private:
  // The states of the images, in the order of their keys.
  enum Look : int32_t {
    kLookNormal = 0,
    kLookPressed = 1,
    kLookDisabled = 2,
    kLookHovered = 3,
  };
  static constexpr int32_t kLookCount = 4;
  static constexpr int32_t kSlotCount = 2 * kLookCount;

  // Slots 0 to 3 hold the selected set, 4 to 7 the unselected one, as keys
  // 23 to 30 do.
  static int32_t slotOf(Look look, bool selected) { return look + (selected ? 0 : kLookCount); }
  void applyImage(Look look, ZBitmap* bitmap, bool selected);
  // A press ends: a click inside, a cancel outside.
  void completePress(bool inside);
  // The mouse or pen goes down / up.
  void beginPointerPress();
  void endPointerPress(bool inside);
  // Gives the mouse capture up when this button holds it.
  void releaseMouseCapture();
  static void writeImage(ZGLButton* button, Look look, ZBitmap* bitmap, bool selected);
  // The state's texture while it holds an image, else null.
  ZGLTexture* imageTexture(Look look, bool selected) const;
  // The texture the committed state shows; null when its image is missing.
  ZGLTexture* chosenTexture() const;

  ZSmartPtr<ZBitmap> m_images[kSlotCount];
  ZSmartPtr<ZGLTexture> m_textures[kSlotCount];
  bool m_pressed = false;
  bool m_selected = false;
  bool m_toggles = false;
  bool m_hovered = false;
  Listeners m_actionListeners;
  Listeners m_doubleTapListeners;
};
