// Which vector instruction sets this processor runs, asked once per process.
// Kernels check these at run time instead of using resolver functions
// (target_clones): those run while the program is being relocated, before a
// sanitizer's runtime is up, and crash it.

#pragma once

#if defined(__x86_64__) || defined(__i386__)

inline bool zCPUHasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

inline bool zCPUHasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// AVX-512 with the 32-bit-lane masks and byte/word operations the masked
// stores use.
inline bool zCPUHasAVX512BW() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  return has;
}

// AVX-512 byte permutes across a whole register, on 256-bit registers too.
inline bool zCPUHasAVX512VBMI() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return has;
}

#endif
