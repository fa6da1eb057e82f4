#include "tests/cloudlist/CloudListFakes.h"

#include "foundation/ZClassFactory.h"

namespace cloud_list_test {

namespace {

ZClassRegistration<FakeCloudSession> s_session(CYGSConnection::kClassName, 0);

}  // namespace

}  // namespace cloud_list_test
