#!/usr/bin/env node
// Prints a MIDI file as read by the midi-file parser, in the same normalised
// lines as mido_dump.py, plus "running" on events read in running status.
const fs = require("fs");
const { parseMidi } = require("midi-file");

const midi = parseMidi(fs.readFileSync(process.argv[2]));
const out = [];
out.push(`header,${midi.header.format},${midi.header.numTracks},${midi.header.ticksPerBeat}`);
midi.tracks.forEach((track, n) => {
  let tick = 0;
  for (const e of track) {
    tick += e.deltaTime;
    const r = e.running ? ",running" : "";
    switch (e.type) {
      case "noteOn": out.push(`${n},${tick},note_on,${e.channel},${e.noteNumber},${e.velocity}${r}`); break;
      case "noteOff": out.push(`${n},${tick},note_off,${e.channel},${e.noteNumber},${e.velocity}${r}`); break;
      case "controller": out.push(`${n},${tick},control,${e.channel},${e.controllerType},${e.value}${r}`); break;
      case "programChange": out.push(`${n},${tick},program,${e.channel},${e.programNumber}${r}`); break;
      case "channelAftertouch": out.push(`${n},${tick},pressure,${e.channel},${e.amount}${r}`); break;
      case "noteAftertouch": out.push(`${n},${tick},poly,${e.channel},${e.noteNumber},${e.amount}${r}`); break;
      case "pitchBend": out.push(`${n},${tick},pitch,${e.channel},${e.value + 8192}${r}`); break;
      case "setTempo": out.push(`${n},${tick},tempo,${e.microsecondsPerBeat}`); break;
      case "timeSignature": out.push(`${n},${tick},meter,${e.numerator},${e.denominator}`); break;
      case "marker": out.push(`${n},${tick},marker,${e.text}`); break;
      case "trackName": out.push(`${n},${tick},name,${e.text}`); break;
      case "endOfTrack": out.push(`${n},${tick},end`); break;
      default: break;
    }
  }
});
process.stdout.write(out.join("\n") + "\n");
