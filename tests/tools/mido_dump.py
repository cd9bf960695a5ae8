#!/usr/bin/python3
# Prints a MIDI file as read by mido, one normalised line per event:
#   track,tick,kind,channel,a,b  for channel messages (pitch as 14-bit value)
#   track,tick,tempo,us / meter,num,den / marker,text / name,text / end
import sys
import mido

f = mido.MidiFile(sys.argv[1])
print(f"header,{f.type},{len(f.tracks)},{f.ticks_per_beat}")
for n, track in enumerate(f.tracks):
    tick = 0
    for m in track:
        tick += m.time
        t = m.type
        if t == "note_on":
            print(f"{n},{tick},note_on,{m.channel},{m.note},{m.velocity}")
        elif t == "note_off":
            print(f"{n},{tick},note_off,{m.channel},{m.note},{m.velocity}")
        elif t == "control_change":
            print(f"{n},{tick},control,{m.channel},{m.control},{m.value}")
        elif t == "program_change":
            print(f"{n},{tick},program,{m.channel},{m.program}")
        elif t == "aftertouch":
            print(f"{n},{tick},pressure,{m.channel},{m.value}")
        elif t == "polytouch":
            print(f"{n},{tick},poly,{m.channel},{m.note},{m.value}")
        elif t == "pitchwheel":
            print(f"{n},{tick},pitch,{m.channel},{m.pitch + 8192}")
        elif t == "set_tempo":
            print(f"{n},{tick},tempo,{m.tempo}")
        elif t == "time_signature":
            print(f"{n},{tick},meter,{m.numerator},{m.denominator}")
        elif t == "marker":
            print(f"{n},{tick},marker,{m.text}")
        elif t == "track_name":
            print(f"{n},{tick},name,{m.name}")
        elif t == "end_of_track":
            print(f"{n},{tick},end")
