#include "tests/support/PinnedFonts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace pinned_fonts {

std::string folder() { return CALYRA_TEST_FONTS; }

std::string file(const char* name) { return (std::filesystem::path(folder()) / name).string(); }

namespace {

// Runs before main, so before anything can start fontconfig.
struct Configuration {
  Configuration() {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("calyra-fonts-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "cache");
    const std::filesystem::path config = root / "fonts.conf";
    std::ofstream out(config);
    out << "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
           "<fontconfig>\n"
           "  <dir>"
        << folder()
        << "</dir>\n"
           "  <cachedir>"
        << (root / "cache").string()
        << "</cachedir>\n"
           "  <alias binding=\"same\"><family>Helvetica</family>"
           "<prefer><family>DejaVu Sans</family></prefer></alias>\n"
           "</fontconfig>\n";
    out.close();
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    m_root = root;
  }
  ~Configuration() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  std::filesystem::path m_root;
};

const Configuration s_configuration;

}  // namespace

}  // namespace pinned_fonts

// Fontconfig keeps what it has matched and loaded for the life of the
// process, partly where the leak checker cannot see it; the amount does not
// grow with use (measured: the same after one layout and after hundreds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Pango matches fonts on a thread of its own and hands the results back
// through glib's locks, which the race checker cannot see into (glib is not
// built for it): what it reports between those libraries is not ours. Our
// own sharing, the text engine's lock, is checked by the threaded test.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\n"
         "race:libpangoft2-1.0.so\n"
         "race:libpango-1.0.so\n"
         "race:libfontconfig.so\n"
         "race:libcairo.so\n"
         "race:libharfbuzz.so\n";
}
