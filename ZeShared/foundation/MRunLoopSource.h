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
  // The descriptor (-1 when there is none), kept open until
  // releaseDescriptor is called with it, so that a poll registering it never
  // races a close on another thread that could hand the number to another
  // file. A source that closes its descriptor only when it goes keeps these.
  virtual int32_t holdDescriptor() { return nativeDescriptor(); }
  virtual void releaseDescriptor(int32_t descriptor) {}
};

// A source's descriptor, held open for as long as this lives: a system call
// or a registration runs on it without the source's lock.
class ZHeldDescriptor {
 public:
  explicit ZHeldDescriptor(MRunLoopSourceNative* source) : m_source(source), m_descriptor(source->holdDescriptor()) {}
  ~ZHeldDescriptor() { m_source->releaseDescriptor(m_descriptor); }
  ZHeldDescriptor(const ZHeldDescriptor&) = delete;
  ZHeldDescriptor& operator=(const ZHeldDescriptor&) = delete;

  int32_t descriptor() const { return m_descriptor; }

 private:
  MRunLoopSourceNative* m_source;
  int32_t m_descriptor;
};

// A source asked on each turn for the events ready now (0 when none).
class MRunLoopSourcePoll : public MRunLoopSource {
 public:
  static constexpr char kClassName[] = "MRunLoopSourcePoll";
  using InterfaceParent = MRunLoopSource;

  virtual int32_t pollEvents(int32_t mode) = 0;
};
