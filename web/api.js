// window.peltrix: the converter and the renderer compiled into this page,
// called with the words of their command lines. The page uses nothing else,
// and neither do the tests.
//   await peltrix.ready;
//   const c = peltrix.convert(midiBytes, ["song.mid", "-X"]);
//   const r = peltrix.render(c.output, [c.outputName], midiBytes);
//   const table = peltrix.options();          (the converter's; peltrix.renderOptions() the renderer's)
//   const c = await peltrix.work.convert(midiBytes, ["song.mid"]);   (the same in a Worker)
//
// The calls themselves (peltrixCore) run both in the page and in the Worker
// that peltrix.work starts from their own source text, with the module
// compiled once and shared.

// The converter and the renderer over a module instantiated from `compiled`
// (a promise of the WebAssembly.Module).
function peltrixCore(compiled) {
  'use strict';
  // The result fields of web/binding.cpp, by number.
  const F = {
    output: 0, outputName: 1, console: 2, message: 3, diagnostics: 4, svg: 5, notes: 6, changes: 7,
    tempos: 8, bars: 9, calls: 10, callLabels: 11, original: 12, tracks: 13, song: 14, report: 15, words: 16,
    changeList: 17, changeWords: 18, reportFile: 19,
  };
  const FIELD_COUNT = 20;
  const CHANGE_KINDS = ['program', 'volume', 'pan', 'bend', 'bendRange'];
  const NO_CHANGES = Object.freeze([]);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');
  let mod = null;

  // The module's copy of `bytes`, or 0 when it cannot hold them.
  function copyIn(bytes) {
    const p = mod._malloc(Math.max(1, bytes.length));
    if (p) mod.HEAPU8.set(bytes, p);
    return p;
  }

  // Each word followed by a NUL.
  function wordBytes(words) {
    const parts = words.map((w) => encoder.encode(String(w)));
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length + 1, 0));
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.length + 1;
    }
    return all;
  }
  // The files a run may name besides the song ({name: bytes} or a Map), as
  // web/binding.cpp reads them: per file its name, a NUL, its size in four
  // bytes (lowest first) and its bytes.
  function fileBytes(files) {
    const entries = files instanceof Map ? [...files] : Object.entries(files || {});
    const parts = entries.map(([name, data]) => [encoder.encode(String(name)), asBytes(data)]);
    const all = new Uint8Array(parts.reduce((n, [name, b]) => n + name.length + 5 + b.length, 0));
    let at = 0;
    for (const [name, b] of parts) {
      all.set(name, at);
      at += name.length + 1;
      new DataView(all.buffer).setUint32(at, b.length, true);
      all.set(b, at + 4);
      at += 4 + b.length;
    }
    return all;
  }
  // The fields of a call made elsewhere (a Worker's), while its result is
  // shaped here; null: the module's own.
  let held = null;
  function field(f) {
    if (held) return held[f] === undefined ? null : held[f];
    const n = mod._pt_field_size(f);
    if (n < 0) return null;
    const p = mod._pt_field(f);
    return mod.HEAPU8.slice(p, p + n);
  }
  function text(f) {
    const b = field(f);
    return b === null ? '' : decoder.decode(b);
  }
  function numbers(f) {
    const b = field(f);
    return b === null ? new Float64Array(0) : new Float64Array(b.buffer, 0, b.length / 8);
  }
  function asBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (typeof data === 'string') return encoder.encode(data);
    return new Uint8Array(data);
  }
  // Calls into the module with the byte strings copied in, freeing them after.
  // A trap (the module out of memory, say) leaves it unusable: the call
  // reports it as a failure and a fresh module is made for the next one.
  function call(fn, buffers) {
    const ptrs = [];
    try {
      for (const b of buffers) {
        const p = b === null ? 0 : copyIn(b);
        if (b !== null && !p) throw new Trap(new Error('out of memory for the file'));
        ptrs.push(p);
      }
      const args = [];
      buffers.forEach((b, i) => args.push(ptrs[i], b === null ? 0 : b.length));
      return fn(...args);
    } catch (e) {
      if (e instanceof Trap) throw e;
      mod = null;
      api.ready = start();
      throw new Trap(e);
    } finally {
      if (mod) ptrs.forEach((p) => p && mod._free(p));
    }
  }
  class Trap extends Error {
    constructor(cause) { super(cause && cause.message ? cause.message : String(cause)); }
  }
  const trapped = (who, e) => ({ status: 2, diagnostics: `${who}: stopped: ${e.message}\n` });
  function needReady() {
    if (!mod) throw new Error('peltrix: await peltrix.ready first');
  }

  // Each call below runs in two steps: the call leaves its status and
  // fields in the module (or gives the whole result of a module that
  // stopped), and its shape makes them the result. A Worker runs the first
  // and the page the second (raw and shape, below).
  const calls = {
    // `files` maps the names the words give other files to their bytes: the
    // song text --edited names ({"old.s": textBytes}).
    convert(bytes, words, files) {
      try {
        return call(mod._pt_convert, [asBytes(bytes), wordBytes(words), fileBytes(files)]);
      } catch (e) {
        if (!(e instanceof Trap)) throw e;
        return { output: null, outputName: '', console: '', message: '', report: null, ...trapped('peltrix', e) };
      }
    },
    render(asmBytes, words, original) {
      const orig = original === undefined || original === null ? null : asBytes(original);
      try {
        return call(mod._pt_render, [asBytes(asmBytes), wordBytes(words), orig]);
      } catch (e) {
        if (!(e instanceof Trap)) throw e;
        return { midi: null, svg: null, ...trapped('peltrix-render', e) };
      }
    },
    // The song as a MIDI file to edit, and the peltrix command that converts
    // it back to the same text; `words` as peltrix-render takes them, --edit included.
    edit(asmBytes, words) {
      try {
        return call(mod._pt_edit, [asBytes(asmBytes), wordBytes(words)]);
      } catch (e) {
        if (!(e instanceof Trap)) throw e;
        return { midi: null, ...trapped('peltrix-render', e) };
      }
    },
  };
  const ran = (type) => (...args) => {
    needReady();
    const status = calls[type](...args);
    return typeof status === 'number' ? shapes[type](status) : status;
  };
  const convert = ran('convert'), render = ran('render'), edit = ran('edit');
  function converted(status) {
    return {
      status,
      output: field(F.output),
      outputName: text(F.outputName),
      console: text(F.console),
      message: text(F.message),
      diagnostics: text(F.diagnostics),
      // What the conversion changed (peltrix/report.h), or null when it failed.
      report: reportOf(),
      // The bytes of the file --report=FILE names, as the command writes it, or null.
      reportFile: field(F.reportFile),
    };
  }
  // The report: JSON but for the note changes, which come as numbers and
  // lines (web/binding.cpp) and are put back in their tracks here.
  function reportOf() {
    const json = field(F.report);
    if (json === null) return null;
    const report = JSON.parse(decoder.decode(json));
    const { kinds } = report;
    const keyNames = keys();
    delete report.kinds;
    for (const t of report.tracks) t.changes = [];
    const v = numbers(F.changeList);
    const words = text(F.changeWords).split('\n');
    for (let o = 0, i = 0; o < v.length; o += 11, ++i) {
      report.tracks[v[o]].changes.push({
        kind: kinds[v[o + 1]], tick: v[o + 2], bar: v[o + 3], beat: v[o + 4], key: v[o + 5], name: keyNames[v[o + 5]],
        before: v[o + 6], after: v[o + 7], clocks: v[o + 8], count: v[o + 9], gap: v[o + 10] === 1, words: words[i],
      });
    }
    return report;
  }

  function notesOf() {
    const n = numbers(F.notes);
    const ch = numbers(F.changes);
    const notes = new Array(n.length / 15);
    for (let i = 0, o = 0; i < notes.length; ++i, o += 15) {
      let changes = NO_CHANGES;
      const count = n[o + 14];
      if (count > 0) {
        changes = [];
        for (let j = n[o + 13], k = 0; k < count; ++j, ++k) {
          changes.push({ tick: ch[j * 4], seconds: ch[j * 4 + 1], kind: CHANGE_KINDS[ch[j * 4 + 2]], value: ch[j * 4 + 3] });
        }
      }
      notes[i] = {
        track: n[o], channel: n[o + 1] + 1, key: n[o + 2], velocity: n[o + 3], program: n[o + 4],
        start: n[o + 5], end: n[o + 6], startSeconds: n[o + 7], endSeconds: n[o + 8],
        volume: n[o + 9], pan: n[o + 10], bend: n[o + 11], bendRange: n[o + 12], changes,
      };
    }
    return notes;
  }
  function records(f, names) {
    const v = numbers(f);
    const out = [];
    for (let o = 0; o < v.length; o += names.length) {
      const r = {};
      names.forEach((name, i) => { r[name] = v[o + i]; });
      out.push(r);
    }
    return out;
  }

  function rendered(status) {
    const result = { status, midi: field(F.output), svg: null, diagnostics: text(F.diagnostics) };
    if (status !== 0 || result.midi === null) return result;
    const svg = field(F.svg);
    result.svg = svg === null ? null : decoder.decode(svg);
    result.midiName = text(F.outputName);
    result.notes = notesOf();
    result.tempos = records(F.tempos, ['tick', 'seconds', 'bpm']);
    result.bars = records(F.bars, ['tick', 'seconds', 'bar', 'beat']);
    const labels = text(F.callLabels).split('\n');
    result.calls = records(F.calls, ['track', 'start', 'end', 'label']).map((c) => ({ ...c, label: labels[c.label] }));
    result.original = records(F.original, ['track', 'key', 'velocity', 'start', 'end']);
    result.tracks = records(F.tracks, ['track', 'channel', 'end']).map((t) => ({ ...t, channel: t.channel + 1 }));
    const song = numbers(F.song);
    result.ticksPerQuarter = song[0];
    result.end = song[1];
    result.endSeconds = song[2];
    return result;
  }
  function exported(status) {
    return { status, midi: field(F.output), midiName: text(F.outputName), command: text(F.message),
             words: status === 0 ? wordList(F.words) : null, diagnostics: text(F.diagnostics) };
  }
  function wordList(f) {
    const all = text(f);
    return all === '' ? [] : all.slice(0, -1).split('\0');
  }
  // The settings a song text records, as the words of the peltrix command
  // that gives them (after the two file names); null when the text's symbol
  // block cannot be read.
  function textWords(asmBytes) {
    needReady();
    return call(mod._pt_text_words, [asBytes(asmBytes)]) === 0 ? wordList(F.words) : null;
  }
  // The words as one command line: quoted for the Windows prompt when
  // `shell` is "windows", for sh otherwise.
  function commandLine(words, shell) {
    needReady();
    call((p, n) => mod._pt_command_line(p, n, shell === 'windows' ? 1 : 0), [wordBytes(words)]);
    return text(F.output);
  }
  // The converter's options that have a control on the page, as its rows
  // state them: flag, spelling, argument, range, help line, the caption of
  // the control and the number it starts at.
  function options() {
    needReady();
    mod._pt_options();
    return JSON.parse(text(F.output));
  }
  // The names of the 128 keys as the driver names them ("C3" is key 60).
  // Read once the module starts.
  let keyList = null;
  function keys() {
    needReady();
    return keyList;
  }
  // The renderer's options that have a control on the page, in the same
  // form as the converter's.
  function renderOptions() {
    needReady();
    mod._pt_render_options();
    return JSON.parse(text(F.output));
  }
  // A fresh instance of the compiled module. Without WebAssembly `ready`
  // fails with the reason; the page tells of it itself, so a failed start is
  // no unhandled rejection.
  const start = () => {
    const ready = compiled.then((module) => PeltrixModule({
      locateFile: () => 'about:blank',
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
        return {};
      },
    })).then((m) => {
      mod = m;
      mod._pt_key_names();
      keyList = JSON.parse(text(F.output));
    });
    ready.catch(() => {});
    return ready;
  };
  // A MIDI file's own time: {division, tempos: [{tick, usec}]} in tick order,
  // read by the library as a player of the file keeps it; null when the bytes
  // hold no header with ticks per quarter note.
  function tempoMap(bytes) {
    needReady();
    const status = call(mod._pt_tempo_map, [asBytes(bytes)]);
    if (status !== 0) return null;
    const map = JSON.parse(text(F.output));
    return { division: map.division, tempos: map.tempos.map(([tick, usec]) => ({ tick, usec })) };
  }

  // The same calls for a Worker: the status and the fields as bytes, which
  // `shape` makes into the call's result where it is wanted, so that only
  // bytes cross between the two (objects by the hundred thousand would cost
  // more to copy than to make).
  const shapes = { convert: converted, render: rendered, edit: exported };
  function raw(type, args) {
    if (!calls[type]) return { result: api[type](...args) };
    needReady();
    const status = calls[type](...args);
    if (typeof status !== 'number') return { result: status };
    const fields = [];
    for (let f = 0; f < FIELD_COUNT; ++f) fields.push(field(f));
    return { status, fields };
  }
  function shape(type, r) {
    if ('result' in r) return r.result;
    held = r.fields;
    try {
      return shapes[type](r.status);
    } finally {
      held = null;
    }
  }
  const api = {
    ready: start(), convert, render, edit, options, renderOptions, tempoMap, textWords, commandLine, keyNames: keys, raw, shape,
  };
  return api;
}

