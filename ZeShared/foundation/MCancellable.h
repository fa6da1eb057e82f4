#pragma once

#include "foundation/ZObject.h"

// What threads, streams, sockets, resolvers and connectors are cancelled
// through. Cancelling is final: later waits and reads fail.
class MCancellable : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCancellable";
  using InterfaceParent = MObject;

  virtual void cancel() = 0;
};
