// One Wi-Fi network as a camera reports it: plain values, no behaviour.
#pragma once

#include <string>

class QVMWifiObject {
 public:
  std::string sSSID;       // network name
  std::string sMac;        // access point MAC address
  int nAuthType = 0;       // authentication type
  std::string sSignLevel;  // signal level
  std::string sPercent;    // signal strength in percent
  int nMode = 0;           // network mode
  int reserve = 0;
};
