"""The mido peer: times mido.MidiFile(FILE) (the whole parse into message
objects) and prints "<seconds> <messages>", the count taken from the result.
Runs with Debian's python3 (/usr/bin/python3) and python3-mido."""
import sys
import time

import mido

t0 = time.perf_counter()
midi = mido.MidiFile(sys.argv[1])
t1 = time.perf_counter()
print(f"{t1 - t0:.9f} {sum(len(track) for track in midi.tracks)}")
