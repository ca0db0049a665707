// A camera found on the local network or known to the phone: plain values, no behaviour.
#pragma once

#include <string>

class QVMDeviceInfo {
 public:
  std::string m_sDID;
  std::string m_sUsername;
  std::string m_sPassword;
  std::string m_sMacAddress;
  std::string m_sDeviceName;
  std::string m_sProductType;
  std::string m_sIP;
  int m_iPort = 0;
  std::string m_sReserve1, m_sReserve2, m_sReserve3;
};
