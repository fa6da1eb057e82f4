#pragma once
// How sockets, wait handles, file handles and input streams are registered
// with a run loop: by a descriptor to watch, or by asking for ready events.

#include <cstdint>

#include "foundation/ZObject.h"

// Event bits, one value shared by polls, sources and listeners.
inline constexpr int32_t kZRunLoopEventReadable = 1;
inline constexpr int32_t kZRunLoopEventWritable = 2;
inline constexpr int32_t kZRunLoopEventError = 4;
inline constexpr int32_t kZRunLoopEventEndOfStream = 8;
inline constexpr int32_t kZRunLoopEventTimer = 16;

// Source modes: a registration watches one of them.
inline constexpr int32_t kZRunLoopModeRead = 1;
inline constexpr int32_t kZRunLoopModeWrite = 2;

class MRunLoopSource : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MRunLoopSource";
  using InterfaceParent = MObject;
};

// A source watched by its descriptor.
class MRunLoopSourceNative : public MRunLoopSource {
 public:
  static constexpr char kClassName[] = "MRunLoopSourceNative";
  using InterfaceParent = MRunLoopSource;

  virtual int32_t nativeDescriptor() = 0;
};

// A source asked on each turn for the events ready now (0 when none).
class MRunLoopSourcePoll : public MRunLoopSource {
 public:
  static constexpr char kClassName[] = "MRunLoopSourcePoll";
  using InterfaceParent = MRunLoopSource;

  virtual int32_t pollEvents(int32_t mode) = 0;
};
