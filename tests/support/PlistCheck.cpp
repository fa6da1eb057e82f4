#include "tests/support/PlistCheck.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>

#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"

extern char** environ;

namespace plist_check {

namespace {

std::string readAll(int descriptor) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t length = read(descriptor, buffer, sizeof buffer);
    if (length > 0) {
      text.append(buffer, static_cast<size_t>(length));
    } else if (length == 0 || errno != EINTR) {
      break;
    }
  }
  return text;
}

// Runs the script with the arguments, its output and errors kept apart. The
// path goes as one argument, never through a shell.
Dump run(const std::vector<std::string>& arguments) {
  Dump result;
  int output[2];
  int errors[2];
  if (pipe2(output, O_CLOEXEC) != 0) return result;
  if (pipe2(errors, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    return result;
  }
  std::vector<std::string> words = {CALYRA_PYTHON, CALYRA_PLISTCHECK};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  close(errors[1]);
  if (spawned == 0) {
    // The script's output is small; reading one pipe to its end before the
    // other cannot stall it.
    result.json = readAll(output[0]);
    result.error = readAll(errors[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    result.error = "cannot start " + words[0];
  }
  close(output[0]);
  close(errors[0]);
  return result;
}

}  // namespace

Dump dump(const std::string& path) { return run({path}); }

Dump keys(const std::string& path) { return run({"--keys", path}); }

ZSmartPtr<ZObject> dumpObject(const std::string& path) {
  const Dump result = dump(path);
  if (result.status != 0) return nullptr;
  return ZJSON::parse(zString(result.json).get());
}

std::vector<std::string> keyList(const std::string& path) {
  std::vector<std::string> names;
  const Dump result = keys(path);
  if (result.status != 0) return names;
  ZSmartPtr<ZArray> list = zCast<ZArray>(ZJSON::parse(zString(result.json).get()));
  for (uint64_t index = 0; list && index < list->count(); ++index) {
    names.push_back(zUTF8(list->objectAtIndexAs<ZString>(index).get()));
  }
  return names;
}

}  // namespace plist_check
