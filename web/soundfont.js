// The composer's sound font: read in a Worker made from the bundled
// synthesiser (PELTRIX_SF_WORKER, the text web/build.sh writes into the
// page), which renders a MIDI file through it into PCM, a chunk at a time;
// the page plays the chunks one after another. The file never leaves the
// page. A sound font the synthesiser cannot read gives its reason and leaves
// the built-in synthesiser in place.
(function () {
  'use strict';
  let worker = null;
  let font = null;       // {name, presets} of the sound font in use
  let waiting = null;    // the font load's resolve
  let nextId = 1;
  const jobs = new Map();  // id -> {onChunk, done, fail}

  function start() {
    if (worker) return worker;
    // The Blob's URL stays valid for the page's life: the worker may fetch it late.
    const url = URL.createObjectURL(new Blob([PELTRIX_SF_WORKER], { type: 'text/javascript' }));
    worker = new Worker(url);
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'font') {
        const w = waiting;
        waiting = null;
        if (w) w(m);
        return;
      }
      const job = jobs.get(m.id);
      if (!job) return;
      if (m.type === 'pcm') job.onChunk(m.index, m.left, m.right);
      else if (m.type === 'done') { jobs.delete(m.id); job.done(); }
      else if (m.type === 'error') { jobs.delete(m.id); job.fail(new Error(m.error)); }
    };
    worker.onerror = (e) => {
      e.preventDefault();
      for (const job of jobs.values()) job.fail(new Error(e.message || 'the synthesiser stopped'));
      jobs.clear();
      if (waiting) { waiting({ ok: false, error: e.message || 'the synthesiser stopped' }); waiting = null; }
      worker.terminate();
      worker = null;
      font = null;
    };
    return worker;
  }

  // Reads a sound font (SF2, SF3 or DLS). Resolves to {ok, name, presets}
  // or {ok: false, error}; after a failure the built-in synthesiser plays.
  function load(bytes) {
    const copy = new Uint8Array(bytes).slice().buffer;
    return new Promise((resolve) => {
      if (waiting) waiting({ ok: false, error: 'another sound font was opened' });
      waiting = (m) => {
        font = m.ok ? { name: m.name, presets: m.presets } : null;
        resolve(m);
      };
      try {
        start().postMessage({ type: 'font', bytes: copy }, [copy]);
      } catch (e) {
        waiting = null;
        font = null;
        resolve({ ok: false, error: String(e.message || e) });
      }
    });
  }

  // Renders `midi` from `from` seconds for at most `seconds`, in chunks of
  // `chunk` seconds at `rate`; `onChunk(index, left, right)` takes each.
  // The worker keeps at most `ahead` chunks ahead of what `more` allowed.
  // The MIDI channels (1 to 16) in `muted` are not heard.
  function render(midi, { from = 0, seconds = Infinity, chunk = 1, rate = 44100, ahead = Infinity, muted = [], onChunk }) {
    const id = nextId++;
    const copy = new Uint8Array(midi).slice().buffer;
    let done, fail;
    const finished = new Promise((res, rej) => { done = res; fail = rej; });
    jobs.set(id, { onChunk, done, fail });
    start().postMessage({ type: 'render', id, midi: copy, from, seconds, chunk, rate, ahead, muted: [...muted] }, [copy]);
    return {
      finished,
      more: (n) => worker && worker.postMessage({ type: 'more', id, ahead: n }),
      stop: () => {
        if (worker) worker.postMessage({ type: 'stop', id });
        if (jobs.delete(id)) done();
      },
    };
  }

  // The whole rendering at once: {left, right, rate}, for a test or a file.
  // `how`: {muted, onProgress(fraction of `seconds`), started(job)}: the
  // job's `stop` ends it early, with what was rendered so far.
  async function renderAll(midi, from, seconds, rate = 44100, how = {}) {
    const parts = [];
    const job = render(midi, {
      from, seconds, rate, muted: how.muted,
      onChunk: (i, l, r) => {
        parts[i] = [l, r];
        if (how.onProgress) how.onProgress(Math.min(1, (i + 1) / seconds));
      },
    });
    if (how.started) how.started(job);
    await job.finished;
    const length = parts.reduce((n, p) => n + p[0].length, 0);
    const left = new Float32Array(length), right = new Float32Array(length);
    let at = 0;
    for (const [l, r] of parts) { left.set(l, at); right.set(r, at); at += l.length; }
    return { left, right, rate };
  }

  window.peltrixSoundFont = { load, render, renderAll, loaded: () => font, unload: () => { font = null; } };
})();
