#include <gtest/gtest.h>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"

namespace {

TEST(ZObjectTest, Placeholder) {
  ZSmartPtr<ZString> s = ZString::createWithUTF8String("abc");
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->utf8String(), "abc");
}

}  // namespace
