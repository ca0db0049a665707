// The main of every test binary: loopback-only networking, then gtest.
#include <cstdlib>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
  // The socket layers refuse any destination outside 127.0.0.0/8 while this is set. CTest sets it
  // too; setting it here covers a test binary started by hand.
  setenv("SMARTHOME_LOOPBACK_ONLY", "1", 1);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
