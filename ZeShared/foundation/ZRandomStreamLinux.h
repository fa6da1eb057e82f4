#pragma once
// The random stream over the kernel's secure generator. It holds no
// descriptor: every read asks the generator directly, so reads from several
// threads each get their own bytes.

#include "foundation/ZRandom.h"

template <class T>
class ZClassRegistration;

class ZRandomStreamLinux : public ZRandomStream {
 public:
  static constexpr char kClassName[] = "ZRandomStreamLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZRandomStreamLinux, ZRandomStream>(this, name); }

  // 0 at once (the generator is always ready); -3 once cancelled.
  int32_t waitForDataWithTimeout(double seconds) override;
  // 0 with the whole size delivered (at most 1 MiB a read); -1 when the
  // generator fails; -3 once cancelled.
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;

 private:
  friend class ZClassRegistration<ZRandomStreamLinux>;
  ZRandomStreamLinux() = default;
};
