#include "RemoteConnectionStandIns.h"

static ZClassRegistration<standin::CYRemoteConnectionCYP> s_registration(standin::Keys::kCYRemoteConnection, 1,
                                                                         standin::kRankVELA);
