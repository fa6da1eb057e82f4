// The password-strength estimate: common and patterned passwords stay at or
// under the weak line, long random ones are far above it, and longer
// variations of a password never score lower.

#include <gtest/gtest.h>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZPasswordStrength.h"

namespace {

double bits(const char* text) { return syncPasswordStrengthBits(zString(text).get()); }

TEST(ZPasswordStrengthTest, WeakAndStrongPasswords) {
  const struct {
    const char* password;
    bool weak;
  } cases[] = {
      {"password", true},
      {"123456", true},
      {"qwerty", true},
      {"aaaaaaaaaaaa", true},
      {"Tr0ub4dor&3", false},
      {"correct horse battery staple", false},
      {"x7#Qm!v9Lp$2Rz@w", false},
      {"Überraschung-Kätzchen-42-Fjord", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    const double estimate = bits(c.password);
    EXPECT_GE(estimate, 0);
    EXPECT_EQ(estimate <= kZPasswordWeakBits, c.weak) << estimate << " bits";
  }
}

TEST(ZPasswordStrengthTest, NothingHasNoStrength) {
  EXPECT_EQ(syncPasswordStrengthBits(nullptr), 0);
  EXPECT_EQ(bits(""), 0);
}

TEST(ZPasswordStrengthTest, LongerRandomTextScoresHigher) { EXPECT_LT(bits("k9#Tq"), bits("k9#Tq2!mZr8@Lw")); }

}  // namespace
