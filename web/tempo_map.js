// A MIDI file's own time: its division and tempo changes, read from the
// bytes, so that a tick becomes a second and back as a player of that file
// times it (120 beats per minute until the first change). The page uses it to
// start the original and the driver's version at the same bar and beat.
(function () {
  'use strict';

  // {division, tempos: [{tick, usec}]} of a Standard MIDI File, or null
  // when the bytes hold none the page can time.
  function read(bytes) {
    const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const tag = (at, s) => at + 4 <= b.length && String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]) === s;
    const be = (at, n) => { let v = 0; for (let i = 0; i < n; ++i) v = v * 256 + b[at + i]; return v; };
    let at = tag(0, 'MThd') ? 0 : tag(128, 'MThd') ? 128 : -1;
    if (at < 0 || at + 14 > b.length) return null;
    const division = be(at + 12, 2);
    if (division === 0 || division >= 0x8000) return null;
    at += 8 + be(at + 4, 4);
    const tempos = [];
    while (at + 8 <= b.length) {
      const end = Math.min(b.length, at + 8 + be(at + 4, 4));
      if (tag(at, 'MTrk')) {
        let p = at + 8, tick = 0, running = 0;
        const vlq = () => { let v = 0; for (let k = 0; k < 4 && p < end; ++k) { const c = b[p++]; v = v * 128 + (c & 127); if (c < 128) break; } return v; };
        while (p < end) {
          tick += vlq();
          let s = b[p];
          if (s >= 0x80) ++p; else s = running;
          if (s === 0xff) {
            const type = b[p++], len = vlq();
            if (type === 0x51 && len >= 3) tempos.push({ tick, usec: be(p, 3) });
            p += len;
            if (type === 0x2f) break;
          } else if (s === 0xf0 || s === 0xf7) {
            p += vlq();
          } else if (s >= 0x80) {
            running = s;
            p += (s & 0xf0) === 0xc0 || (s & 0xf0) === 0xd0 ? 1 : 2;
          } else {
            break;  // data with no status to run on: the track ends here for timing
          }
        }
      }
      at = end;
    }
    tempos.sort((x, y) => x.tick - y.tick);
    return { division, tempos };
  }

  // Seconds at a tick and the tick at a second, by the map's tempos.
  function timing(map) {
    const steps = [{ tick: 0, seconds: 0, usec: 500000 }];
    for (const t of map.tempos) {
      const last = steps[steps.length - 1];
      const seconds = last.seconds + (t.tick - last.tick) * last.usec / 1e6 / map.division;
      if (t.tick === last.tick) steps[steps.length - 1] = { tick: t.tick, seconds: last.seconds, usec: t.usec || 1 };
      else steps.push({ tick: t.tick, seconds, usec: t.usec || 1 });
    }
    const find = (key, v) => {
      let i = 0;
      while (i + 1 < steps.length && steps[i + 1][key] <= v) ++i;
      return steps[i];
    };
    return {
      division: map.division,
      secondsAt: (tick) => { const s = find('tick', tick); return s.seconds + (tick - s.tick) * s.usec / 1e6 / map.division; },
      tickAt: (seconds) => { const s = find('seconds', seconds); return s.tick + (seconds - s.seconds) * 1e6 / s.usec * map.division; },
    };
  }

  window.peltrixTempo = { read, timing };
})();
