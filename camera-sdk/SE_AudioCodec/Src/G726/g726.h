/* ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s with A-law, mu-law or 16-bit linear PCM.
 *
 * Code words travel in groups of 4 bytes, most significant bits first: 16 words of 2 bits,
 * 10 of 3 bits (30 bits right-aligned, the top 2 bits 0), 8 of 4 bits, or 6 of 5 bits (30 bits
 * right-aligned). A state codes one direction and carries the adaptive predictor from call to
 * call; it is not safe to use from two threads at once.
 *
 * Every function checks its arguments: a missing state or buffer, a bad rate, coding or word
 * count returns 0 (with *outlen 0 where there is one) and writes a line naming the broken
 * condition to standard error. */
#ifndef SE_AUDIOCODEC_G726_H
#define SE_AUDIOCODEC_G726_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bit rules (rates). */
#define G726_16 0
#define G726_24 1
#define G726_32 2
#define G726_40 3

/* PCM side of the coder. */
#define AUDIO_ENCODING_ULAW 0   /* one mu-law byte a sample */
#define AUDIO_ENCODING_ALAW 1   /* one A-law byte a sample */
#define AUDIO_ENCODING_LINEAR 2 /* 16-bit signed samples, native byte order */

typedef struct g726_state g726_state;

/* Creates a state at the initial values of ITU-T G.726. Returns 1, or 0 when the rule or
 * coding is out of range, state is null, or memory runs out (*state is then null). */
int g726_state_create(int bitrule, int coding, g726_state** state);

/* Frees *state and sets it to null; a null pointer or null *state is ignored. */
void g726_state_destroy(g726_state** state);

/* Codes len bytes of PCM (2 bytes a sample for linear coding, else 1) in groups of 16, 10, 8 or
 * 6 samples, each group packed into 4 bytes of out. A last group that the input does not fill
 * is completed with silence. *outlen := 4 x the number of groups. Returns the input bytes coded
 * (whole samples); an input shorter than one sample gives 0 with *outlen 0. */
int g726_encode(g726_state* state, const unsigned char* in, int len, unsigned char* out,
                int* outlen);

/* Decodes len bytes of code words, one sample per word (2 bytes for linear coding, else 1).
 * At 16 and 32 kbit/s every byte is read; at 24 and 40 kbit/s whole 4-byte groups only.
 * *outlen := output bytes. Returns the input bytes read. */
int g726_decode(g726_state* state, const unsigned char* in, int len, unsigned char* out,
                int* outlen);

/* Packs one group of num_cw code words (16, 10, 8 or 6 for the rule) into out[0..3].
 * Returns 4, or 0 on bad arguments. */
int g726_pack(unsigned char* out, const unsigned char* cw, int num_cw, int bitrule);

#ifdef __cplusplus
}
#endif

#endif
