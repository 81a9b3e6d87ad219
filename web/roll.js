// The piano roll on a canvas the size of its view: the song's full width and
// height are only a scroll area, and each frame draws just the notes, bars
// and pattern calls in view, so a long song scrolls as freely as a short
// one. One lane per track, the played notes filled (velocity as opacity),
// the original's notes outlined beneath, pattern calls shaded; each lane
// named by its MIDI track's name, with the names of its C keys beside it.
// Its colours are the page's style's (--roll-*), light or dark as the system is.
(function () {
  'use strict';
  const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf',
    '#bcbd22', '#7f7f7f', '#393b79', '#637939', '#8c6d31', '#843c39', '#7b4173', '#3182bd'];
  const GUTTER = 104;  // lane names and the pitch axis
  const AXIS = 30;     // of it, the pitch axis at its right
  const RULER = 20;   // bar numbers
  const KEY = 4;      // pixels per key
  const LANE_GAP = 8;
  const MAX_WIDTH = 30e6;  // browsers stop scrolling further
  // The outline of a note the conversion changed, by the kind of change (as
  // the legend and the report's styles show them).
  const MARKS = {
    shortened: '#d97706', lengthened: '#059669', velocity: '#7c3aed', merged: '#dc2626', leftOut: '#0f172a',
    cut: '#db2777', doubled: '#0891b2', endEarlier: '#64748b',
  };

  // First index in `list` (sorted by `key`) whose key is >= v.
  function lowerBound(list, v, key) {
    let lo = 0, hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (key(list[mid]) < v) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  class Roll {
    constructor(box, space, canvas) {
      this.box = box;
      this.space = space;
      this.canvas = canvas;
      this.ctx = canvas.getContext('2d');
      this.song = null;
      this.pxPerTick = 1;
      this.cursor = -1;  // tick, or -1
      this.fromTick = 0;
      this.onPick = null;
      this.pending = false;
      this.marks = new Map();  // by track: {tick, key, kind}, sorted by tick
      this.names = new Map();  // track -> its MIDI track's name
      this.keyNames = [];      // key -> its name as the driver names it
      this.heard = () => true; // whether a track is heard (mute and solo)
      this.loop = null;        // {from, to} in ticks: the region played over and over
      this.gutter = GUTTER;
      this.colours = null;
      // The colours follow the system's scheme as it changes.
      if (window.matchMedia) {
        matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => { this.colours = null; this.requestDraw(); });
      }
      box.addEventListener('scroll', () => this.requestDraw());
      new ResizeObserver(() => this.requestDraw()).observe(box);
      canvas.addEventListener('click', (e) => {
        if (!this.song || e.offsetX < GUTTER) return;
        const tick = (this.box.scrollLeft + e.offsetX - GUTTER) / this.pxPerTick;
        if (this.onPick) this.onPick(this.barAt(tick));
      });
    }

    // The bar (a marker from the song's list) that holds `tick`.
    barAt(tick) {
      const bars = this.song.bars;
      const i = lowerBound(bars, tick + 1e-9, (b) => b.tick) - 1;
      return i >= 0 ? bars[i] : { tick: 0, seconds: 0, bar: 1 };
    }

    setSong(song) {
      const byTrack = (list) => {
        const out = new Map();
        for (const n of list) {
          if (!out.has(n.track)) out.set(n.track, []);
          out.get(n.track).push(n);
        }
        for (const l of out.values()) {
          l.sort((a, b) => a.start - b.start);
          l.longest = l.reduce((m, n) => Math.max(m, n.end - n.start), 0);
        }
        return out;
      };
      const notes = byTrack(song.notes);
      const original = byTrack(song.original || []);
      const calls = byTrack(song.calls.map((c) => ({ ...c, key: 0 })));
      let y = RULER + 2;
      let end = song.end;
      const lanes = song.tracks.map((t, i) => {
        let lo = 127, hi = 0;
        for (const list of [notes.get(t.track), original.get(t.track)]) {
          for (const n of list || []) {
            lo = Math.min(lo, n.key);
            hi = Math.max(hi, n.key);
            end = Math.max(end, n.end);
          }
        }
        if (lo > hi) lo = hi = 60;
        lo = Math.max(0, lo - 1);
        hi = Math.min(127, hi + 1);
        while ((hi - lo + 1) * KEY < 36) { if (lo > 0) --lo; if (hi < 127) ++hi; }
        const lane = {
          track: t.track, channel: t.channel, top: y, lo, hi, height: (hi - lo + 1) * KEY, colour: COLOURS[i % 16],
          notes: notes.get(t.track) || [], original: original.get(t.track) || [], calls: calls.get(t.track) || [],
        };
        y += lane.height + LANE_GAP;
        return lane;
      });
      this.song = song;
      this.lanes = lanes;
      this.height = y;
      this.end = end;
      this.cursor = -1;
      this.fromTick = 0;
      // Start with about sixteen bars in view.
      const view = Math.max(200, this.box.clientWidth - GUTTER);
      this.pxPerTick = Math.max(view / Math.max(1, Math.min(end, song.ticksPerQuarter * 64)), 0.02);
      this.box.scrollLeft = 0;
      this.box.scrollTop = 0;
      // As tall as the lanes, up to what the first screen leaves (the
      // style's max-height).
      this.box.style.height = `${Math.max(140, y + 24)}px`;
      this.layout();
      this.draw();
    }

    // Marks the notes a conversion changed: {track, tick (in the roll's
    // ticks), key, kind}, kind one of MARKS.
    setMarks(marks) {
      this.marks = new Map();
      for (const m of marks) {
        if (!this.marks.has(m.track)) this.marks.set(m.track, []);
        this.marks.get(m.track).push(m);
      }
      for (const l of this.marks.values()) l.sort((a, b) => a.tick - b.tick);
      this.requestDraw();
    }

    // Brings `tick` of track `track` into view, a little from the left edge.
    scrollTo(track, tick) {
      if (!this.song) return;
      const view = this.box.clientWidth - GUTTER;
      this.box.scrollLeft = Math.max(0, tick * this.pxPerTick - view * 0.1);
      const lane = this.lanes.find((l) => l.track === track);
      if (lane) this.box.scrollTop = Math.max(0, lane.top - RULER - 4);
      this.requestDraw();
    }

    zoom(factor) {
      if (!this.song) return;
      const view = this.box.clientWidth - GUTTER;
      const centre = (this.box.scrollLeft + view / 2) / this.pxPerTick;
      this.pxPerTick = Math.min(8, Math.max(0.005, this.pxPerTick * factor));
      if (this.end * this.pxPerTick > MAX_WIDTH) this.pxPerTick = MAX_WIDTH / this.end;
      this.layout();
      this.box.scrollLeft = Math.max(0, centre * this.pxPerTick - view / 2);
      this.draw();
    }

    layout() {
      this.space.style.width = `${Math.ceil(GUTTER + this.end * this.pxPerTick + 40)}px`;
      this.space.style.height = `${Math.ceil(this.height)}px`;
    }

    // Keeps `tick` in view while playing.
    follow(tick) {
      const x = tick * this.pxPerTick;
      const view = this.box.clientWidth - GUTTER;
      if (x < this.box.scrollLeft || x > this.box.scrollLeft + view * 0.9) this.box.scrollLeft = Math.max(0, x - view * 0.1);
    }

    requestDraw() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.draw();
      });
    }

    // The style's colours for the roll, read once per scheme.
    palette() {
      if (!this.colours) {
        const style = getComputedStyle(this.box);
        const v = (name) => style.getPropertyValue(`--roll-${name}`).trim();
        this.colours = {
          lane: v('lane'), text: v('text'), muted: v('muted'), call: v('call'), callText: v('call-text'), outline: v('outline'),
          grid: v('grid'), ruler: v('ruler'), tempo: v('tempo'), border: v('border'), loop: v('loop'),
        };
      }
      return this.colours;
    }

    draw() {
      const w = this.box.clientWidth, h = this.box.clientHeight;
      const dpr = window.devicePixelRatio || 1;
      if (this.canvas.width !== Math.round(w * dpr) || this.canvas.height !== Math.round(h * dpr)) {
        this.canvas.width = Math.round(w * dpr);
        this.canvas.height = Math.round(h * dpr);
        this.canvas.style.width = `${w}px`;
        this.canvas.style.height = `${h}px`;
      }
      const c = this.ctx;
      c.setTransform(dpr, 0, 0, dpr, 0, 0);
      c.clearRect(0, 0, w, h);
      if (!this.song) return;
      const px = this.pxPerTick, sx = this.box.scrollLeft, sy = this.box.scrollTop;
      const t0 = sx / px, t1 = (sx + w - GUTTER) / px;
      const X = (tick) => GUTTER + tick * px - sx;
      c.font = '11px system-ui, sans-serif';
      c.textBaseline = 'middle';
      const k = this.palette();

      // Lanes, pattern calls, notes: clipped to the area right of the labels.
      c.save();
      c.beginPath();
      c.rect(GUTTER, RULER, w - GUTTER, h - RULER);
      c.clip();
      for (const lane of this.lanes) {
        const top = lane.top - sy;
        if (top > h || top + lane.height < RULER) continue;
        c.fillStyle = k.lane;
        c.fillRect(GUTTER, top, w - GUTTER, lane.height);
        const Y = (key) => top + (lane.hi - key) * KEY;
        // A lane not heard (muted, or another soloed) is drawn faint.
        const heard = this.heard(lane.track);
        for (const call of lane.calls) {
          if (call.end < t0 || call.start > t1) continue;
          const x = X(call.start), width = Math.max(1, (call.end - call.start) * px);
          c.fillStyle = k.call;
          c.fillRect(x, top, width, lane.height);
          // A label within its own call, or none: calls never overlap, so
          // neither do their labels.
          if (width > 24) {
            c.save();
            c.beginPath();
            c.rect(x, top, width - 3, lane.height);
            c.clip();
            c.fillStyle = k.callText;
            c.fillText(call.label, x + 3, top + 7);
            c.restore();
          }
        }
        if (!heard) c.globalAlpha = 0.25;
        c.strokeStyle = k.outline;
        c.lineWidth = 1;
        const orig = lane.original;
        for (let i = lowerBound(orig, t0 - orig.longest, (n) => n.start); i < orig.length && orig[i].start <= t1; ++i) {
          const n = orig[i];
          if (n.end < t0) continue;
          c.strokeRect(X(n.start) + 0.5, Y(n.key) + 0.5, Math.max(1, (n.end - n.start) * px) - 1, KEY - 1);
        }
        c.fillStyle = lane.colour;
        const notes = lane.notes;
        for (let i = lowerBound(notes, t0 - notes.longest, (n) => n.start); i < notes.length && notes[i].start <= t1; ++i) {
          const n = notes[i];
          if (n.end < t0) continue;
          c.globalAlpha = (0.3 + 0.7 * (n.velocity / 127)) * (heard ? 1 : 0.25);
          c.fillRect(X(n.start), Y(n.key), Math.max(1, (n.end - n.start) * px), KEY);
        }
        c.globalAlpha = 1;
        const marks = this.marks.get(lane.track) || [];
        c.lineWidth = 2;
        for (let i = lowerBound(marks, t0 - 8 / px, (m) => m.tick); i < marks.length && marks[i].tick <= t1; ++i) {
          const m = marks[i];
          if (m.key < lane.lo || m.key > lane.hi) continue;
          c.strokeStyle = MARKS[m.kind] || '#000';
          c.setLineDash(m.kind === 'leftOut' || m.kind === 'doubled' ? [2, 2] : []);
          c.strokeRect(X(m.tick) - 2, Y(m.key) - 2, Math.max(6, 4 * px), KEY + 4);
        }
        c.setLineDash([]);
        c.lineWidth = 1;
      }
      // Bar lines, every so many bars that the widest number fits between two.
      const bars = this.song.bars;
      const widest = c.measureText(String(bars.length ? bars[bars.length - 1].bar : 1)).width + 8;
      const every = Math.max(1, Math.ceil(widest / Math.max(1e-9, this.song.ticksPerQuarter * 4 * px)));
      c.strokeStyle = k.grid;
      for (let i = Math.max(0, lowerBound(bars, t0, (b) => b.tick) - 1); i < bars.length && bars[i].tick <= t1; ++i) {
        if ((bars[i].bar - 1) % every !== 0) continue;
        c.beginPath();
        c.moveTo(Math.round(X(bars[i].tick)) + 0.5, RULER);
        c.lineTo(Math.round(X(bars[i].tick)) + 0.5, h);
        c.stroke();
      }
      // The loop, where playing starts, and the cursor.
      if (this.loop) {
        c.fillStyle = k.loop;
        c.fillRect(X(this.loop.from), RULER, (this.loop.to - this.loop.from) * px, h - RULER);
      }
      c.fillStyle = 'rgba(240, 160, 32, 0.9)';
      c.fillRect(X(this.fromTick) - 1, RULER, 2, h - RULER);
      if (this.cursor >= 0) {
        c.fillStyle = '#e0261b';
        c.fillRect(X(this.cursor) - 1, RULER, 2, h - RULER);
      }
      c.restore();

      // The ruler: bar numbers and tempo changes, none written over another.
      c.fillStyle = k.ruler;
      c.fillRect(0, 0, w, RULER);
      c.save();
      c.beginPath();
      c.rect(GUTTER, 0, w - GUTTER, RULER);
      c.clip();
      if (this.loop) {
        c.fillStyle = k.loop;
        c.fillRect(X(this.loop.from), 0, (this.loop.to - this.loop.from) * px, RULER);
      }
      c.fillStyle = k.text;
      for (let i = Math.max(0, lowerBound(bars, t0, (b) => b.tick) - 1); i < bars.length && bars[i].tick <= t1; ++i) {
        if ((bars[i].bar - 1) % every === 0) c.fillText(String(bars[i].bar), X(bars[i].tick) + 2, 7);
      }
      c.fillStyle = k.tempo;
      let free = -Infinity;
      for (const t of this.song.tempos) {
        if (t.tick < t0 - 200 / px || t.tick > t1) continue;
        const label = `♩=${t.bpm}`;
        const x = X(t.tick) + 2;
        if (x < free) continue;
        c.fillText(label, x, 16);
        free = x + c.measureText(label).width + 4;
      }
      c.restore();
      // The lane names and the pitch axis.
      c.fillStyle = k.ruler;
      c.fillRect(0, RULER, GUTTER, h - RULER);
      c.save();
      c.beginPath();
      c.rect(0, RULER, GUTTER, h - RULER);
      c.clip();
      for (const lane of this.lanes) {
        const top = lane.top - sy;
        if (top > h || top + lane.height < RULER) continue;
        c.fillStyle = lane.colour;
        c.fillRect(0, top, 4, lane.height);
        const name = this.names.get(lane.track);
        c.fillStyle = this.heard(lane.track) ? k.text : k.muted;
        this.fitText(name ? `${lane.track} ${name}` : `T${lane.track}`, 8, top + 7, GUTTER - AXIS - 10);
        c.fillStyle = k.muted;
        c.fillText(`ch ${lane.channel}`, 8, top + 19);
        // Each C the lane holds, at its row, where it does not crowd the lane's top.
        c.textAlign = 'right';
        for (let key = lane.lo; key <= lane.hi; ++key) {
          if (key % 12 !== 0 || !this.keyNames[key]) continue;
          const y = top + (lane.hi - key) * KEY + KEY / 2;
          c.fillRect(GUTTER - 4, y, 4, 1);
          c.fillText(this.keyNames[key], GUTTER - 6, y);
        }
        c.textAlign = 'left';
      }
      c.restore();
      c.strokeStyle = k.border;
      c.strokeRect(GUTTER - 0.5, 0, 0, h);
    }

    // Text cut to `width` pixels, with an ellipsis where it was cut.
    fitText(text, x, y, width) {
      const c = this.ctx;
      if (c.measureText(text).width <= width) {
        c.fillText(text, x, y);
        return;
      }
      let n = text.length;
      while (n > 1 && c.measureText(`${text.slice(0, n)}…`).width > width) --n;
      c.fillText(`${text.slice(0, n)}…`, x, y);
    }
  }

  window.PeltrixRoll = Roll;
})();
