/* Records a camera's live frames into an MP4 or QuickTime file as they arrive.
 *
 * The file is written in fragments, one per key frame, each on disk as soon as it is complete:
 * a file cut short by a crash or power loss plays up to its last complete fragment.
 *
 * Container: "mp4" for H.264 video with no audio or AAC audio; "mov" otherwise (MJPEG video, or
 * G.711 A-law or G.726 audio). The file is opened and its header written only when the first
 * usable video frame arrives (for H.264 a key frame carrying its SPS and PPS, which become the
 * stream's decoder configuration).
 *
 * Time stamps: video in 1/90000 s, the first frame at 90, later ones (t - first) x 90; audio in
 * 1/sample-rate, (t - first) x (rate / 1000), at least 1. Within each stream a time stamp that
 * would not be above the previous one becomes previous + 1, so the muxer always sees strictly
 * increasing time stamps (also for a 0 after the first frame).
 *
 * Threads: every function takes the recorder's lock for all its work, so video and audio may be
 * fed from different threads and Stop/Start may run while audio still arrives. Destroy must not
 * run concurrently with any other call on the same recorder; the caller serialises that.
 */
#ifndef CAMERA_SDK_MEDIA_SE_MP4RECORD_H
#define CAMERA_SDK_MEDIA_SE_MP4RECORD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Video types and audio codec arguments, the stream codec identifiers of the camera's frames. */
#define SE_MP4RECORD_VIDEO_MJPEG 1 /* any other type in 2..259 is H.264 */
#define SE_MP4RECORD_AUDIO_ADPCM 256
#define SE_MP4RECORD_AUDIO_G726 257
#define SE_MP4RECORD_AUDIO_G711A 258
#define SE_MP4RECORD_AUDIO_AAC 259

typedef struct SE_MP4Record SE_MP4Record;

/* 0 with a new recorder in *handle; -1 when handle is null. */
int SE_MP4Record_Create(SE_MP4Record** handle);

/* Stops a running recording (as SE_MP4Record_Stop), frees the recorder and clears *handle.
 * 0, or -1 when handle or *handle is null. */
int SE_MP4Record_Destroy(SE_MP4Record** handle);

/* Prepares a recording into `path` (the file is created at the first usable video frame).
 *  0  ready;
 * -1  missing handle, no path, or a negative width or height;
 * -2  video type outside 1..259;
 * -3  audio codec above 0 that the recorder cannot store: outside 257..259, IMA ADPCM (256: its
 *     raw frames have no block structure a container can describe), a sample rate that is not
 *     positive, a channel count other than 1 or 2, or AAC at a rate without an MPEG-4 index.
 * audioCodec 0 or less records video only. A Start while a recording runs first finishes that
 * recording as SE_MP4Record_Stop would. */
int SE_MP4Record_Start(SE_MP4Record* handle, const char* path, int width, int height,
                       int videoType, int audioSampleRate, int audioChannels, int audioCodec);

/* AddVideoFrame's result for an H.264 key frame whose picture size differs from the recording's
 * (the camera changed its resolution): the frame is not written and the recording goes on as it
 * was; the caller finishes this file and starts a new one with that frame. Every frame after it
 * gets the same result and is not written either, until a key frame of the file's size (they
 * depend on the refused picture and would not decode in this file). Far below the small
 * negative errno codes libavformat's write errors use. */
#define SE_MP4RECORD_PICTURE_SIZE_CHANGED (-1000)

/* One video frame with its time stamp in ms; keyFrame != 0 for key frames.
 * Before the file is open:
 *  -1  missing handle or data, not started, or (H.264) no SPS and PPS before the first picture
 *      unit; (MJPEG) the file cannot be opened;
 *  -2  (H.264) the file cannot be opened; (MJPEG) the header fails;
 *  -3  (H.264) the frame gives no picture or the header fails. Nothing stays on disk and the
 *      next key frame tries again.
 * Afterwards: 0, SE_MP4RECORD_PICTURE_SIZE_CHANGED (above), AVERROR(ERANGE) for a frame too
 * far after the one before it (a step of 2^31 - 1 ticks of 1/90000 s or more, 6.63 h: the file
 * cannot hold it; the frame is not written), AVERROR_INVALIDDATA for an H.264 frame that holds
 * no unit (below; not written), or the negative libavformat error of the write (the recording
 * goes on). H.264 key frames lose their leading SPS and PPS units, which the file keeps once;
 * parameter sets that differ from those but give the same picture size stay in the frame.
 * An H.264 frame is written only when what remains of it holds at least one unit: a start code
 * (00 00 01, or 00 00 00 01) with at least one byte after it. Bytes before the first start code
 * are dropped by the file; a frame with no unit at all (no start code, a start code alone, a key
 * frame holding nothing but the parameter sets) would be stored as an empty sample, which no
 * reader accepts, so it is refused and the file keeps every frame before and after it. */
int SE_MP4Record_AddVideoFrame(SE_MP4Record* handle, const unsigned char* data, int length,
                               unsigned int timeStampMs, int keyFrame);

/* One audio frame as the camera sends it (AAC with its ADTS header) and its time stamp in ms.
 *  0 or the negative libavformat error of the write; AVERROR(ERANGE) for a frame too far after
 *  the one before it (2^30 ticks of 1/sample-rate s or more: 37.28 h at 8000 Hz, 18.64 h at
 *  16000 Hz; not written, the recording goes on as it was: sound after a gap while the pictures
 *  ran on may have to last twice the gap in the file, which must fit its 32 bits);
 *  AVERROR_INVALIDDATA for AAC without a whole ADTS header; -1 missing handle; -2 not started;
 *  -3 time stamp before the first video frame's; -4 header not yet written (no key frame yet);
 *  -5 the recording has no audio stream. */
int SE_MP4Record_AddAudioFrame(SE_MP4Record* handle, const unsigned char* data, int length,
                               unsigned int timeStampMs);

/* Finishes the file (or, when no usable video frame ever arrived, removes the file this
 * recorder created). 0; -1 missing handle; -2 when finishing or closing the file failed. */
int SE_MP4Record_Stop(SE_MP4Record* handle);

#ifdef __cplusplus
}
#endif

#endif
