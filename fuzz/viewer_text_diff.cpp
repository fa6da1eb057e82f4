// The viewer's typing-field diff under random edit scripts on random
// Unicode: the BackSpaces and text it gives, typed into a model of the
// remote side, must always leave there what the field shows.
#include <cstdio>
#include <cstdlib>

#include "app/viewer/CYViewerTextDiff.h"
#include "fuzz/FuzzBytes.h"
#include "tests/viewerkeys/TextEditScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace viewer_keys;
  FuzzBytes bytes(data, size);
  RemoteBuffer remote;
  // What the viewer holds as the field's last text: never empty.
  Text previous = u" ";
  const auto make = [&](const FieldEdit& edit) {
    const Text typed = applyEdit(previous, edit);
    const CYViewerTextDiff diff(toZString(previous).get(), toZString(typed).get());
    for (int64_t i = 0; i < diff.backspaces(); ++i) remote.backspace();
    if (diff.added()) remote.type(toText(diff.added().get()));
    previous = typed.empty() ? Text(u" ") : typed;
  };
  const std::string fault =
      playTypingScript([&] { return bytes.byte(); }, int(size / 6) + 1, remote, make, [&] { return previous; });
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
