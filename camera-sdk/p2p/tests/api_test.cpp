/*
 * Calls the public C interface directly and checks its return codes, with no peer and no
 * successful connection. The tests share one process-wide engine, so each expects it uninitialised
 * on entry and has to leave it that way. The argument test therefore sets options, initialises,
 * probes, deinitialises and then restores default options, in that order, because options are
 * refused while the library is initialised.
 */
#include <gtest/gtest.h>

#include "camera-sdk/p2p/PPPP_API.h"
#include "camera-sdk/p2p/engine.h"

// Defined in a C source file, so it needs C linkage to be found by the linker. It returns 0, or 1
// to 3 for the first step that failed.
extern "C" int pppp_c_api_check(void);

TEST(PpppApi, UsableFromC) { EXPECT_EQ(pppp_c_api_check(), 0); }

// Needs the library uninitialised: that state is reported ahead of any judgement on the handle or
// the ID, so even handle 0 gives -1 here and not -11. The version query alone works without
// initialisation.
TEST(PpppApi, NotInitialisedEverywhere) {
  char buf[4];
  int size = 4;
  unsigned ws = 0;
  int rs = 0;
  st_PPPP_SessionInfo info;
  EXPECT_EQ(PPPP_DeInitialize(), -1);
  EXPECT_EQ(PPPP_Connect("ABC", 1, "XYZ", 1, 0, ""), -1);
  EXPECT_EQ(PPPP_ConnectByDID("ABC-1-XYZ", 1, 0), -1);
  EXPECT_EQ(PPPP_Connect_Break(), -1);
  EXPECT_EQ(PPPP_Check(0, &info), -1);
  EXPECT_EQ(PPPP_Read(0, 0, buf, &size, 0), -1);
  EXPECT_EQ(PPPP_Write(0, 0, buf, 4), -1);
  EXPECT_EQ(PPPP_Check_Buffer(0, 0, &ws, &rs), -1);
  EXPECT_EQ(PPPP_Close(0), -1);
  EXPECT_EQ(PPPP_ForceClose(0), -1);
  EXPECT_EQ(SmartP2P_GetAPIVersion(), 0x01050102);
}

TEST(PpppApi, ArgumentAndHandleChecks) {
  auto clock = std::make_shared<pppp::VirtualClock>();
  pppp::EngineOptions o;
  o.clock = clock;
  ASSERT_EQ(pppp::globalEngine().setOptions(o), 0);
  ASSERT_EQ(PPPP_Initialize("ABC"), 0);
  EXPECT_EQ(PPPP_Initialize("ABC"), -2);
  EXPECT_EQ(pppp::globalEngine().setOptions(o), -2);  // options only between sessions of the library

  char buf[8];
  int size = 8;
  unsigned ws = 0;
  int rs = 0;
  st_PPPP_SessionInfo info;
  // No session was ever connected, so every handle value must give the same answer.
  for (int h : {-1, 0, 63, 64, 1000}) {
    EXPECT_EQ(PPPP_Check(h, &info), -11) << h;
    // Read also writes its byte count back through size; a leftover 0 would give -5 instead of
    // -11.
    size = 8;
    EXPECT_EQ(PPPP_Read(h, 0, buf, &size, 0), -11) << h;
    EXPECT_EQ(PPPP_Write(h, 0, buf, 8), -11) << h;
    EXPECT_EQ(PPPP_Check_Buffer(h, 0, &ws, &rs), -11) << h;
    EXPECT_EQ(PPPP_Close(h), -11) << h;
    EXPECT_EQ(PPPP_ForceClose(h), -11) << h;
  }
  // Parameters are tested before the handle.
  EXPECT_EQ(PPPP_Check(64, nullptr), -5);
  size = 8;
  // Channels run from 0 to 7, so 8 is the first bad one. Handle 64 alone would give -11, so -5
  // shows which test comes first.
  EXPECT_EQ(PPPP_Read(64, 8, buf, &size, 0), -5);
  size = 0;
  EXPECT_EQ(PPPP_Read(0, 0, buf, &size, 0), -5);
  size = -1;
  EXPECT_EQ(PPPP_Read(0, 0, buf, &size, 0), -5);
  EXPECT_EQ(PPPP_Read(0, 0, nullptr, &size, 0), -5);
  EXPECT_EQ(PPPP_Write(0, 8, buf, 8), -5);
  EXPECT_EQ(PPPP_Write(0, 0, buf, 0), -5);
  EXPECT_EQ(PPPP_Write(0, 0, buf, -5), -5);
  EXPECT_EQ(PPPP_Write(0, 0, nullptr, 5), -5);
  EXPECT_EQ(PPPP_Check_Buffer(0, 9, &ws, &rs), -5);

  // Malformed IDs are refused before any slot or packet.
  EXPECT_EQ(PPPP_ConnectByDID("ABC-123456", 1, 0), -4);
  EXPECT_EQ(PPPP_ConnectByDID("123456-ABC-DEF", 1, 0), -4);
  // Eight letters are too many for either part; seven still pass, as the longer DID below relies
  // on.
  EXPECT_EQ(PPPP_Connect("ABCDEFGH", 1, "XYZ", 1, 0, "ABC"), -4);
  EXPECT_EQ(PPPP_Connect("ABC", 1, "ABCDEFGH", 1, 0, "ABC"), -4);
  EXPECT_EQ(PPPP_Connect("ABC", -1, "XYZ", 1, 0, "ABC"), -4);
  // Valid parts whose DID would not fit the session's DID field whole.
  EXPECT_EQ(PPPP_ConnectByDID("ABCDEFG-2147483647-ABCDEFG", 1, 0), -4);

  // A token broken before its attempt starts ends that attempt at once.
  PPPP_ConnectToken* t = PPPP_ConnectToken_New();
  PPPP_ConnectToken_Break(t);
  EXPECT_EQ(PPPP_ConnectByDIDWithToken("ABC-123456-XYZ", 1, 0, nullptr, t), -19);
  PPPP_ConnectToken_Free(t);

  EXPECT_EQ(PPPP_DeInitialize(), 0);
  EXPECT_EQ(PPPP_DeInitialize(), -1);
  // Only accepted after the deinitialise above; otherwise later tests would inherit the virtual
  // clock.
  ASSERT_EQ(pppp::globalEngine().setOptions(pppp::EngineOptions{}), 0);
}

TEST(PpppApi, ConfigSeamsCheckTheirInput) {
  EXPECT_EQ(PPPP_Config_LanTargets("127.0.0.1:5000,127.0.0.2:6000"), 0);
  EXPECT_EQ(pppp::globalEngine().options().lanTargets.size(), 2u);
  EXPECT_EQ(PPPP_Config_LanTargets("127.0.0.1"), -5);
  EXPECT_EQ(PPPP_Config_LanTargets("nonsense:1"), -5);
  EXPECT_EQ(PPPP_Config_LanTargets(""), 0);
  EXPECT_FALSE(pppp::globalEngine().options().lanTargetsSet);
  EXPECT_EQ(PPPP_Config_LocalPortRange(0, 10), -5);
  EXPECT_EQ(PPPP_Config_LocalPortRange(65530, 10), -5);
  EXPECT_EQ(PPPP_Config_ServerPort(4000), 0);
  EXPECT_EQ(pppp::globalEngine().options().serverPort, 4000);
  // The engine outlives this test, so the port set above would carry over into later ones.
  pppp::globalEngine().setOptions(pppp::EngineOptions{});
}
