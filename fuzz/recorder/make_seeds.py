#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_mp4_record (the input layout is in fuzz_mp4_record.cpp): for
each sound set-up, in both modes, a plain recording, one whose pictures run 11 s ahead before
sound comes back after a gap at the edge of what its track holds, one with damaged and raw frames,
and one with Stop and Start between. Run from the source tree's root."""
import os

OUT = "fuzz/recorder/seeds/fuzz_mp4_record"
PICTURE, RUN, RAW_PICTURE, DAMAGED, SOUND, SOUND_RUN, RAW_SOUND, CONTROL = (k << 5 for k in range(8))
STOP, START = CONTROL | 1, CONTROL
SOUND_MS = {0: 20, 1: 20, 2: 20, 3: 64}
# Index in the fuzz target's jump table of a gap of about 2^30 ticks of each set-up's sound clock.
GAP_JUMP = {0: 0x8A, 1: 0x8A, 2: 0x8A, 3: 0x87}


def plain(sound, pictures=30):
    out = []
    for i in range(pictures):
        out += [PICTURE | (i % 30), 0 if i == 0 else 40]
        if i == 0 or i % (2 if sound == 3 else 1) == 0:
            out += [SOUND, 0 if i == 0 else (64 if sound == 3 else 40)]
    return out


def ahead_then_gap(sound):
    out = plain(sound, 10)
    out += [RUN | 0, 254, RUN | 1, 24]          # a key frame, then P frames for 11 s
    out += [SOUND, GAP_JUMP[sound], 0]          # the sound back after the gap
    return out + [STOP]


def damaged(sound):
    out = plain(sound, 12)
    out += [RAW_PICTURE | 0, 4, 0x12, 0x34, 0x56, 0x78, 40]
    out += [DAMAGED | 13, 0x00, 40, DAMAGED | 14, 0x41, 40, DAMAGED | 15, 0x82, 40, DAMAGED | 16, 0x07, 40]
    out += [RAW_PICTURE | 1, 6, 0, 0, 0, 1, 0x09, 0xF0, 40]
    out += [RAW_SOUND, 3, 0xFF, 0xF1, 0x50, 20]
    out += [PICTURE | 30, 40, PICTURE | 31, 40, PICTURE | 20, 40]   # another size, then back
    return out + plain(sound, 10) + [STOP]


def start_stop(sound):
    out = plain(sound, 5) + [STOP] + [START] + plain(sound, 12)
    out += [START] + plain(sound, 3) + [SOUND, 0x9F, PICTURE, 0xA1, PICTURE | 1, 0xA2, 3]
    return out + [STOP, SOUND, 20, STOP]


def main():
    os.makedirs(OUT, exist_ok=True)
    names = {0: "no_sound", 1: "g726", 2: "g711", 3: "aac"}
    for sound in range(4):
        for read_back in (0, 4):
            mode = "read_back" if read_back else "plain"
            for kind, ops in (("recording", plain(sound) + [STOP]), ("ahead_then_gap", ahead_then_gap(sound)),
                              ("damaged", damaged(sound)), ("start_stop", start_stop(sound))):
                with open(os.path.join(OUT, "%s_%s_%s" % (names[sound], kind, mode)), "wb") as f:
                    f.write(bytes([sound | read_back] + ops))


if __name__ == "__main__":
    main()
