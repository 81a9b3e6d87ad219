// The page's synthesiser: one Web Audio voice per note the driver plays,
// shaped by an envelope, its waveform chosen by the program's instrument
// family, with the channel's volume, pan and pitch bend (in the track's bend
// range) applied as they change. MIDI channel 10 is percussion: short noise
// bursts, with a falling tone under the drums. A tie is one note: the
// renderer hands it over whole.
(function () {
  'use strict';
  // Per family of eight programs: waveform, attack, decay, sustain level, release (seconds).
  const FAMILIES = [
    ['triangle', 0.003, 0.6, 0.25, 0.12],  // pianos
    ['sine', 0.002, 0.3, 0.1, 0.15],       // chromatic percussion
    ['square', 0.01, 0.05, 0.85, 0.06],    // organs
    ['sawtooth', 0.003, 0.4, 0.2, 0.1],    // guitars
    ['triangle', 0.005, 0.3, 0.6, 0.08],   // basses
    ['sawtooth', 0.08, 0.2, 0.8, 0.2],     // strings
    ['sawtooth', 0.06, 0.2, 0.8, 0.2],     // ensembles
    ['sawtooth', 0.02, 0.1, 0.75, 0.1],    // brass
    ['square', 0.02, 0.1, 0.75, 0.08],     // reeds
    ['sine', 0.03, 0.1, 0.8, 0.1],         // pipes
    ['square', 0.005, 0.1, 0.7, 0.08],     // synth leads
    ['triangle', 0.2, 0.3, 0.8, 0.3],      // synth pads
    ['sawtooth', 0.05, 0.3, 0.6, 0.2],     // synth effects
    ['triangle', 0.005, 0.3, 0.4, 0.1],    // ethnic
    ['sine', 0.002, 0.2, 0.05, 0.08],      // percussive
    ['sawtooth', 0.01, 0.2, 0.5, 0.1],     // sound effects
  ];
  const DRUM_RELEASE = 0.05;
  // The longest a voice sounds after its note ends.
  const MAX_RELEASE = Math.max(DRUM_RELEASE, ...FAMILIES.map((f) => f[4]));
  const TONED_DRUMS = new Set([35, 36, 41, 43, 45, 47, 48, 50]);  // kicks and toms

  const noiseBuffers = new WeakMap();
  function noise(ctx) {
    let b = noiseBuffers.get(ctx);
    if (!b) {
      b = ctx.createBuffer(1, ctx.sampleRate, ctx.sampleRate);
      const d = b.getChannelData(0);
      let seed = 22222;  // the same burst every time
      for (let i = 0; i < d.length; ++i) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        d[i] = (seed / 0x3fffffff) - 1;
      }
      noiseBuffers.set(ctx, b);
    }
    return b;
  }

  const cents = (bend, range) => ((bend - 64) / 64) * range * 100;
  const panOf = (value) => Math.max(-1, Math.min(1, (value - 64) / 63));
  const level = (velocity) => (velocity / 127) * (velocity / 127) * 0.22;

  // Applies the channel changes that fall while the note sounds.
  function automate(note, at, channelVolume, panner, detuned) {
    let range = note.bendRange, bend = note.bend;
    for (const c of note.changes) {
      const t = at(c.seconds);
      if (c.kind === 'volume') {
        channelVolume.gain.setValueAtTime(c.value / 127, t);
      } else if (c.kind === 'pan') {
        panner.pan.setValueAtTime(panOf(c.value), t);
      } else if (c.kind === 'bend' || c.kind === 'bendRange') {
        if (c.kind === 'bend') bend = c.value; else range = c.value;
        for (const d of detuned) d.setValueAtTime(cents(bend, range), t);
      }
    }
  }

  // Schedules the notes that sound from `from` seconds of the song on, the
  // song's time `from` falling at `when` on the context's clock. `volume` 0..1.
  function scheduleNote(ctx, out, note, from, when, volume) {
    if (note.velocity <= 0 || note.endSeconds <= from) return null;
    const at = (s) => when + Math.max(0, s - from);
    const start = at(note.startSeconds);
    const end = Math.max(at(note.endSeconds), start + 0.005);
    const drum = note.channel === 10;
    const [wave, attack, decay, sustain, release] = drum ? ['noise', 0.001, 0.12, 0, DRUM_RELEASE] : FAMILIES[Math.floor(note.program / 8) & 15];
    const peak = level(note.velocity) * volume;
    const gain = ctx.createGain();  // the envelope
    const channelVolume = ctx.createGain();
    channelVolume.gain.value = note.volume / 127;
    const panner = ctx.createStereoPanner();
    panner.pan.value = panOf(note.pan);
    gain.connect(channelVolume).connect(panner).connect(out);
    const g = gain.gain;
    g.setValueAtTime(0, start);
    // However slow the attack, a third of the peak within 5 ms: the note is
    // heard when it is due.
    if (attack > 0.005) g.linearRampToValueAtTime(peak / 3, start + 0.005);
    g.linearRampToValueAtTime(peak, start + attack);
    // A note shorter than its attack and decay is cut off where it ends.
    const held = Math.max(start + attack, Math.min(end, start + attack + decay));
    const decayed = peak * (sustain + (1 - sustain) * (1 - (held - start - attack) / decay));
    g.linearRampToValueAtTime(decayed, held);
    const sources = [];
    const detuned = [];
    let stop;
    if (drum) {
      // A burst: its length is the drum's, not the note's.
      const burstEnd = start + 0.012 + decay;
      stop = burstEnd + release;
      g.cancelScheduledValues(start);
      g.setValueAtTime(0, start);
      g.linearRampToValueAtTime(peak, start + 0.001);
      g.exponentialRampToValueAtTime(peak * 0.05, burstEnd);
      g.linearRampToValueAtTime(0, stop);
      const src = ctx.createBufferSource();
      src.buffer = noise(ctx);
      const filter = ctx.createBiquadFilter();
      filter.type = note.key >= 42 && note.key <= 59 && !TONED_DRUMS.has(note.key) ? 'highpass' : 'bandpass';
      filter.frequency.value = filter.type === 'highpass' ? 6000 : 300 + note.key * 25;
      src.connect(filter).connect(gain);
      sources.push(src);
      if (TONED_DRUMS.has(note.key)) {
        const tone = ctx.createOscillator();
        tone.type = 'sine';
        const f = 40 + (note.key - 35) * 8;
        tone.frequency.setValueAtTime(f * 2.5, start);
        tone.frequency.exponentialRampToValueAtTime(f, start + 0.06);
        tone.connect(gain);
        sources.push(tone);
      }
    } else {
      const released = Math.max(held, end);
      stop = released + release;
      g.setValueAtTime(decayed, released);
      g.linearRampToValueAtTime(0, stop);
      const osc = ctx.createOscillator();
      osc.type = wave;
      osc.frequency.value = 440 * Math.pow(2, (note.key - 69) / 12);
      osc.detune.value = cents(note.bend, note.bendRange);
      detuned.push(osc.detune);
      osc.connect(gain);
      sources.push(osc);
      automate(note, at, channelVolume, panner, detuned);
    }
    for (const s of sources) {
      s.start(start);
      s.stop(stop + 0.005);
    }
    return { sources, stop };
  }

  function schedule(ctx, out, notes, from, when, volume) {
    const voices = [];
    for (const n of notes) {
      const v = scheduleNote(ctx, out, n, from, when, volume);
      if (v) voices.push(v);
    }
    return voices;
  }

  // The whole song, {left, right, rate}, or null once `cancelled()` says so;
  // `onProgress(fraction)` after each part. A context processes every voice
  // scheduled in it for every block it renders, begun or not, so the notes
  // are rendered a few seconds of starts at a time, each part in a context
  // of its own that lasts until its last voice falls silent, and the parts
  // are added up: each voice is still made whole in one context.
  const PART = 4;  // seconds of note starts in a part
  async function renderPcm(notes, endSeconds, volume, { onProgress = () => {}, cancelled = () => false } = {}) {
    const rate = 44100;
    const total = Math.max(1, Math.ceil((endSeconds + MAX_RELEASE + 0.2) * rate));
    const left = new Float32Array(total), right = new Float32Array(total);
    const sorted = notes.filter((n) => n.velocity > 0).sort((a, b) => a.startSeconds - b.startSeconds);
    for (let i = 0, from = 0; i < sorted.length; from += PART) {
      if (cancelled()) return null;
      const part = [];
      while (i < sorted.length && sorted[i].startSeconds < from + PART) part.push(sorted[i++]);
      const first = Math.round(from * rate);
      const silent = part.reduce((t, n) => Math.max(t, silentFrom(n)), from) + 0.01;
      const frames = Math.min(total - first, Math.ceil((silent - from) * rate));
      if (!part.length || frames <= 0) continue;
      const ctx = new OfflineAudioContext(2, frames, rate);
      schedule(ctx, ctx.destination, part, from, 0, volume);
      const buf = await ctx.startRendering();
      const l = buf.getChannelData(0), r = buf.getChannelData(1);
      for (let k = 0; k < frames; ++k) {
        left[first + k] += l[k];
        right[first + k] += r[k];
      }
      onProgress(Math.min(1, (from + PART) / Math.max(endSeconds, PART)));
    }
    return { left, right, rate };
  }
  // The whole song as 16-bit stereo WAV bytes, or null when cancelled.
  async function renderWav(notes, endSeconds, volume, how) {
    const pcm = await renderPcm(notes, endSeconds, volume, how);
    return pcm && wav(pcm);
  }

  // {left, right, rate} as a WAV file's bytes.
  function wav(pcm) {
    const ch = [pcm.left, pcm.right];
    const n = pcm.left.length;
    const bytes = new DataView(new ArrayBuffer(44 + n * 4));
    const str = (at, s) => { for (let i = 0; i < s.length; ++i) bytes.setUint8(at + i, s.charCodeAt(i)); };
    str(0, 'RIFF'); bytes.setUint32(4, 36 + n * 4, true); str(8, 'WAVE'); str(12, 'fmt ');
    bytes.setUint32(16, 16, true); bytes.setUint16(20, 1, true); bytes.setUint16(22, 2, true);
    bytes.setUint32(24, pcm.rate, true); bytes.setUint32(28, pcm.rate * 4, true);
    bytes.setUint16(32, 4, true); bytes.setUint16(34, 16, true); str(36, 'data'); bytes.setUint32(40, n * 4, true);
    for (let i = 0, o = 44; i < n; ++i) {
      for (let c = 0; c < 2; ++c, o += 2) bytes.setInt16(o, Math.max(-1, Math.min(1, ch[c][i])) * 32767, true);
    }
    return new Uint8Array(bytes.buffer);
  }

  // When the voice of `note` has fallen silent, in song seconds.
  function silentFrom(note) {
    if (note.channel === 10) return note.startSeconds + 0.012 + 0.12 + DRUM_RELEASE;
    const f = FAMILIES[Math.floor(note.program / 8) & 15];
    return Math.max(note.endSeconds, note.startSeconds + 0.005, note.startSeconds + f[1]) + f[4];
  }

  window.peltrixSynth = { schedule, scheduleNote, renderPcm, renderWav, wav, silentFrom, MAX_RELEASE };
})();
