#include "RemoteConnectionStandIns.h"

static ZClassRegistration<standin::RFBConnection> s_registration(standin::Keys::kCYRemoteConnection, 1,
                                                                 standin::kRankVNC);
