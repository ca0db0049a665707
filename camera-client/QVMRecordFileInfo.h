// What the camera tells about the recordings on its memory card: one recorded file of a day, and
// the file a playback was started for.
#pragma once

#include <string>

// One recording on the card, as the files-of-a-day reply lists it.
class QVMRecordFileInfo {
 public:
  int m_nRecordType = 0;     // the camera's record type of the file
  std::string m_sFilePath;   // the camera's path of the file
  std::string m_sStartTime;  // as the camera sends it, "%d-%d-%d %d:%d:%d"
  std::string m_sEndTime;
  int m_nTimeLength_Sec = 0;
  int m_nFileSize_KB = 0;
  std::string m_sReserve;
};

// The file being played, from the last start-playback reply.
class QVMCurrentPlayRecordInfo {
 public:
  int m_nResult = 0;  // 0: the camera accepted
  int m_nAudioParam = 0;
  std::string m_sReserve1;
  int m_nBeginPos_sec = 0;
  std::string m_sFilePath;
  int m_nTimeLen_sec = 0;
  int m_nFileSize_KB = 0;
  int m_nPlaybackID = 0;
  std::string m_sReserve2;
};
