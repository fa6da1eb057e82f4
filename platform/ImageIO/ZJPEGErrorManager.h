#pragma once
// libjpeg reports a fatal error by calling error_exit, which must not return:
// this manager jumps back to the setjmp of the caller instead of ending the
// process. Warnings about damaged but readable streams stay quiet, but data
// that ends before the picture does is fatal too (the file ends, or a scan's
// data meets the next marker while the picture needs more): libjpeg would
// fill the rest with grey and report success. Only plain data may live across
// the jump.

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

struct ZJPEGErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;

  // Before jpeg_create_compress or jpeg_create_decompress of `info`.
  template <class Info>
  void attach(Info& info) {
    info.err = jpeg_std_error(&base);
    base.error_exit = &exit;
    base.emit_message = &message;
  }

 private:
  [[noreturn]] static void exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ZJPEGErrorManager*>(info->err)->jump, 1);
  }
  // Level −1 is a warning, higher levels are traces.
  static void message(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) exit(info);
  }
};
