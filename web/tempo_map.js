// A MIDI file's own time: its division and tempo changes (peltrix.tempoMap
// reads them), so that a tick becomes a second and back as a player of that
// file times it (120 beats per minute until the first change). The page uses
// it to start the original and the driver's version at the same bar and beat.
(function () {
  'use strict';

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

  window.peltrixTempo = { timing };
})();
