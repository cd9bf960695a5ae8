#!/usr/bin/env node
// Prints the note-ons of a MIDI file as read by the midi-file parser, one
// line each: channel,note,seconds. Tempo changes of every track form one
// map (ticks per quarter division; 500000 us per quarter until the first).
const fs = require("fs");
const { parseMidi } = require("midi-file");

const midi = parseMidi(fs.readFileSync(process.argv[2]));
const division = midi.header.ticksPerBeat;
const tempos = [];
const notes = [];
midi.tracks.forEach((track, n) => {
  let tick = 0;
  track.forEach((e, i) => {
    tick += e.deltaTime;
    if (e.type === "setTempo") tempos.push({ tick, n, i, us: e.microsecondsPerBeat });
    if (e.type === "noteOn" && e.velocity > 0) notes.push({ tick, channel: e.channel, note: e.noteNumber });
  });
});
tempos.sort((a, b) => a.tick - b.tick || a.n - b.n || a.i - b.i);
function seconds(tick) {
  let s = 0, at = 0, us = 500000;
  for (const t of tempos) {
    if (t.tick > tick) break;
    s += ((t.tick - at) * us) / division / 1e6;
    at = t.tick;
    us = t.us;
  }
  return s + ((tick - at) * us) / division / 1e6;
}
const out = notes.map((x) => `${x.channel},${x.note},${seconds(x.tick).toFixed(9)}`);
process.stdout.write(out.join("\n") + "\n");
