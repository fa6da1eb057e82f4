#pragma once
// libjpeg reports a fatal error by calling error_exit, which must not return:
// this manager jumps back to the setjmp of the caller instead of ending the
// process, and keeps warnings about damaged but readable streams quiet. Only
// plain data may live across the jump.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct ZJPEGErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;

  // Before jpeg_create_compress or jpeg_create_decompress of `info`.
  template <class Info>
  void attach(Info& info) {
    info.err = jpeg_std_error(&base);
    base.error_exit = &exit;
    base.output_message = &quiet;
  }

 private:
  [[noreturn]] static void exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ZJPEGErrorManager*>(info->err)->jump, 1);
  }
  static void quiet(j_common_ptr) {}
};
