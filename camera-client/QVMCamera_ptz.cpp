// Pan, tilt, patrols and presets: one PTZ request each, on the current channel.
#include <cstring>

#include "camera-client/QVMCamera.h"

int QVMCamera::sendPTZ(uint8_t command, uint8_t parameter, bool stepThenStop) {
  MSG_PTZ_CONTROL_REQ req;
  static_assert(sizeof req == 16, "PTZ record");
  std::memset(&req, 0, sizeof req);
  req.nCtrlCmd = command;
  req.nCtrlParam = parameter;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    req.nChannel = static_cast<uint8_t>(m_nCurrentChannel & 0xFF);
  }
  int r = sendToCamera(SEP2P_MSG_PTZ_CONTROL, &req, sizeof req);
  // The 'X' cameras take one movement as a short step: the stop follows half a second later.
  if (stepThenStop && r == 0 && cameraType() == 4)
    postToMainAfter(std::chrono::milliseconds(500), [](QVMCamera& c) { c.stopPTZGo(); });
  return r;
}

int QVMCamera::up() { return sendPTZ(SEP2P_ENUM_PTZ_UP, 0, true); }
int QVMCamera::down() { return sendPTZ(SEP2P_ENUM_PTZ_DOWN, 0, true); }
int QVMCamera::left() { return sendPTZ(SEP2P_ENUM_PTZ_LEFT, 0, true); }
int QVMCamera::right() { return sendPTZ(SEP2P_ENUM_PTZ_RIGHT, 0, true); }
int QVMCamera::stopPTZGo() { return sendPTZ(SEP2P_ENUM_PTZ_STOP, 0, false); }
int QVMCamera::startGoLeftRight() { return sendPTZ(SEP2P_ENUM_PTZ_LEFT_RIGHT, 0, false); }
int QVMCamera::stopGoLeftRight() { return stopPTZGo(); }
int QVMCamera::startGoUpDown() { return sendPTZ(SEP2P_ENUM_PTZ_UP_DOWN, 0, false); }
int QVMCamera::stopGoUpDown() { return stopPTZGo(); }
// The number goes in unchanged; the SDK refuses numbers above 15. A number that does not fit the
// parameter byte is refused here rather than sent as another preset.
int QVMCamera::setThePresetBit(int preset) {
  if (preset < 0 || preset > 255) return SEP2P_ERR_INVALID_PARAMETER;
  return sendPTZ(SEP2P_ENUM_PTZ_PRESET_SET, static_cast<uint8_t>(preset), false);
}
int QVMCamera::runThePresetBit(int preset) {
  if (preset < 0 || preset > 255) return SEP2P_ERR_INVALID_PARAMETER;
  return sendPTZ(SEP2P_ENUM_PTZ_PRESET_CALL, static_cast<uint8_t>(preset), false);
}
