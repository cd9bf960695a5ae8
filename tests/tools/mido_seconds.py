#!/usr/bin/python3
# Prints the note-ons of a MIDI file as mido plays it (all tracks merged,
# tempo changes from any track), one line each: channel,note,seconds.
import sys
import mido

t = 0.0
for m in mido.MidiFile(sys.argv[1]):
    t += m.time
    if m.type == "note_on" and m.velocity > 0:
        print(f"{m.channel},{m.note},{t:.9f}")
