// A small SoundFont 2 file written here for the tests: one looped sample of
// whole periods of a sine (or a square) at its root key, and a preset that
// plays it over every key, on bank 0 program 0 and on the drum bank 128.
// A note of key k then sounds at 440 * 2^((k - 69) / 12) Hz.
'use strict';

function chunk(id, body) {
  const b = Buffer.alloc(8 + body.length + (body.length & 1));
  b.write(id, 0, 'latin1');
  b.writeUInt32LE(body.length, 4);
  body.copy(b, 8);
  return b;
}
const list = (type, parts) => chunk('LIST', Buffer.concat([Buffer.from(type, 'latin1'), ...parts]));
function name20(s) {
  const b = Buffer.alloc(20);
  b.write(s, 0, 'latin1');
  return b;
}
function records(size, rows, write) {
  const b = Buffer.alloc(size * rows.length);
  rows.forEach((r, i) => write(b, i * size, r));
  return b;
}

// `wave`: 'sine' or 'square'.
function makeSf2(wave = 'sine') {
  const rate = 44000, root = 69, period = 100;  // 440 Hz: 100 samples a period
  const periods = 40, length = period * periods;
  const smpl = Buffer.alloc((length + 46) * 2);
  for (let i = 0; i < length; ++i) {
    const x = Math.sin((2 * Math.PI * i) / period);
    const v = wave === 'square' ? (x >= 0 ? 0.5 : -0.5) : 0.5 * x;
    smpl.writeInt16LE(Math.round(v * 32767), i * 2);
  }
  const GEN = { instrument: 41, keyRange: 43, sampleModes: 54, sampleID: 53, overridingRootKey: 58 };
  // Presets: program 0 on bank 0 and on bank 128, each with one zone that names the instrument.
  const phdr = records(38, [['Sine', 0, 0, 0], ['Drums', 0, 128, 1], ['EOP', 0, 0, 2]], (b, o, [n, p, bank, bag]) => {
    name20(n).copy(b, o);
    b.writeUInt16LE(p, o + 20);
    b.writeUInt16LE(bank, o + 22);
    b.writeUInt16LE(bag, o + 24);
  });
  const pbag = records(4, [[0, 0], [1, 0], [2, 0]], (b, o, [g, m]) => { b.writeUInt16LE(g, o); b.writeUInt16LE(m, o + 2); });
  const pmod = Buffer.alloc(10);
  const pgen = records(4, [[GEN.instrument, 0], [GEN.instrument, 0], [0, 0]], (b, o, [g, a]) => { b.writeUInt16LE(g, o); b.writeUInt16LE(a, o + 2); });
  const inst = records(22, [['Wave', 0], ['EOI', 1]], (b, o, [n, bag]) => { name20(n).copy(b, o); b.writeUInt16LE(bag, o + 20); });
  const ibag = records(4, [[0, 0], [3, 0]], (b, o, [g, m]) => { b.writeUInt16LE(g, o); b.writeUInt16LE(m, o + 2); });
  const imod = Buffer.alloc(10);
  const igen = records(4, [[GEN.keyRange, 127 << 8], [GEN.sampleModes, 1], [GEN.sampleID, 0], [0, 0]],
    (b, o, [g, a]) => { b.writeUInt16LE(g, o); b.writeUInt16LE(a, o + 2); });
  const shdr = records(46, [['Wave', 0, length, period, length - period, rate, root, 1], ['EOS', 0, 0, 0, 0, 0, 0, 0]],
    (b, o, [n, start, end, ls, le, r, key, type]) => {
      name20(n).copy(b, o);
      b.writeUInt32LE(start, o + 20);
      b.writeUInt32LE(end, o + 24);
      b.writeUInt32LE(ls, o + 28);
      b.writeUInt32LE(le, o + 32);
      b.writeUInt32LE(r, o + 36);
      b.writeUInt8(key, o + 40);
      b.writeInt8(0, o + 41);
      b.writeUInt16LE(0, o + 42);
      b.writeUInt16LE(type, o + 44);
    });
  const ifil = Buffer.alloc(4);
  ifil.writeUInt16LE(2, 0);
  ifil.writeUInt16LE(1, 2);
  const info = list('INFO', [chunk('ifil', ifil), chunk('isng', Buffer.from('EMU8000\0')), chunk('INAM', Buffer.from('Test tones\0'))]);
  const sdta = list('sdta', [chunk('smpl', smpl)]);
  const pdta = list('pdta', [chunk('phdr', phdr), chunk('pbag', pbag), chunk('pmod', pmod), chunk('pgen', pgen),
    chunk('inst', inst), chunk('ibag', ibag), chunk('imod', imod), chunk('igen', igen), chunk('shdr', shdr)]);
  const body = Buffer.concat([Buffer.from('sfbk'), info, sdta, pdta]);
  return chunk('RIFF', body);
}

// Where notes start in `samples` (mono) and at what pitch: an onset is a
// 5 ms window whose level rises above a tenth of the loudest after a quiet
// one; its pitch is timed from its rising zero crossings over the 0.2 s after it.
function notesIn(samples, rate) {
  const win = Math.round(rate * 0.005);
  const levels = [];
  for (let i = 0; i + win <= samples.length; i += win) {
    let sum = 0;
    for (let j = i; j < i + win; ++j) sum += samples[j] * samples[j];
    levels.push(Math.sqrt(sum / win));
  }
  const loud = Math.max(...levels);
  const found = [];
  let quiet = true;
  for (let k = 0; k < levels.length; ++k) {
    if (quiet && levels[k] > loud * 0.1) {
      // The first sample of the window above the quiet level.
      let at = k * win;
      while (at < (k + 1) * win && Math.abs(samples[at]) < loud * 0.05) ++at;
      // Rising zero crossings, placed between samples, over 0.2 s from 20 ms in.
      const from = at + Math.round(rate * 0.02), to = Math.min(samples.length, from + Math.round(rate * 0.2));
      let first = -1, last = -1, periods = -1;
      for (let j = from + 1; j < to; ++j) {
        if (samples[j - 1] < 0 && samples[j] >= 0) {
          const x = j - 1 + samples[j - 1] / (samples[j - 1] - samples[j]);
          if (first < 0) first = x;
          last = x;
          ++periods;
        }
      }
      const hz = periods > 0 ? periods / ((last - first) / rate) : 0;
      found.push({ seconds: at / rate, hz });
      quiet = false;
    } else if (!quiet && levels[k] < loud * 0.02) {
      quiet = true;
    }
  }
  return found;
}

const hzOf = (key) => 440 * 2 ** ((key - 69) / 12);

module.exports = { makeSf2, notesIn, hzOf };
