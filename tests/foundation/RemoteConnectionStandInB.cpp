#include "RemoteConnectionStandIns.h"

static ZClassRegistration<standin::RDPConnection> s_registration(standin::Keys::kCYRemoteConnection, 1,
                                                                 standin::kRankRDP);
