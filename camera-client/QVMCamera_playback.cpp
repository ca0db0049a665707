// SD-card playback replies and NVR children. Their handlers come with the playback and NVR
// side; until then the replies are taken and dropped, and an NVR is served as a camera.
#include "camera-client/QVMCamera.h"

void QVMCamera::dealWithTheGetAllRecordFilesByDayMsg(const char* data, uint32_t size) {
  dealTheGetRemoteRecordFilesByDayResp(data, size);
}

int QVMCamera::dealTheGetRemoteRecordDayByMonthResp(const QVMCameraMessage&) { return 0; }

int QVMCamera::dealTheGetRemoteRecordFilesByDayResp(const char*, uint32_t) { return 0; }

int QVMCamera::dealTheStartPlayRemoteRecordFileResp(const QVMCameraMessage&) { return 0; }

int QVMCamera::dealTheStopPlayRemoteRecordFileResp(const QVMCameraMessage&) { return 0; }
