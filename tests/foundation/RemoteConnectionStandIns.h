#pragma once
// Three stand-ins for the connection classes, each registered from its own
// unit by a static initializer, as the real ones will be.

#include "foundation/ZClassFactory.h"

namespace standin {

struct Keys {
  static constexpr char kCYRemoteConnection[] = "CYRemoteConnection";
};

// Ranks give the order in which the connection classes register.
inline constexpr int32_t kRankVNC = 0;
inline constexpr int32_t kRankRDP = 1;
inline constexpr int32_t kRankVELA = 2;

template <const char* Name>
class Connection : public ZObject {
 public:
  static constexpr const char* kClassName = Name;
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Connection, ZObject>(this, name); }
};

inline constexpr char kRFBConnection[] = "RFBConnection";
inline constexpr char kRDPConnection[] = "RDPConnection";
inline constexpr char kCYRemoteConnectionCYP[] = "CYRemoteConnectionCYP";

using RFBConnection = Connection<kRFBConnection>;
using RDPConnection = Connection<kRDPConnection>;
using CYRemoteConnectionCYP = Connection<kCYRemoteConnectionCYP>;

}  // namespace standin
