// The page: a song in, the converter's words out, the roll drawn, the
// assembler text shown, the song played. Everything goes through
// window.peltrix, as a script of the user's own would.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const decoder = new TextDecoder('utf-8');
  const state = {
    midi: null, midiName: '', asm: null, asmName: '', converted: null, rendered: null, timings: {},
    // The song text an edited export is converted back with: {name, bytes}.
    text: null,
    // The option words in place before a text set the controls to its own,
    // given back to the next MIDI file opened alone.
    ownOptions: null,
  };
  const roll = new PeltrixRoll($('roll'), $('roll-space'), $('roll-canvas'));

  // What this browser lacks of what the page needs, told in one line at the
  // top instead of an empty page.
  const lacking = [];
  if (typeof WebAssembly !== 'object') lacking.push('WebAssembly (which runs the converter)');
  if (!window.AudioContext) lacking.push('Web Audio (which plays the song)');
  if (typeof Worker !== 'function') lacking.push('Workers (which play a sound font)');
  if (lacking.length) {
    const what = lacking.length === 1 ? lacking[0] : `${lacking.slice(0, -1).join(', ')} and ${lacking[lacking.length - 1]}`;
    $('lacks').textContent = `This browser lacks ${what}: ${typeof WebAssembly !== 'object'
      ? 'the page cannot convert here; open it in a current Firefox, Chromium or Safari.'
      : 'the rest of the page works.'}`;
    $('lacks').hidden = false;
  }

  // --- The command line -------------------------------------------------
  // The controls follow the converter's option table (peltrix.options()):
  // a field for an option with an argument, a box for a switch, each with
  // the id opt-<letter or name>, in the table's order, which is also the
  // order of the words.
  let optionTable = [];
  const optionId = (o) => `opt-${o.letter || o.name}`;
  function buildOptions() {
    // The renderer's --loops takes what its option table allows.
    const loops = peltrix.renderOptions().find((o) => o.flag === '--loops');
    $('loops').min = String(loops.lo);
    $('loops').max = String(loops.hi);
    optionTable = peltrix.options();
    for (const o of optionTable) {
      const label = document.createElement('label');
      label.title = o.help;
      const input = document.createElement('input');
      input.id = optionId(o);
      if (o.arg === 'none') {
        input.type = 'checkbox';
        label.append(input, ` ${o.spelling} ${o.caption}`);
        $('option-checks').append(label);
        continue;
      }
      if (o.arg === 'text') {
        Object.assign(input, { type: 'text', spellcheck: false, autocomplete: 'off' });
      } else {
        Object.assign(input, { type: 'number', inputMode: 'numeric' });
        if (o.arg === 'count') Object.assign(input, { min: o.lo, max: o.hi, placeholder: String(o.lo) });
      }
      if (o.default !== '') input.value = o.default;
      else if (o.arg === 'number') input.placeholder = 'off';
      label.append(`${o.caption} (${o.flag}${o.arg === 'number' && o.default === '' ? ', empty: off' : ''}) `, input);
      $('option-grid').append(label);
    }
  }
  // The controls' words; `over` gives some options another value by flag.
  function optionWords(over = {}) {
    const w = [];
    for (const o of optionTable) {
      const el = $(optionId(o));
      if (o.arg === 'none') {
        if (el.checked) w.push(o.flag);
        continue;
      }
      const v = o.flag in over ? String(over[o.flag]) : o.arg === 'text' ? el.value : el.value.trim();
      if (v === '' || v === o.default) continue;
      w.push(o.arg === 'count' ? `${o.flag}=${v}` : `${o.flag}${v}`);
    }
    return w;
  }
  // Sets the controls to what a song text records, keeping the composer's
  // own for the next MIDI file.
  function showTextOptions(given) {
    if (!state.ownOptions) state.ownOptions = optionWords();
    setOptionWords(given);
  }
  function restoreOwnOptions() {
    if (state.ownOptions) setOptionWords(state.ownOptions);
    state.ownOptions = null;
  }
  // Sets the controls to what `given` (option words, as the command takes
  // them) says, every other control to where it starts.
  function setOptionWords(given) {
    for (const o of optionTable) {
      const el = $(optionId(o));
      if (o.arg === 'none') el.checked = false;
      else el.value = o.default;
    }
    for (let i = 0; i < given.length; ++i) {
      const w = given[i];
      for (const o of optionTable) {
        const el = $(optionId(o));
        if (o.arg === 'none') {
          if (w === o.flag) el.checked = true;
          continue;
        }
        if (w === o.flag && i + 1 < given.length) el.value = given[++i];
        else if (w.startsWith(`${o.flag}=`)) el.value = w.slice(o.flag.length + 1);
        else if (o.letter && w.startsWith(o.flag) && w.length > o.flag.length) el.value = w.slice(o.flag.length);
        else continue;
        break;
      }
    }
  }
  // The files the words name besides the song: the text --edited names.
  const textFiles = () => (state.text ? { [state.text.name]: state.text.bytes } : {});
  // The words of the run: the song, and with an edited export the text it
  // converts back to, which it also writes, as the export's command has it.
  function words(over) {
    const t = state.text;
    return [state.midiName || 'song.mid', ...(t ? [t.name] : []), ...optionWords(over), ...(t ? [`--edited=${t.name}`] : [])];
  }
  // The command line for the system the page runs on.
  const shell = () => (/^Win/i.test(navigator.platform || '') ? 'windows' : 'sh');
  let ready = false;
  function showCommand() {
    if (ready) $('command-line').textContent = peltrix.commandLine(['peltrix', ...words()], shell());
  }
  const baseName = (path) => path.replace(/^.*[\\/]/, '');
  function defaultLabel(base) {
    const dot = base.lastIndexOf('.');
    return dot > 0 ? base.slice(0, dot) : base;
  }

  // --- Converting and rendering ------------------------------------------
  // `ok`: true, false (a failure) or "quiet" (nothing done, nothing failed).
  function setStatus(text, ok) {
    const s = $('status');
    s.textContent = text;
    s.className = `status ${ok === true ? 'ok' : ok === 'quiet' ? 'quiet' : 'bad'}`;
    // A failure opens what tells of it and the options that may mend it.
    if (ok === false) $('result').open = $('options').open = true;
  }
  // The summary of the console's section: how much the run told.
  function showTold() {
    const lines = $('diagnostics').textContent.split('\n').filter((l) => l !== '' && l !== '(none)').length;
    $('told').textContent = lines ? `${lines} line${lines === 1 ? '' : 's'} of diagnostics and warnings` : '';
  }
  // What a failed conversion says in English: the last line of its
  // diagnostics, without the program's name. It leads the badge; the
  // driver's own Japanese message follows, since it shows as empty boxes
  // where no Japanese font is installed.
  function failureWords(c) {
    const lines = (c.diagnostics || '').split('\n').filter((l) => l !== '');
    return lines.length ? lines[lines.length - 1].replace(/^peltrix: /, '') : '';
  }
  // --- Work off the page's thread ---------------------------------------------
  // Converting, playing the text through the driver and the export run in
  // peltrix.work's Worker. Each new piece of work takes the place of what
  // still runs: the older is cancelled and its result never shown.
  let generation = 0;
  let working = Promise.resolve();
  function supersede() {
    ++generation;
    if (peltrix.work.busy()) peltrix.work.cancel();
    return generation;
  }
  // `call` in the Worker, its words shown with the time it has taken and a
  // Cancel button once it takes long enough to notice; the result, or null
  // when it was cancelled or is no longer wanted.
  async function inWorker(mine, words, call) {
    const t0 = performance.now();
    const tick = () => {
      if (mine !== generation || !words) return;
      $('busy-words').textContent = `${words}… ${((performance.now() - t0) / 1000).toFixed(1)} s`;
      $('busy').hidden = false;
    };
    const timer = setInterval(tick, 100);
    try {
      const result = await call();
      return mine === generation ? result : null;
    } catch (e) {
      // Its Worker stopped (it never should): told as a failure, and the
      // next piece of work starts a fresh one.
      if (e.name !== 'Cancelled' && mine === generation) setStatus(`failed: the page's worker stopped — ${e.message}`, false);
      return null;
    } finally {
      clearInterval(timer);
      if (mine === generation) $('busy').hidden = true;
    }
  }
  // What was shown belongs to another file or other options: it goes too.
  $('cancel').addEventListener('click', () => {
    supersede();
    $('busy').hidden = true;
    state.asm = null;
    $('download-s').disabled = true;
    clearSong();
    setStatus('cancelled: nothing more was converted or played', 'quiet');
  });
  let exporting = Promise.resolve();
  // Resolves once the work under way, and the export it starts, are done.
  async function idle() {
    for (let seen = null; seen !== working;) {
      seen = working;
      await working;
      await exporting;
    }
  }
  function convertNow() {
    showCommand();
    if (!state.midi) return Promise.resolve();
    const mine = supersede();
    working = convertIn(mine);
    return working;
  }
  async function convertIn(mine) {
    hideOffer();
    const t0 = performance.now();
    const c = await inWorker(mine, `Converting ${state.midiName}`, () => peltrix.work.convert(state.midi, words(), textFiles()));
    if (!c) return;
    state.timings.convert = performance.now() - t0;
    state.converted = c;
    $('console').textContent = c.console;
    $('diagnostics').textContent = c.diagnostics || (c.status === 0 ? '(none)' : '');
    showTold();
    // "converted" only once the page has played the text too (renderNow).
    if (c.status === 1) setStatus('usage: status 1', false);
    else if (c.status !== 0) setStatus(`failed: status 2 — ${[failureWords(c), c.message].filter((w) => w).join(' — ')}`, false);
    $('download-s').disabled = !c.output;
    if (c.output) {
      state.asm = c.output;
      state.asmName = c.outputName;
      await renderIn(mine);
    } else {
      clearSong();
      if (c.status === 2 && /--max-events=N/.test(c.diagnostics)) await offerLargerLists(mine);
    }
  }
  // A song whose lists outgrow the converter's: the size that converts it,
  // found by doubling as the export does, offered in one click.
  async function offerLargerLists(mine) {
    const table = optionTable.find((o) => o.name === 'max-events');
    const control = $(optionId(table));
    let n = Number(control.value) || Number(table.default) || table.lo;
    while (n < table.hi) {
      n = Math.min(n * 2, table.hi);
      const w = words({ [table.flag]: n });
      const c = await inWorker(mine, `Trying lists of ${n} events`, () => peltrix.work.convert(state.midi, w, textFiles()));
      if (!c) return;
      if (c.status === 2 && /--max-events=N/.test(c.diagnostics)) continue;
      offer(`This song needs lists of ${n} events, more than the converter's ${table.default}.`, () => {
        control.value = String(n);
        convertNow();
      }, `Convert with ${table.flag}=${n}`, null, 'Not now');
      return;
    }
  }
  function renderWords() {
    const loops = $('loops');
    const n = Math.max(Number(loops.min), Math.min(Number(loops.max), parseInt(loops.value, 10) || 0));
    const w = [state.asmName, '--loops', String(n)];
    if (state.midi) w.push('--compare', state.midiName);
    return w;
  }
  function renderNow() {
    if (!state.asm) return Promise.resolve();
    working = renderIn(supersede());
    return working;
  }
  async function renderIn(mine) {
    stop();
    const t0 = performance.now();
    const r = await inWorker(mine, `Playing ${state.asmName} through the driver`,
      () => peltrix.work.render(state.asm, renderWords(), state.midi));
    if (!r) return;
    state.timings.render = performance.now() - t0;
    state.rendered = r;
    if (r.status !== 0) {
      // A text the page cannot play is no song it can give: the reason first.
      $('diagnostics').textContent = `${$('diagnostics').textContent.replace(/^\(none\)$/, '')}${r.diagnostics}`;
      showTold();
      const lines = r.diagnostics.split('\n').filter((l) => l !== '');
      const reason = lines.length ? lines[lines.length - 1].replace(/^peltrix-render: /, '') : `status ${r.status}`;
      setStatus(`failed: the page cannot play the text — ${reason}`, false);
      clearSong();
      return;
    }
    if (r.diagnostics) $('diagnostics').textContent += r.diagnostics;
    showTold();
    if (state.midi && state.text) {
      // What matching the edit with its text told is the point of it: shown.
      const told = $('told').textContent;
      setStatus(`converted back with ${state.text.name}${told ? ` — ${told}, below` : ''}`, true);
      if (told) $('result').open = true;
    } else if (state.midi) {
      setStatus('converted', true);
    }
    else setStatus('assembler file previewed alone', true);
    const t1 = performance.now();
    // The lanes by the names the MIDI file gives its tracks.
    roll.names = new Map(((state.converted && state.converted.report && state.converted.report.tracks) || [])
      .filter((t) => t.name).map((t) => [t.track, t.name]));
    roll.keyNames = peltrix.keyNames();
    roll.heard = heardTrack;
    roll.setSong(r);
    showTracks();
    setLoop();
    showReport(state.converted && state.converted.report);
    state.timings.roll = performance.now() - t1;
    $('from-bar').value = '1';
    $('play').disabled = false;
    $('download-mid').disabled = false;
    $('download-wav').disabled = false;
    updateVersion();
    showAsm();
    // The export converts the song again: after the roll is drawn, while
    // the composer looks at it.
    exporting = new Promise((done) => requestAnimationFrame(done)).then(() => mine === generation && showEdit(mine));
  }
  // The text as a MIDI file to edit, with the command that brings it back.
  async function showEdit(mine) {
    if (!state.asm || !state.rendered || state.rendered.status !== 0) return;
    const name = state.asmName.replace(/\.[^./\\]*$/, '') + '.edit.mid';
    const e = await inWorker(mine, null, () => peltrix.work.edit(state.asm, [state.asmName, '--edit', name]));
    if (!e) return;
    state.edited = e.status === 0 ? e : null;
    if (e.diagnostics) $('diagnostics').textContent += e.diagnostics;
    showTold();
    $('download-edit').disabled = !state.edited;
    // The export's command serves sh and the Windows prompt alike where it can.
    $('edit-command').textContent = !state.edited ? ''
      : shell() === 'windows' ? peltrix.commandLine(['peltrix', ...e.words], 'windows') : e.command;
    $('edit-command-box').hidden = !state.edited;
    $('edit-note').hidden = !state.edited;
  }
  // --- What the conversion changed: beside the roll, marked on it ----------
  // Each line is the library's own words, as --report writes them.
  function showReport(report) {
    const list = $('report-lines');
    list.textContent = '';
    if (!report) {
      roll.setMarks([]);
      return;
    }
    const toRoll = (tick) => Math.floor((tick * report.clocksPerQuarter) / Math.max(1, report.division));
    const marks = [];
    const line = (text, cls, track, tick) => {
      const li = document.createElement('li');
      li.textContent = text;
      if (cls) li.className = cls;
      if (tick !== undefined) {
        li.dataset.track = String(track);
        li.dataset.tick = String(toRoll(tick));
        li.tabIndex = 0;
      }
      list.append(li);
    };
    line(report.noteNaming);
    line(report.notesWords);
    // The library's sections, as --report writes them: what a listener hears first, then the small print.
    for (const t of report.tracks) {
      // An end a little earlier is marked where it opens a gap before the next note.
      for (const c of t.changes) {
        if (c.kind !== 'endEarlier' || c.gap) marks.push({ track: t.track, tick: toRoll(c.tick), key: c.key, kind: c.kind });
      }
    }
    for (const section of report.sections) {
      line(`${section.title}:`, 'section');
      for (const l of section.lines) {
        if (l.heading) line(l.words, 'track');
        else line(l.words, l.kind ? `change ${l.kind}` : '', Math.max(1, l.track), l.tick >= 0 ? l.tick : undefined);
      }
    }
    roll.setMarks(marks);
  }
  function goToReportLine(li) {
    if (!li || li.dataset.tick === undefined) return;
    roll.scrollTo(Number(li.dataset.track), Number(li.dataset.tick));
  }
  $('report-lines').addEventListener('click', (e) => goToReportLine(e.target.closest('li')));
  $('report-lines').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') goToReportLine(e.target.closest('li'));
  });

  function clearSong() {
    stop();
    state.rendered = null;
    $('play').disabled = true;
    $('download-mid').disabled = true;
    $('download-wav').disabled = true;
    $('download-edit').disabled = true;
    $('edit-command-box').hidden = true;
    $('edit-note').hidden = true;
    state.edited = null;
    roll.setSong({ notes: [], original: [], calls: [], tracks: [], bars: [], tempos: [], end: 0, ticksPerQuarter: 24 });
    showReport(null);
    showAsm();
  }

  // --- The assembler text: only the lines in view are in the page ---------
  const LINE = 16;
  let asmLines = [];
  function showAsm() {
    asmLines = state.asm && state.rendered ? decoder.decode(state.asm).split('\r\n') : [];
    if (asmLines.length && asmLines[asmLines.length - 1] === '') asmLines.pop();
    $('asm-space').style.height = `${asmLines.length * LINE + 8}px`;
    $('asm-info').textContent = asmLines.length ? `${state.asmName}, ${asmLines.length} lines, ${state.asm.length} bytes` : '';
    $('asm-view').scrollTop = 0;
    drawAsm();
  }
  function drawAsm() {
    const view = $('asm-view');
    const first = Math.max(0, Math.floor(view.scrollTop / LINE) - 20);
    const last = Math.min(asmLines.length, Math.ceil((view.scrollTop + view.clientHeight) / LINE) + 20);
    const pre = $('asm-lines');
    pre.style.top = `${first * LINE}px`;
    pre.textContent = asmLines.slice(first, last).join('\n');
  }
  $('asm-view').addEventListener('scroll', drawAsm);

  // --- Opening ------------------------------------------------------------
  // Converts a MIDI file (or previews an assembler file alone); resolves once
  // the roll's first frame is on screen.
  async function open(bytes, name) {
    await peltrix.ready;
    const t0 = performance.now();
    stop();
    bytes = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    $('file-name').textContent = name;
    hideOffer();
    state.text = null;
    muted.clear();
    soloed.clear();
    if (/\.s$/i.test(name)) {
      state.midi = null;
      state.asm = bytes;
      state.asmName = name;
      state.converted = null;
      // The options show what the text records.
      const mine = supersede();
      const said = await inWorker(mine, `Reading ${name}`, () => peltrix.work.textWords(bytes));
      if (mine !== generation) return state;  // another file took its place
      if (said) showTextOptions(said);
      showCommand();
      $('console').textContent = '';
      $('diagnostics').textContent = '';
      showTold();
      $('download-s').disabled = false;
      await renderNow();
    } else {
      state.midi = bytes;
      state.midiName = baseName(name);
      $('opt-L').placeholder = defaultLabel(state.midiName);
      restoreOwnOptions();
      const converted = convertNow();
      offerKeptText(state.midiName);
      await converted;
    }
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    state.timings.total = performance.now() - t0;
    return state;
  }
  // An edited export with the song text it was made from: converted back
  // with --edited and the settings the export's command gives; resolves as
  // open does.
  async function openEdited(midiBytes, midiName, textBytes, textName) {
    await peltrix.ready;
    const t0 = performance.now();
    stop();
    hideOffer();
    midiBytes = midiBytes instanceof Uint8Array ? midiBytes : new Uint8Array(midiBytes);
    textBytes = textBytes instanceof Uint8Array ? textBytes : new Uint8Array(textBytes);
    midiName = baseName(midiName);
    textName = baseName(textName);
    $('file-name').textContent = `${midiName} with ${textName}`;
    muted.clear();
    soloed.clear();
    // The words of the export's command, where the text still exports;
    // otherwise the settings the text records.
    const mine = supersede();
    const e = await inWorker(mine, `Reading ${textName}`, () => peltrix.work.edit(textBytes, [textName, '--edit', midiName]));
    if (!e) return state;
    const said = e.status === 0 ? e.words.slice(2, -1) : peltrix.textWords(textBytes) || [];
    showTextOptions(said);
    state.midi = midiBytes;
    state.midiName = midiName;
    state.text = { name: textName, bytes: textBytes };
    $('opt-L').placeholder = defaultLabel(textName);
    await convertNow();
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    state.timings.total = performance.now() - t0;
    return state;
  }
  // Files opened or dropped together: a sound font is loaded, a MIDI file
  // with a .s beside it is brought back with it, anything else opened alone.
  async function openFiles(list) {
    const files = [...list];
    const font = files.find((f) => FONT_NAME.test(f.name));
    if (font) await useFont(new Uint8Array(await font.arrayBuffer()), font.name);
    const midi = files.find((f) => !FONT_NAME.test(f.name) && !/\.s$/i.test(f.name));
    const text = files.find((f) => /\.s$/i.test(f.name));
    const bytes = async (f) => new Uint8Array(await f.arrayBuffer());
    if (midi && text) await openEdited(await bytes(midi), midi.name, await bytes(text), text.name);
    else if (midi || text) await open(await bytes(midi || text), (midi || text).name);
  }
  $('file').addEventListener('change', async (e) => {
    await openFiles(e.target.files);
    e.target.value = '';
  });

  // --- Song texts kept for their edited exports ----------------------------
  // Kept in the browser's storage only once the composer has agreed: then
  // the edited export opened alone later is offered the text it came from.
  const KEEP = 'peltrix.keep';
  const KEPT = 'peltrix.text:';
  let declined = false;  // for this visit only: nothing is stored of a refusal
  const storage = () => { try { return window.localStorage; } catch { return null; } };
  const toStored = (b) => { let s = ''; for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode(...b.subarray(i, i + 8192)); return s; };
  const fromStored = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));
  let offerYes = null, offerNo = null;
  function offer(words, yes, yesWords, no, noWords) {
    $('offer-words').textContent = words;
    $('offer-yes').textContent = yesWords;
    $('offer-no').textContent = noWords;
    offerYes = yes;
    offerNo = no;
    $('offer').hidden = false;
  }
  function hideOffer() { $('offer').hidden = true; offerYes = offerNo = null; }
  $('offer-yes').addEventListener('click', () => { const f = offerYes; hideOffer(); if (f) f(); });
  $('offer-no').addEventListener('click', () => { const f = offerNo; hideOffer(); if (f) f(); });
  const MOST_KEPT = 20;
  function store(midiName, textName, bytes) {
    const st = storage();
    try {
      // The oldest go once there are more than a composer is working on.
      const kept = Object.keys(st).filter((k) => k.startsWith(KEPT) && k !== KEPT + midiName.toLowerCase())
        .map((k) => { try { return [k, JSON.parse(st.getItem(k)).at || 0]; } catch { return [k, 0]; } })
        .sort((a, b) => b[1] - a[1]);
      for (const [k] of kept.slice(MOST_KEPT - 1)) st.removeItem(k);
      st.setItem(KEPT + midiName.toLowerCase(), JSON.stringify({ name: textName, text: toStored(bytes), at: Date.now() }));
      $('kept-note').textContent = `${textName} is kept in this browser for ${midiName}.`;
    } catch {
      $('kept-note').textContent = `${textName} is too large to keep in this browser.`;
    }
    showForget();
  }
  function keepText(midiName, textName, bytes) {
    const st = storage();
    if (!st) return;
    if (st.getItem(KEEP) === 'yes') { store(midiName, textName, bytes); return; }
    if (declined) return;
    offer(`Keep ${textName} in this browser, so that ${midiName}, edited and saved, comes back with it when you open it here alone?`,
      () => { st.setItem(KEEP, 'yes'); store(midiName, textName, bytes); }, 'Keep song texts',
      () => { declined = true; }, 'Not now');
  }
  function keptText(midiName) {
    const st = storage();
    const kept = st && st.getItem(KEEP) === 'yes' && st.getItem(KEPT + midiName.toLowerCase());
    if (!kept) return null;
    try {
      const k = JSON.parse(kept);
      return { name: k.name, bytes: fromStored(k.text) };
    } catch { return null; }
  }
  function offerKeptText(midiName) {
    const k = keptText(midiName);
    if (!k) return;
    const midi = state.midi;
    offer(`${midiName} is the editable MIDI file of ${k.name}, which this browser kept.`,
      () => openEdited(midi, midiName, k.bytes, k.name), `Convert it back with ${k.name}`, null, 'Not now');
  }
  function showForget() {
    const st = storage();
    const any = !!st && Object.keys(st).some((k) => k.startsWith(KEPT));
    $('forget-texts').hidden = !any;
  }
  $('forget-texts').addEventListener('click', () => {
    const st = storage();
    for (const k of Object.keys(st)) if (k.startsWith(KEPT) || k === KEEP) st.removeItem(k);
    $('kept-note').textContent = 'Nothing is kept in this browser.';
    showForget();
  });
  let dragDepth = 0;
  document.addEventListener('dragenter', (e) => { e.preventDefault(); ++dragDepth; $('drop-hint').hidden = false; });
  document.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; $('drop-hint').hidden = true; } });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    dragDepth = 0;
    $('drop-hint').hidden = true;
    await openFiles(e.dataTransfer.files);
  });
  // Typing shows the command line at once and converts once it pauses: a
  // large song takes a moment, and every keystroke need not pay for it.
  let typing = 0;
  function listenToOptions() {
    for (const el of document.querySelectorAll('#options input')) {
      if (el.type === 'checkbox') {
        el.addEventListener('change', () => { clearTimeout(typing); convertNow(); });
      } else {
        el.addEventListener('input', () => {
          showCommand();
          clearTimeout(typing);
          typing = setTimeout(convertNow, 300);
        });
      }
    }
  }
  peltrix.ready.then(() => {
    ready = true;
    buildOptions();
    listenToOptions();
    showCommand();
    showForget();
    restoreFont();
  }, () => {});  // told above, in the line of what the browser lacks
  $('loops').addEventListener('change', renderNow);
  // Copies a command line; without a clipboard (file:// in some browsers)
  // selects it for a manual copy.
  function copyButton(button, code) {
    $(button).addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText($(code).textContent);
        $(button).textContent = 'Copied';
      } catch {
        const range = document.createRange();
        range.selectNodeContents($(code));
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        $(button).textContent = 'Selected';
      }
      setTimeout(() => { $(button).textContent = 'Copy'; }, 1500);
    });
  }
  copyButton('copy-command', 'command-line');
  copyButton('copy-edit-command', 'edit-command');

  // --- Downloads ----------------------------------------------------------
  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = baseName(name);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
  $('download-s').addEventListener('click', () => state.asm && download(state.asm, state.asmName, 'text/plain'));
  $('download-mid').addEventListener('click', () => state.rendered && download(state.rendered.midi, state.rendered.midiName, 'audio/midi'));
  // The text an export was made from is what brings the edited file back.
  $('download-edit').addEventListener('click', () => {
    if (!state.edited) return;
    download(state.edited.midi, state.edited.midiName, 'audio/midi');
    keepText(state.edited.midiName, state.asmName, state.asm);
  });
  // The whole song as a WAV file: through the loaded sound font (the
  // driver's version, rendered in its Worker) or the built-in synthesiser,
  // with the muted tracks left out. The button shows how far it has come
  // and, pressed again, cancels.
  let wavJob = null;
  async function renderWavFile() {
    const button = $('download-wav');
    const job = { cancelled: false, stop: () => {} };
    wavJob = job;
    const progress = (f) => { if (wavJob === job) button.textContent = `Cancel WAV (${Math.floor(f * 100)} %)`; };
    progress(0);
    const name = state.asmName.replace(/\.[^./\\]*$/, '') + '.wav';
    const r = state.rendered;
    try {
      let pcm;
      if (peltrixSoundFont.loaded()) {
        pcm = await peltrixSoundFont.renderAll(r.midi, 0, r.endSeconds + 1, 44100,
          { muted: silentChannels(), onProgress: progress, started: (render) => { job.stop = render.stop; } });
        if (job.cancelled) return;
        const gain = volume();
        for (const c of [pcm.left, pcm.right]) for (let i = 0; i < c.length; ++i) c[i] *= gain;
      } else {
        pcm = await peltrixSynth.renderPcm(heardNotes(r.notes), r.endSeconds, volume(),
          { onProgress: progress, cancelled: () => job.cancelled });
      }
      if (!pcm || job.cancelled) return;
      download(peltrixSynth.wav(pcm), name, 'audio/wav');
    } finally {
      if (wavJob === job) {
        wavJob = null;
        button.textContent = 'Render WAV';
      }
    }
  }
  $('download-wav').addEventListener('click', () => {
    if (wavJob) {
      wavJob.cancelled = true;
      wavJob.stop();
      wavJob = null;
      $('download-wav').textContent = 'Render WAV';
      return;
    }
    if (state.rendered) renderWavFile();
  });

  // --- The loop (A–B) ----------------------------------------------------------
  // Bars A to B played over and over: from the start of bar A to the end of
  // bar B. Playing that reaches the end starts again at A.
  function setLoop() {
    const r = state.rendered;
    const a = parseInt($('loop-from').value, 10), b = parseInt($('loop-to').value, 10);
    roll.loop = null;
    if (r && a >= 1 && b >= a) {
      const start = r.bars.find((x) => x.bar === a);
      const after = r.bars.find((x) => x.bar === b + 1);
      if (start) roll.loop = { from: start.tick, to: after ? after.tick : r.end };
    }
    roll.requestDraw();
  }
  function loopsBack(clock) {
    const loop = roll.loop;
    if (!loop || clock < loop.to || (player && player.from >= loop.to)) return false;
    play(loop.from);
    // The cursor goes straight back to A: it never leaves the roll between.
    showPlace(loop.from);
    return true;
  }
  for (const id of ['loop-from', 'loop-to']) $(id).addEventListener('change', setLoop);

  // --- Mute and solo ---------------------------------------------------------
  // Per track, as a sequencer's: a soloed track sounds with the other soloed
  // ones only; a muted one never. What is heard follows them: the built-in
  // synthesiser's notes, and the channels of the tracks not heard, which the
  // sound font's synthesiser mutes.
  const muted = new Set(), soloed = new Set();
  const heardTrack = (track) => !muted.has(track) && (soloed.size === 0 || soloed.has(track));
  const heardNotes = (notes) => (muted.size || soloed.size ? notes.filter((n) => heardTrack(n.track)) : notes);
  const silentChannels = () => ((state.rendered && state.rendered.tracks) || [])
    .filter((t) => !heardTrack(t.track)).map((t) => t.channel);
  function showTracks() {
    const box = $('tracks');
    box.textContent = '';
    const r = state.rendered;
    for (const t of (r && r.tracks) || []) {
      const item = document.createElement('span');
      item.className = 'track';
      const name = roll.names.get(t.track);
      item.append(`${t.track}${name ? ` ${name}` : ''}`);
      for (const [set, letter, what] of [[muted, 'M', 'Mute'], [soloed, 'S', 'Solo']]) {
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = letter;
        b.className = `toggle ${letter === 'M' ? 'mute' : 'solo'}`;
        b.id = `${letter === 'M' ? 'mute' : 'solo'}-${t.track}`;
        b.setAttribute('aria-label', `${what} track ${t.track}${name ? ` ${name}` : ''}`);
        b.setAttribute('aria-pressed', String(set.has(t.track)));
        b.addEventListener('click', () => {
          if (set.has(t.track)) set.delete(t.track); else set.add(t.track);
          b.setAttribute('aria-pressed', String(set.has(t.track)));
          roll.heard = heardTrack;
          roll.requestDraw();
          // Playing goes on at the same place with what is heard now.
          if (player) play(roll.cursor);
        });
        item.append(b);
      }
      box.append(item);
    }
    box.hidden = !box.childElementCount;
  }

  // --- Listening ----------------------------------------------------------
  const volume = () => Number($('volume').value) / 100;
  let player = null;
  // Song seconds to ticks, with the tempos the renderer timed the notes by.
  function tickAt(seconds) {
    const r = state.rendered;
    let tick = 0, sec = 0, usec = 500000;
    for (const t of r.tempos) {
      if (t.seconds > seconds) break;
      tick = t.tick; sec = t.seconds; usec = Math.min(0xffffff, Math.max(1, Math.floor(60e6 / t.bpm)));
    }
    return tick + (seconds - sec) * 1e6 / usec * r.ticksPerQuarter;
  }
  function fromBar() {
    const bars = state.rendered.bars;
    const want = parseInt($('from-bar').value, 10) || 1;
    let pick = { tick: 0, seconds: 0, bar: 1 };
    for (const b of bars) if (b.bar <= want && b.tick >= pick.tick) { pick = b; if (b.bar === want) break; }
    return pick;
  }
  // The notes the built-in synthesiser plays for a version: the driver's as
  // the renderer timed them, or the original's (drawn on the roll in clocks)
  // timed by the original's own tempo map, each with the sound of the first
  // note the driver plays in its track.
  function versionNotes(v) {
    const driver = state.rendered.notes.filter((n) => n.velocity > 0);
    if (v.name !== 'original') return heardNotes(driver);
    const sound = new Map();
    for (const n of driver) if (!sound.has(n.track)) sound.set(n.track, n);
    const plain = { channel: 1, program: 0, volume: 100, pan: 64, bend: 64, bendRange: 2 };
    return (state.rendered.original || []).filter((o) => o.velocity > 0).map((o) => {
      const s = sound.get(o.track) || plain;
      return {
        track: o.track, channel: s.channel, program: s.program, volume: s.volume, pan: s.pan, bend: 64,
        bendRange: s.bendRange, key: o.key, velocity: o.velocity, changes: [],
        startSeconds: v.secondsAt(o.start), endSeconds: v.secondsAt(Math.max(o.end, o.start)),
      };
    }).filter((n) => heardTrack(n.track));
  }
  function play(fromClock) {
    if (!state.rendered) return;
    stop();
    let startClock = typeof fromClock === 'number' ? fromClock : fromBar().tick;
    // Within the loop, or at its start when playing from before it would pass it by.
    if (roll.loop && typeof fromClock !== 'number' && (startClock >= roll.loop.to || startClock < roll.loop.from)) startClock = roll.loop.from;
    if (peltrixSoundFont.loaded()) {
      playFont(startClock);
      return;
    }
    const v = version();
    const ctx = new AudioContext();
    // A context a browser starts suspended plays once resumed from the click.
    if (ctx.state === 'suspended') ctx.resume();
    const master = ctx.createGain();
    master.connect(ctx.destination);
    const from = v.secondsAt(startClock);
    const all = versionNotes(v);
    const notes = all.filter((n) => n.endSeconds > from).sort((a, b) => a.startSeconds - b.startSeconds);
    const when = ctx.currentTime + 0.1;
    const end = all.reduce((e, n) => Math.max(e, n.endSeconds), 0) + peltrixSynth.MAX_RELEASE;
    let next = 0;
    // Notes are scheduled a second ahead, so a long song never holds all its voices at once.
    const feed = () => {
      const horizon = ctx.currentTime - when + from + 1.0;
      while (next < notes.length && notes[next].startSeconds < horizon) {
        peltrixSynth.scheduleNote(ctx, master, notes[next++], from, when, volume());
      }
    };
    feed();
    player = { ctx, timer: setInterval(feed, 100), frame: 0, version: v, from: startClock };
    const frame = () => {
      if (!player || player.ctx !== ctx) return;
      const seconds = ctx.currentTime - when + from;
      if (seconds > end) { stop(); return; }
      // Never before where it started: seconds and back may lose the last bit.
      const clock = Math.max(startClock, v.clockAt(Math.max(seconds, from)));
      if (loopsBack(clock)) return;
      showPlace(clock);
      player.frame = requestAnimationFrame(frame);
    };
    player.frame = requestAnimationFrame(frame);
    $('play').textContent = 'Stop';
  }
  // --- The composer's sound font -------------------------------------------
  const FONT_NAME = /\.(sf2|sf3|dls)$/i;
  const CHUNK = 0.5;   // seconds rendered at a time
  const AHEAD = 8;     // chunks rendered ahead of what plays
  let fontLabel = '';  // what the toolbar says of the sound font in use
  // What is heard: the driver's version (the preview) or the original MIDI
  // file, with its own time: clocks of the roll to its seconds and back.
  function version() {
    const original = $('version').value === 'original' && state.midi;
    const bytes = original ? state.midi : state.rendered.midi;
    const map = peltrix.tempoMap(bytes);
    const t = peltrixTempo.timing(map || { division: state.rendered.ticksPerQuarter, tempos: [] });
    const perClock = t.division / state.rendered.ticksPerQuarter;  // the file's ticks per clock
    return {
      name: original ? 'original' : 'driver',
      bytes,
      secondsAt: (clock) => t.secondsAt(clock * perClock),
      clockAt: (seconds) => t.tickAt(seconds) / perClock,
    };
  }
  function playFont(fromClock) {
    const v = version();
    const from = v.secondsAt(fromClock);
    const ctx = new AudioContext();
    if (ctx.state === 'suspended') ctx.resume();
    const master = ctx.createGain();
    master.gain.value = volume();
    master.connect(ctx.destination);
    const when = ctx.currentTime + 0.3;
    let chunks = 0, finished = false;
    const job = peltrixSoundFont.render(v.bytes, {
      muted: silentChannels(),
      from, chunk: CHUNK, rate: ctx.sampleRate, ahead: AHEAD,
      onChunk: (i, left, right) => {
        if (!player || player.ctx !== ctx) return;
        const buf = ctx.createBuffer(2, left.length, ctx.sampleRate);
        buf.copyToChannel(left, 0);
        buf.copyToChannel(right, 1);
        const src = ctx.createBufferSource();
        src.buffer = buf;
        src.connect(master);
        const t = when + i * CHUNK;
        if (t >= ctx.currentTime) src.start(t);
        else src.start(ctx.currentTime, ctx.currentTime - t);  // late: the rest of it
        chunks = Math.max(chunks, i + 1);
      },
    });
    job.finished.then(() => { finished = true; }, (e) => {
      // The sound font stays unless its worker stopped (soundfont.js lets it go then).
      const what = v.name === 'original' ? 'the original' : "the driver's version";
      $('font-name').textContent = peltrixSoundFont.loaded()
        ? `${fontLabel}: cannot play ${what} (${e.message})`
        : `the sound font stopped (${e.message}); the built-in synthesiser plays`;
      updateVersion();
      stop();
    });
    player = { ctx, timer: 0, frame: 0, job, master, version: v, from: fromClock };
    const frame = () => {
      if (!player || player.ctx !== ctx) return;
      const played = ctx.currentTime - when;
      if (finished && played > chunks * CHUNK) { stop(); return; }
      job.more(Math.floor(Math.max(0, played) / CHUNK) + AHEAD);
      // Never before where it started: seconds and back may lose the last bit.
      const clock = Math.max(fromClock, v.clockAt(from + Math.max(0, played)));
      if (loopsBack(clock)) return;
      showPlace(clock);
      player.frame = requestAnimationFrame(frame);
    };
    player.frame = requestAnimationFrame(frame);
    $('play').textContent = 'Stop';
  }
  // The played place on the roll, where both versions are drawn, and in words.
  function showPlace(clock) {
    roll.cursor = clock;
    roll.follow(clock);
    roll.requestDraw();
    const bars = state.rendered.bars;
    let bar = { tick: 0, bar: 1, beat: state.rendered.ticksPerQuarter };
    for (const b of bars) { if (b.tick > clock) break; bar = b; }
    const beat = Math.floor((clock - bar.tick) / (bar.beat || state.rendered.ticksPerQuarter)) + 1;
    const which = player && player.version ? player.version.name : 'driver';
    $('place').textContent = `${which === 'original' ? 'original' : "driver's version"}: bar ${bar.bar} beat ${beat}`;
  }
  // `remembered`: the font comes from this browser's storage, not the composer.
  async function useFont(bytes, name, remembered = false) {
    stop();
    $('font-name').textContent = `reading ${baseName(name)}…`;
    const m = await peltrixSoundFont.load(bytes);
    fontLabel = `${baseName(name)}${m.name ? ` (${m.name})` : ''}: ${m.presets} presets`;
    $('font-name').textContent = m.ok
      ? `${fontLabel}${remembered ? ' (remembered)' : ''}`
      : `${baseName(name)} is no sound font this page can read (${m.error}); the built-in synthesiser plays`;
    $('font-name').classList.toggle('error', !m.ok);
    updateVersion();
    if (m.ok && !remembered) rememberFont(bytes, baseName(name));
    return m;
  }

  // --- The sound font, remembered across visits ------------------------------
  // Kept in the browser's database (a sound font outgrows the small store)
  // only once the composer has agreed, and read again when the page opens.
  const KEEP_FONT = 'peltrix.keepFont';
  function fontStore(mode, act) {
    return new Promise((resolve, reject) => {
      const open = indexedDB.open('peltrix', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('fonts');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const db = open.result;
        const t = db.transaction('fonts', mode);
        const r = act(t.objectStore('fonts'));
        t.oncomplete = () => { db.close(); resolve(r && r.result); };
        t.onerror = t.onabort = () => { db.close(); reject(t.error); };
      };
    });
  }
  let fontDeclined = false;  // for this visit only
  function rememberFont(bytes, name) {
    const st = storage();
    if (!st || typeof indexedDB === 'undefined') return;
    const keep = () => fontStore('readwrite', (s) => s.put({ name, bytes: new Uint8Array(bytes) }, 'font'))
      .then(() => { $('forget-font').hidden = false; }, () => { $('font-name').textContent += ' (too large to remember here)'; });
    if (st.getItem(KEEP_FONT) === 'yes') { keep(); return; }
    if (fontDeclined) return;
    offer(`Remember ${name} in this browser, so that it plays the songs the next time you open this page?`,
      () => { st.setItem(KEEP_FONT, 'yes'); keep(); }, 'Remember the sound font', () => { fontDeclined = true; }, 'Not now');
  }
  async function restoreFont() {
    const st = storage();
    if (!st || st.getItem(KEEP_FONT) !== 'yes' || typeof indexedDB === 'undefined') return;
    try {
      const kept = await fontStore('readonly', (s) => s.get('font'));
      if (!kept || peltrixSoundFont.loaded()) return;
      $('forget-font').hidden = false;
      await useFont(kept.bytes, kept.name, true);
    } catch { /* nothing kept, or no database here: the built-in synthesiser plays */ }
  }
  $('forget-font').addEventListener('click', async () => {
    const st = storage();
    if (st) st.removeItem(KEEP_FONT);
    try { await fontStore('readwrite', (s) => s.delete('font')); } catch { /* nothing to forget */ }
    $('forget-font').hidden = true;
    $('font-name').textContent = $('font-name').textContent.replace(/ \(remembered\)$/, '');
  });
  // The original can be heard beside the driver's version, through a sound
  // font or the built-in synthesiser.
  function updateVersion() {
    const can = !!(state.midi && state.rendered && (peltrixSoundFont.loaded() || (state.rendered.original || []).length));
    $('version').disabled = !can;
    if (!can) $('version').value = 'driver';
  }
  $('font-file').addEventListener('change', async (e) => {
    const f = e.target.files[0];
    if (f) await useFont(new Uint8Array(await f.arrayBuffer()), f.name);
    e.target.value = '';
  });
  // Switching while playing goes on at the same bar and beat in the other.
  $('version').addEventListener('change', () => {
    if (player && player.version) play(roll.cursor);
  });
  function stop() {
    if (!player) return;
    if (player.job) player.job.stop();
    $('place').textContent = '';
    clearInterval(player.timer);
    cancelAnimationFrame(player.frame);
    player.ctx.close();
    player = null;
    roll.cursor = -1;
    roll.requestDraw();
    $('play').textContent = 'Play';
  }
  $('play').addEventListener('click', () => (player ? stop() : play()));
  // Space plays and stops from anywhere on the page but where it types or
  // presses what has the focus.
  document.addEventListener('keydown', (e) => {
    if (e.key !== ' ' || e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.target.closest && e.target.closest('input, select, textarea, button, summary, a, [contenteditable], label.file-button')) return;
    if ($('play').disabled) return;
    e.preventDefault();
    $('play').click();
  });
  $('volume').addEventListener('input', () => { if (player && player.master) player.master.gain.value = volume(); });
  roll.onPick = (bar) => {
    $('from-bar').value = String(bar.bar);
    roll.fromTick = bar.tick;
    roll.requestDraw();
    if (player) play();
  };
  $('from-bar').addEventListener('change', () => {
    if (!state.rendered) return;
    roll.fromTick = fromBar().tick;
    roll.requestDraw();
  });
  $('zoom-in').addEventListener('click', () => roll.zoom(1.5));
  $('zoom-out').addEventListener('click', () => roll.zoom(1 / 1.5));
  $('roll').addEventListener('keydown', (e) => {
    if (e.key === '+' || e.key === '=') roll.zoom(1.5);
    else if (e.key === '-') roll.zoom(1 / 1.5);
    else if (e.key === 'Enter') {
      // The bar at the left edge of the view becomes the start.
      roll.onPick(roll.barAt(roll.box.scrollLeft / roll.pxPerTick));
    } else if (e.key === ' ') $('play').click();
    else return;
    e.preventDefault();
  });
  $('roll').addEventListener('wheel', (e) => {
    if (!e.ctrlKey) return;
    e.preventDefault();
    roll.zoom(e.deltaY < 0 ? 1.25 : 0.8);
  }, { passive: false });

  showCommand();
  clearSong();
  // The controls set to option words (none: where they start), converting again.
  const setOptions = (given) => { setOptionWords(given); convertNow(); };
  window.peltrixPage = { open, openEdited, openFiles, setOptions, idle, restoreFont, silentChannels, state, roll, play, stop, words, tickAt, useFont, version, versionNotes };
})();
