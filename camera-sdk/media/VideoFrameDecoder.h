/* H.264 access-unit decoder into packed I420, and I420 -> RGB24 conversion.
 *
 * Picture layouts shared by both tools:
 *   I420:  the Y plane (width x height bytes), then the U plane and the V plane, each
 *          ((width + 1) / 2) x ((height + 1) / 2) bytes, rows back to back, no padding.
 *          For even sizes this is the familiar width x height x 3 / 2 bytes.
 *   RGB24: width x height pixels, rows top to bottom, 3 bytes a pixel in the order R, G, B.
 *
 * Plain C interface so the camera client and any C caller can use it. */
#ifndef CAMERA_SDK_MEDIA_VIDEO_FRAME_DECODER_H
#define CAMERA_SDK_MEDIA_VIDEO_FRAME_DECODER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The only codec type that gets a decoder. */
#define VIDEO_FRAME_DECODER_TYPE_H264 1

typedef struct VideoFrameDecoder VideoFrameDecoder;

/* Size in bytes of an I420 picture of width x height in the layout above; 0 when either side is
 * not positive. Computed in 64 bits. */
long long VideoFrameDecoder_I420Size(int width, int height);

/* Makes a decoder for `type`. Returns 1 and sets *handle for type 1 (H.264); returns 0 and leaves
 * *handle untouched for any other type or a missing handle pointer. */
int VideoFrameDecoder_Create(unsigned char type, VideoFrameDecoder** handle);

/* Destroys a decoder made by VideoFrameDecoder_Create. A null handle is ignored. The caller's copy
 * of the handle is not cleared. */
void VideoFrameDecoder_Destroy(VideoFrameDecoder* handle);

/* Decodes one H.264 access unit (Annex B) and writes its picture, if any, as I420 into `out`.
 * Every access unit that carries a picture gives that picture on this call: no output delay.
 * The picture is always studio range (luma 16..235, chroma 16..240): a full-range stream, as
 * many cameras send, is mapped sample by sample, so yuv420ToRgb24 holds for every camera.
 *   1   picture written; *outSize = its I420 size; *width and *height (each optional) set.
 *   0   missing handle, data, out buffer or size pointer, a negative size, or not an H.264
 *       decoder.
 *  -1   *outSize is below the picture's I420 size (*outSize left as it was).
 *  -2   the picture could not be copied (a pixel format other than 4:2:0); *outSize, *width
 *       and *height set to 0.
 *  -3   no picture came out of this access unit (parameter sets alone, damaged data, a frame
 *       that needs a reference the decoder has not seen, or size 0). A size-0 call sends
 *       nothing to the decoder, so an empty end-of-stream frame leaves it usable.
 * One decoder serves one thread at a time; different decoders may run in parallel. */
int VideoFrameDecoder_Decode(VideoFrameDecoder* handle, const unsigned char* data, int size,
                             unsigned char* out, int* outSize, int* width, int* height);

/* Decodes one access unit like VideoFrameDecoder_Decode and converts its picture straight into
 * RGB24 from the decoder's own planes: the same bytes as yuv420ToRgb24 of the I420 that
 * VideoFrameDecoder_Decode would write, without that picture-sized copy in between.
 *   1   picture converted; *rgbSize = width x height x 3; *width and *height (each optional) set.
 *   0   missing handle, data, rgb buffer or size pointer, a negative size, or not an H.264
 *       decoder.
 *  -1   *rgbSize is below width x height x 3 (*rgbSize left as it was, nothing written).
 *  -2, -3  as VideoFrameDecoder_Decode.
 * One decoder serves one thread at a time. */
int VideoFrameDecoder_DecodeToRgb24(VideoFrameDecoder* handle, const unsigned char* data, int size,
                                    unsigned char* rgb, int* rgbSize, int* width, int* height);

/* Converts an I420 picture into RGB24 with fixed-point BT.601 studio-range arithmetic:
 *   R = (76309 (Y-16) + 104597 (V-128)) >> 16
 *   G = (76309 (Y-16) -  25675 (U-128) - 53279 (V-128)) >> 16
 *   B = (76309 (Y-16) + 132201 (U-128)) >> 16
 * (arithmetic shift, i.e. floor), each clamped to 0..255.
 *   1   converted; *rgbSize = width x height x 3.
 *   0   missing yuv, rgb or size pointer, yuvSize 0 or below the I420 size of width x height,
 *       or a width or height that is not positive. Nothing written.
 *  -1   *rgbSize below width x height x 3; *rgbSize set to 0, nothing else written.
 * Safe to call from several threads at once. */
int yuv420ToRgb24(const unsigned char* yuv, int yuvSize, unsigned char* rgb, int* rgbSize,
                  int width, int height);

#ifdef __cplusplus
}
#endif

#endif
