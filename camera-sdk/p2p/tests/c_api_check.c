/* The interface header is plain C: this file is compiled as C to keep it so. */
#include "camera-sdk/p2p/PPPP_API.h"

int pppp_c_api_check(void) {
  st_PPPP_SessionInfo info;
  PPPP_ConnectToken* token = PPPP_ConnectToken_New();
  int r = PPPP_ConnectByDIDWithToken("ABC-1-XYZ", 1, 0, 0, token);
  PPPP_ConnectToken_Free(token);
  if (r != ERROR_PPPP_NOT_INITIALIZED) return 1;
  if (PPPP_Check(0, &info) != ERROR_PPPP_NOT_INITIALIZED) return 2;
  if (SmartP2P_GetAPIVersion() != SMARTP2P_API_VERSION) return 3;
  return 0;
}
