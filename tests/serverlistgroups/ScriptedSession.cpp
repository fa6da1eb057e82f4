#include "tests/serverlistgroups/ScriptedSession.h"

namespace serverlist_test {
namespace {

ZClassRegistration<ScriptedSession> s_session(CYGSConnection::kClassName, 0);

}  // namespace
}  // namespace serverlist_test