// The Worker's side: calls of peltrix.work answered one at a time.
function peltrixWorkerMain() {
  'use strict';
  let core = null;
  self.onmessage = async (e) => {
    const m = e.data;
    if (m.type === 'start') {
      core = peltrixCore(Promise.resolve(m.module));
      return;
    }
    await core.ready;
    const raw = core.raw(m.type, m.args);
    self.postMessage({ id: m.id, raw }, raw.fields ? raw.fields.filter((f) => f).map((f) => f.buffer) : []);
  };
}

(function () {
  'use strict';
  // The module's code as the build wrote it into the page (see web/build.sh),
  // compiled once for the page and its Worker.
  const compiled = typeof WebAssembly !== 'object'
    ? Promise.reject(new Error('this browser has no WebAssembly'))
    : WebAssembly.compile(Uint8Array.from(atob(PELTRIX_WASM), (c) => c.charCodeAt(0)));
  compiled.catch(() => {});
  const peltrix = peltrixCore(compiled);

  // The long calls in a Worker, so that the page answers while they run:
  // each returns a promise of what the call in the page returns. `cancel`
  // stops what runs (its promise fails with an Error named "Cancelled");
  // the next call starts a fresh Worker.
  let worker = null;
  let source = null;
  let nextId = 1;
  const pending = new Map();  // id -> {resolve, reject}
  function stopWorker(error) {
    if (worker) worker.terminate();
    worker = null;
    for (const p of pending.values()) p.reject(error);
    pending.clear();
  }
  function workerNow(module) {
    if (worker) return worker;
    if (!source) {
      source = URL.createObjectURL(new Blob([
        `${peltrixModuleSource}\nvar PeltrixModule = peltrixModuleSource();\n${peltrixCore}\n(${peltrixWorkerMain})();\n`,
      ], { type: 'text/javascript' }));
    }
    worker = new Worker(source);
    worker.onmessage = (e) => {
      const p = pending.get(e.data.id);
      pending.delete(e.data.id);
      if (p) p.resolve(peltrix.shape(p.type, e.data.raw));
    };
    worker.onerror = (e) => {
      e.preventDefault();
      stopWorker(new Error(e.message || 'the worker stopped'));
    };
    worker.postMessage({ type: 'start', module });
    return worker;
  }
  const inWorker = (type) => (...args) => compiled.then((module) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject, type });
    workerNow(module).postMessage({ id, type, args });
  }));
  function cancel() {
    const e = new Error('cancelled');
    e.name = 'Cancelled';
    stopWorker(e);
  }
  peltrix.work = {
    convert: inWorker('convert'), render: inWorker('render'), edit: inWorker('edit'), textWords: inWorker('textWords'), cancel,
    busy: () => pending.size > 0,
  };
  window.peltrix = peltrix;
})();
