#!/usr/bin/python3
# Writes the fixture the import cross-check expects, with mido's writer
# (running status for consecutive channel messages): format 1, 96 ticks per
# quarter, 100 BPM, 3/4, a marker, one track on channel 5.
import sys
import mido

f = mido.MidiFile(type=1, ticks_per_beat=96)
conductor = mido.MidiTrack()
conductor.append(mido.MetaMessage("set_tempo", tempo=600000, time=0))
conductor.append(mido.MetaMessage("time_signature", numerator=3, denominator=4, time=0))
conductor.append(mido.MetaMessage("marker", text="Here", time=288))
f.tracks.append(conductor)
track = mido.MidiTrack()
track.append(mido.MetaMessage("track_name", name="Mido", time=0))
track.append(mido.Message("note_on", channel=4, note=64, velocity=90, time=0))
track.append(mido.Message("note_on", channel=4, note=67, velocity=80, time=48))
track.append(mido.Message("note_on", channel=4, note=64, velocity=0, time=48))
track.append(mido.Message("note_off", channel=4, note=67, velocity=30, time=96))
track.append(mido.Message("pitchwheel", channel=4, pitch=-8192, time=0))
f.tracks.append(track)
f.save(sys.argv[1])
