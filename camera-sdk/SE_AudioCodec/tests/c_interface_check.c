/* The public headers are plain C: this file is compiled as C and called from a test. */
#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/SE_AudioCodec/Src/G726/g726.h"

int se_audiocodec_c_round_trip(void) {
  SE_AudioCodec* codec = 0;
  unsigned char pcm[320] = {0};
  unsigned char coded[40];
  unsigned char back[320];
  int coded_len = 0;
  int back_len = 320;
  int ok;
  if (!SE_AudioCodec_Create(SE_AUDIOCODEC_G726, &codec)) return -1;
  ok = SE_AudioCodec_Encode(codec, pcm, 320, coded, &coded_len) == 1 && coded_len == 40 &&
       SE_AudioCodec_Decode(codec, coded, coded_len, back, &back_len) == 40 && back_len == 320;
  SE_AudioCodec_Destroy(codec);
  return ok ? 1 : 0;
}
