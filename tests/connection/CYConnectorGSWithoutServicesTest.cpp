// The cloud connector in a program that has neither a cloud account session
// nor a cloud link registered: it fails at once instead of leaving its
// caller waiting.

#include <gtest/gtest.h>

#include <vector>

#include "app/connection/CYConnectorGSImpl.h"
#include "foundation/ZStringUTF8.h"

namespace {

struct Failures final : public ZObject {
  static constexpr char kClassName[] = "Failures";
  ZClassName className() const override { return kClassName; }
  void failed(CYConnectorGS*, int32_t code) { codes.push_back(code); }
  std::vector<int32_t> codes;
};

TEST(CYConnectorGSWithoutServices, FailsAtOnceWithoutAnAccountSession) {
  ASSERT_FALSE(CYGSConnection::create());
  ZSmartPtr<CYConnectorGS> connector(new CYConnectorGSImpl());
  ZSmartPtr<Failures> failures(new Failures());
  connector->linkFailed().addMethod(failures.get(), &Failures::failed);
  connector->start(zString("machine-1").get(), nullptr, true, false);
  EXPECT_EQ(failures->codes, std::vector<int32_t>{-1});
  connector->stop();
}

}  // namespace
