#pragma once
// A sprite that plays a list of bitmaps as frames at a frame rate, each
// uploaded once when the frames are set. It hides itself after the last
// frame; showing it again needs setVisible and a new setPlaying.

#include "graphics/ZGLSprite.h"

class ZGLAnimatedSprite : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "ZGLAnimatedSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLAnimatedSprite, ZGLSprite>(this, name); }

  enum Key : int32_t {
    kKeyFrames = 21,
    kKeyFramesPerSecond = 22,
    kKeyAnchor = 23,
    kKeyPlaying = 24,
  };

  static ZSmartPtr<ZGLAnimatedSprite> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void render(ZGLRenderInfo* info) override;
  void applyTextureFilter(int32_t filter) override;

  // Through transactions, from any thread.
  void setFrames(ZArray* frames);
  void setPlaying(bool playing);
  void setAnchor(const ZPoint& anchor);

  // Committed, main thread.
  int32_t currentFrameIndex() const { return m_currentFrame; }
  bool playing() const { return m_playing; }
  uint64_t frameTextureCount() const;
  // Borrowed; null past the end.
  ZGLTexture* frameTexture(uint64_t index) const;

 protected:
  ZGLAnimatedSprite() = default;
  ~ZGLAnimatedSprite() override;

 private:
  void applyFrames(ZArray* frames);
  void applyPlaying(bool playing);
  // Hands every frame texture to the release queue and empties the list.
  void releaseFrameTextures();

  ZSmartPtr<ZArray> m_frames;
  ZSmartPtr<ZMutableArray> m_frameTextures;
  int32_t m_framesPerSecond = 30;
  int32_t m_currentFrame = 0;
  bool m_playing = false;
  double m_startTime = 0;
  ZPoint m_anchor;
};
