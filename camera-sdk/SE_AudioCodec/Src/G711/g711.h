/* G.711 companding: A-law and mu-law code words to and from uniform PCM. */
#ifndef SE_AUDIOCODEC_G711_H
#define SE_AUDIOCODEC_G711_H

#ifdef __cplusplus
extern "C" {
#endif

/* A-law code of a 16-bit sample. The code is that of the sample's magnitude (|s| / 16 picks
 * the level), with the sign bit cleared for a negative sample; -32768 counts as -32767. */
unsigned char g711_alaw_encode(short sample);

/* A-law code of a 13-bit magnitude (0..4095) with the given sign. */
unsigned char g711_alaw_from_magnitude13(int magnitude, int negative);

/* 16-bit sample of an A-law code (the standard expansion table). */
short g711_alaw_decode(unsigned char code);

/* mu-law code of a 14-bit sample (two's complement, clipped to the law's range). */
unsigned char g711_ulaw_from_linear14(int sample14);

/* 14-bit sample of a mu-law code. */
int g711_ulaw_to_linear14(unsigned char code);

#ifdef __cplusplus
}
#endif

#endif
