/* SE_AudioCodec: the camera's audio codecs behind one handle.
 *
 * Types (the stream codec ids 256..259 minus 255):
 *   1 IMA ADPCM, 4 bits a sample, each buffer coded on its own
 *   2 G.726 at 16 kbit/s with 16-bit linear PCM (state kept per direction)
 *   3 G.711 A-law
 *   4 AAC-LC in ADTS, 16000 Hz mono
 * PCM is 16-bit signed mono in native byte order; lengths are in bytes.
 *
 * Threads: each object has one lock for encoding and one for decoding, so one object may be
 * used by several threads at once (say a playback loop and a live loop decoding while the talk
 * uplink encodes). Calls in the same direction take turns; for G.726 and AAC they also share
 * that direction's coder state, so interleaving two streams in one direction mixes them: give
 * each stream its own object when that matters. */
#ifndef SE_AUDIOCODEC_H
#define SE_AUDIOCODEC_H

#ifdef __cplusplus
extern "C" {
#endif

#define SE_AUDIOCODEC_ADPCM 1
#define SE_AUDIOCODEC_G726 2
#define SE_AUDIOCODEC_G711 3
#define SE_AUDIOCODEC_AAC 4

typedef struct SE_AudioCodec SE_AudioCodec;

/* Creates an object of type 1..4 into *handle. Returns 1, or 0 for any other type, a null
 * handle pointer, or a codec that cannot be set up (no object then). */
int SE_AudioCodec_Create(int type, SE_AudioCodec** handle);

/* Destroys the object; null is ignored. The caller's handle is left as it was. */
void SE_AudioCodec_Destroy(SE_AudioCodec* handle);

/* Encodes len bytes of PCM into out; *outLen receives the bytes written.
 *   type 1: floor(len / 4) * 2 samples into len / 4 bytes; returns 1.
 *   type 2: groups of 16 samples into 4 bytes each (a last partial group is completed with
 *           silence); returns 1.
 *   type 3: one byte a sample, len / 2 bytes; returns 1.
 *   type 4: *outLen is also the room of out on entry. PCM is stored; once 2048 bytes are
 *           stored the oldest 2048 are coded. Returns 1 with *outLen 0 while only storing,
 *           1 with one ADTS frame, 0 when the encoder gave no frame yet (its first frame
 *           comes out one coding step late), -1 when outLen is null, len is negative or above
 *           2048, or the frame does not fit the room (the frame is dropped; *outLen 0).
 * Returns 0 when the handle, pcm, out or (types 1..3) outLen is missing, or len is negative. */
int SE_AudioCodec_Encode(SE_AudioCodec* handle, const unsigned char* pcm, int len,
                         unsigned char* out, int* outLen);

/* Decodes len bytes into PCM in out; *outLen receives the PCM bytes written.
 *   type 1: 4 x len bytes; returns 1.
 *   type 2: 8 x len bytes; returns the bytes consumed.
 *   type 3: 2 x len bytes; returns 1.
 *   type 1..3 write that much whatever *outLen says: the caller provides the room.
 *   type 4: *outLen is the room of out on entry. The input joins the bytes still pending from
 *           earlier calls; every whole ADTS frame among them is decoded, bytes before a sync
 *           word are skipped, and a partial frame stays pending. Returns the bytes consumed
 *           (frames decoded or refused by the decoder, bytes skipped), or
 *           -1 frame allocation failed, -2 pending bytes plus len above 1056,
 *           -5 resampler set-up failed, -6 sample conversion failed, -7 output larger than
 *           the room; after -2, -6 and -7 the pending bytes are dropped and *outLen is 0.
 * Returns 0 when the handle, data, out or outLen is missing, or len is negative. */
int SE_AudioCodec_Decode(SE_AudioCodec* handle, const unsigned char* data, int len,
                         unsigned char* out, int* outLen);

#ifdef __cplusplus
}
#endif

#endif
