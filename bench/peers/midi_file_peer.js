// The midi-file peer (npm, pinned in package-lock.json): times reading FILE
// and parseMidi over its bytes, and prints "<seconds> <events>", the count
// taken from the result.
'use strict';
const fs = require('fs');
const { parseMidi } = require('midi-file');

const t0 = process.hrtime.bigint();
const midi = parseMidi(fs.readFileSync(process.argv[2]));
const t1 = process.hrtime.bigint();
let events = 0;
for (const track of midi.tracks) events += track.length;
console.log(`${(Number(t1 - t0) * 1e-9).toFixed(9)} ${events}`);
