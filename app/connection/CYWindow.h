#pragma once
// One remote window or display surface as a protocol session hands it to the
// screens: identifier, title, rectangle, show state and the renderer layer
// that shows its pixels. The rectangle follows the remote side, except that a
// window restored from maximised goes back to the rectangle it had before,
// and a restore that arrives while the user moves or resizes the window
// waits for the move to end.
//
// Every operation takes the window's recursive mutex. Lock order: the
// window's mutex, then its layer's.

#include <cstdint>
#include <mutex>

#include "app/screen/CYPLayer.h"
#include "app/screen/MCYPRenderer.h"
#include "app/screen/RFBFramebuffer.h"
#include "foundation/ZArray.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYWindow : public ZObject {
 public:
  static constexpr char kClassName[] = "CYWindow";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYWindow, ZObject>(this, name); }

  // Show states; others are stored as given.
  static constexpr int32_t kHidden = 0;
  static constexpr int32_t kMaximised = 3;
  static constexpr int32_t kNormal = 5;

  // The layer, made by the renderer (which the window does not keep): a
  // video layer with alpha over the frame buffer when withAlpha, else a
  // frame-buffer layer over it when frameBufferLayer, else a shared
  // frame-buffer layer over sharedSource; none without a renderer.
  static ZSmartPtr<CYWindow> create(uint32_t identifier, MCYPRenderer* layerMaker, RFBFramebuffer* frameBuffer,
                                    CYPLayer* sharedSource, bool frameBufferLayer, bool withAlpha, float scale);

  ZMutexInline& mutex() { return m_mutex; }
  uint32_t identifier() { return locked(m_identifier); }
  ZSmartPtr<ZObject> layer() { return locked(m_layer); }
  // The renderer that holds the layer, set by whoever attaches the layer.
  void setRenderer(MCYPRenderer* renderer) { store(m_renderer, ZSmartPtr<MCYPRenderer>(renderer)); }

  ZSmartPtr<ZString> title() { return locked(m_title); }
  // Null stands for no title: the empty string.
  void setTitle(ZString* title);
  ZIntRect rect() { return locked(m_rect); }
  // While a restore waits in the normal state, a move changes where the
  // saved rectangle goes back to, not its size.
  void setRect(const ZIntRect& rect);
  ZIntRect savedRect() { return locked(m_savedRect); }
  int32_t showState() { return locked(m_showState); }
  // Whether the saved rectangle was put back (normal after maximised, not
  // moving, with a saved rectangle of positive size).
  bool setShowState(int32_t state);
  // Whether the saved rectangle was put back (a waiting restore as the move
  // ends). Starting a move, or moving without a restore waiting, saves the
  // rectangle of a normal window.
  bool setMoving(bool moving);
  bool isMoving() { return locked(m_moving); }
  bool isRestorePending() { return locked(m_restorePending); }
  bool wasHidden() { return locked(m_wasHidden); }

  int32_t windowKind() { return locked(m_windowKind); }
  void setWindowKind(int32_t kind) { store(m_windowKind, kind); }
  ZSmartPtr<ZObject> icon() { return locked(m_icon); }
  void setIcon(ZObject* icon) { store(m_icon, ZSmartPtr<ZObject>(icon)); }
  ZIntSize contentSize() { return locked(m_contentSize); }
  void setContentSize(int64_t width, int64_t height) { store(m_contentSize, ZIntSize{width, height}); }
  void clientArea(int32_t area[4]);
  void setClientArea(int32_t a, int32_t b, int32_t c, int32_t d);
  bool isFrameBufferLayer() { return locked(m_frameBufferLayer); }
  int32_t displayMode() { return locked(m_displayMode); }
  float scale() { return locked(m_scale); }
  bool contentFlag() { return locked(m_contentFlag); }
  // A change reaches the renderer's layer alpha effect, when there is one.
  void setContentFlag(bool flag);

  // The frame buffer behind a frame-buffer layer, or a video layer's alpha
  // source; null for other layers.
  ZSmartPtr<RFBFramebuffer> alphaSource();
  // Without a renderer the samples are kept (replacing those kept before).
  // Otherwise a layer that shows no video is replaced, once, by a video
  // layer with alpha over alphaSource at the same place, and each element
  // that is a ZMediaSample goes to it until one is refused.
  void pushVideoFrames(ZArray* samples);
  ZSmartPtr<ZArray> pendingSamples() { return locked(m_pendingSamples); }

 private:
  CYWindow() = default;
  ~CYWindow() override;

  template <typename T>
  T locked(const T& member) {
    std::lock_guard lock(m_mutex);
    return member;
  }
  template <typename T>
  void store(T& member, const T& value) {
    std::lock_guard lock(m_mutex);
    member = value;
  }

  ZMutexInline m_mutex;
  uint32_t m_identifier = 0;
  ZSmartPtr<MCYPRenderer> m_renderer;
  ZSmartPtr<ZObject> m_layer;
  ZSmartPtr<ZString> m_title;
  ZIntRect m_rect;
  ZIntRect m_savedRect;
  int32_t m_showState = 0;
  int32_t m_windowKind = 0;
  ZSmartPtr<ZObject> m_icon;
  bool m_frameBufferLayer = false;
  int32_t m_displayMode = 2;
  bool m_contentFlag = false;
  ZSmartPtr<ZArray> m_pendingSamples;
  ZIntSize m_contentSize;
  int32_t m_clientArea[4] = {};
  float m_scale = 1.0f;
  bool m_moving = false;
  bool m_restorePending = false;
  bool m_wasHidden = true;
};
