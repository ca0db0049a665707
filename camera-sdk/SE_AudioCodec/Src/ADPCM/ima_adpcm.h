/* IMA ADPCM of the camera's 'L' series: 4 bits a sample, no block header; every buffer starts
 * afresh with predictor 0 and step index 0. */
#ifndef SE_AUDIOCODEC_IMA_ADPCM_H
#define SE_AUDIOCODEC_IMA_ADPCM_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ima_adpcm_state {
  int predictor;  /* last reconstructed sample */
  int index;      /* step index, 0..88 */
} ima_adpcm_state;

/* Codes floor(len / 4) * 2 samples of 16-bit PCM into len / 4 bytes, the first sample of each
 * pair in the high nibble. Returns the number of bytes written. */
int ima_adpcm_encode(ima_adpcm_state* state, const unsigned char* pcm, int len, unsigned char* out);

/* Decodes len bytes (high nibble first) into 2 * len samples. Returns the bytes written. */
int ima_adpcm_decode(ima_adpcm_state* state, const unsigned char* data, int len, unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
