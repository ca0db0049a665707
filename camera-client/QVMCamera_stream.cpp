// Frames and the talk answer as the camera client receives them. The rings, loops and talk
// uplink that consume them come with the media side; until then frames and the answer are
// dropped here.
#include "camera-client/QVMCamera.h"

void QVMCamera::dealWithTheStreamCallbackResult(char* data, uint32_t size) {
  (void)data;
  (void)size;
}

void QVMCamera::dealTheTalkCallbackData(const char* data, uint32_t size) {
  (void)data;
  (void)size;
}
