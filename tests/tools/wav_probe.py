#!/usr/bin/env python3
"""Reads a 16-bit PCM WAV file with Python's own wave module and answers
queries about it, one answer a line:

  wav_probe.py FILE format               -> "CHANNELS RATE SAMPLEWIDTH FRAMES"
  wav_probe.py FILE onset A B LEVEL ...  -> the first frame in [A, B) where a
                                            channel's |value| exceeds LEVEL, or -1
  wav_probe.py FILE peak A B ...         -> the largest |value| in frames [A, B)

Queries may follow one another on one command line.
"""
import array
import sys
import wave


def main():
    path, args = sys.argv[1], sys.argv[2:]
    with wave.open(path, "rb") as w:
        channels, rate, width, frames = w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes()
        data = w.readframes(frames)
    if width != 2:
        sys.exit(f"{path}: {8 * width}-bit samples, not 16-bit")
    values = array.array("h")
    values.frombytes(data)
    if sys.byteorder == "big":
        values.byteswap()
    i = 0
    while i < len(args):
        q = args[i]
        if q == "format":
            print(channels, rate, width, frames)
            i += 1
        elif q == "onset":
            a, b, level = int(args[i + 1]), int(args[i + 2]), int(args[i + 3])
            found = -1
            for k in range(max(a, 0) * channels, min(b, frames) * channels):
                if abs(values[k]) > level:
                    found = k // channels
                    break
            print(found)
            i += 4
        elif q == "peak":
            a, b = int(args[i + 1]), int(args[i + 2])
            part = values[max(a, 0) * channels:min(b, frames) * channels]
            print(max((abs(v) for v in part), default=0))
            i += 3
        else:
            sys.exit(f"unknown query {q}")


if __name__ == "__main__":
    main()
