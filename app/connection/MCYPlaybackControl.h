#pragma once
// The playback side of a VELA session: a session that plays back a recorded
// session instead of a live computer answers true while it does.

#include "foundation/ZObject.h"

class MCYPlaybackControl : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPlaybackControl";
  using InterfaceParent = MObject;

  virtual bool isPlayingRecording() = 0;
};
