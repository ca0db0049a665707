// The main of every test binary: loopback-only networking, a private data root, then gtest.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // The socket layers refuse any destination outside 127.0.0.0/8 while this is set. CTest sets it
  // too; setting it here covers a test binary started by hand.
  setenv("SMARTHOME_LOOPBACK_ONLY", "1", 1);

  // Sound in tests goes to loopback speakers, which need no backend. No backend at all keeps the
  // tests off the machine's sound server, whose client library runs threads of its own that
  // ThreadSanitizer cannot follow, and makes the default output the same everywhere: none, as on
  // a machine without a sound card. Read when the sound library first starts, after this.
  setenv("ALSOFT_DRIVERS", "none", 1);

  // The application's folders default to $XDG_DATA_HOME/smarthome: point that at a folder of this
  // run, so a test that forgets to choose its own data root never writes into the user's.
  std::string tmpl = (std::filesystem::temp_directory_path() / "smarthome-test-XXXXXX").string();
  const char* root = mkdtemp(tmpl.data());
  if (root) setenv("XDG_DATA_HOME", root, 1);

  ::testing::InitGoogleMock(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (root) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return rc;
}
