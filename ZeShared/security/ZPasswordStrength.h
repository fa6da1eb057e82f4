#pragma once
// How hard a password is to guess: zxcvbn's estimate of its entropy in bits,
// from its UTF-8 text, with no dictionary of the user's own. The sync
// password's screen calls a password of 35 bits or less weak.

class ZString;

inline constexpr double kZPasswordWeakBits = 35.0;

// 0 for a null or empty password.
double syncPasswordStrengthBits(const ZString* password);
