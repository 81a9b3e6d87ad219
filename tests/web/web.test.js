// The page in Debian's Chromium or Firefox ESR, headless, against the built programs: what
// window.peltrix.convert and render give must be what peltrix and
// peltrix-render give for the same words and files, byte for byte; the
// page must load nothing but itself, survive a hostile file, sound the
// notes when they are due and fall silent after, and fit a narrow screen.
// Needs build/ (peltrix, peltrix-render, peltrix_songs) and
// build-web/peltrix.html; PELTRIX_BUILD names another build folder.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');
const { makeSf2, notesIn, hzOf } = require('./sf2.js');

const root = path.resolve(__dirname, '../..');
const build = path.resolve(root, process.env.PELTRIX_BUILD || 'build');
const pageFile = path.join(root, 'build-web/peltrix.html');
const shots = path.join(root, 'build-web/screenshots');
const utf8 = { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'peltrix-web-'));

// --- Songs ------------------------------------------------------------------
const vlq = (v) => {
  const out = [v & 0x7f];
  while ((v >>= 7) > 0) out.unshift((v & 0x7f) | 0x80);
  return out;
};
// A Standard MIDI File from tracks of [delta, ...event bytes].
function smf(format, division, tracks) {
  const chunk = (tag, body) => [...Buffer.from(tag), (body.length >>> 24) & 255, (body.length >> 16) & 255,
    (body.length >> 8) & 255, body.length & 255, ...body];
  const bytes = chunk('MThd', [0, format, 0, tracks.length, division >> 8, division & 255]);
  for (const t of tracks) bytes.push(...chunk('MTrk', t.flatMap(([d, ...e]) => [...vlq(d), ...e])));
  return Buffer.from(bytes);
}
const tempo120 = [0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20];
const endOfTrack = [0, 0xff, 0x2f, 0];

const songs = {};  // name -> bytes
const refused = [];
before(() => {
  const dir = path.join(scratch, 'songs');
  fs.mkdirSync(dir);
  const made = spawnSync(path.join(build, 'peltrix_songs'), [dir]);
  assert.equal(made.status, 0, `peltrix_songs: ${made.stderr}`);
  for (const f of fs.readdirSync(dir)) songs[f] = fs.readFileSync(path.join(dir, f));
  songs['example.mid'] = fs.readFileSync(path.join(root, 'examples/example.mid'));
  // Refused songs: cut short, empty, never released, format 2, noise.
  songs['cut.mid'] = songs['typical.mid'].subarray(0, 700);
  songs['empty.mid'] = Buffer.alloc(0);
  songs['keyoff.mid'] = smf(1, 96, [[tempo120, endOfTrack], [[0, 0x90, 60, 100], [96, 0x90, 62, 100], [96, 0x80, 62, 0], endOfTrack]]);
  songs['format2.mid'] = smf(2, 96, [[tempo120, endOfTrack]]);
  let seed = 7;
  songs['noise.mid'] = Buffer.from(Array.from({ length: 4000 }, () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 16 & 255));
  songs['noise.mid'].write('MThd\0\0\0\x06\0\x01\0\x02\0\x60MTrk\0\0\x0f\xa0', 0, 'latin1');
  refused.push('bad_header.mid', 'cut.mid', 'empty.mid', 'keyoff.mid', 'format2.mid', 'noise.mid');
});

// Runs a program in a fresh folder holding `files`; returns its output
// streams, its status and every file it left there that was not given.
let runs = 0;
function native(program, args, files) {
  const dir = path.join(scratch, `run${++runs}`);
  fs.mkdirSync(dir);
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const r = spawnSync(path.join(build, program), args, { cwd: dir, env: utf8 });
  const made = {};
  for (const f of fs.readdirSync(dir)) if (!(f in files)) made[f] = fs.readFileSync(path.join(dir, f));
  return { status: r.status, stdout: r.stdout.toString('utf8'), stderr: r.stderr.toString('utf8'), made, dir };
}

// --- The browser ------------------------------------------------------------
// PELTRIX_BROWSER picks it: Debian's Chromium (the default) or Firefox ESR,
// both headless, both driven by puppeteer (Firefox through WebDriver BiDi).
const BROWSER = process.env.PELTRIX_BROWSER || 'chromium';
const firefox = BROWSER === 'firefox';
const downloads = path.join(scratch, 'downloads');
function launchOptions() {
  if (firefox) {
    return {
      browser: 'firefox',
      executablePath: process.env.PELTRIX_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: path.join(scratch, 'profile-ff'),
      extraPrefsFirefox: {
        'media.autoplay.default': 0,
        'media.autoplay.blocking_policy': 0,
        'browser.download.folderList': 2,
        'browser.download.dir': downloads,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream,audio/midi,audio/wav,text/plain',
      },
    };
  }
  return {
    executablePath: process.env.PELTRIX_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
    userDataDir: path.join(scratch, 'profile'),
  };
}
let browser, page;
let audioRuns = true;
const requests = [];
// A test that plays in real time needs the audio clock to run.
const needsAudio = () => (audioRuns ? false : `${BROWSER} here has no running audio clock (no sound device): nothing plays in real time`);
before(async () => {
  fs.mkdirSync(downloads, { recursive: true });
  browser = await puppeteer.launch(launchOptions());
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => { throw e; });
  await page.goto(`file://${pageFile}`, { waitUntil: 'load' });
  await page.evaluate(() => peltrix.ready);
  // Whether the browser's audio clock runs here: a machine without a sound
  // device gives Firefox an AudioContext that never starts.
  audioRuns = await page.evaluate(async () => {
    const ctx = new AudioContext();
    ctx.resume();
    await new Promise((r) => setTimeout(r, 400));
    const ran = ctx.currentTime > 0.1;
    ctx.close();
    return ran;
  });
  await page.evaluate(() => {
    window.fromBase64 = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
    window.toBase64 = (b) => { let s = ''; for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode(...b.subarray(i, i + 8192)); return btoa(s); };
  });
});
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function convertInPage(bytes, words) {
  const r = await page.evaluate((b, w) => {
    const c = peltrix.convert(fromBase64(b), w);
    return { ...c, output: c.output === null ? null : toBase64(c.output) };
  }, Buffer.from(bytes).toString('base64'), words);
  return { ...r, output: r.output === null ? null : Buffer.from(r.output, 'base64') };
}
async function renderInPage(asm, words, original) {
  const r = await page.evaluate((a, w, o) => {
    const r = peltrix.render(fromBase64(a), w, o === null ? undefined : fromBase64(o));
    return { status: r.status, midi: r.midi && toBase64(r.midi), svg: r.svg, diagnostics: r.diagnostics, notes: r.notes && r.notes.length };
  }, Buffer.from(asm).toString('base64'), words, original ? Buffer.from(original).toString('base64') : null);
  return { ...r, midi: r.midi ? Buffer.from(r.midi, 'base64') : null };
}

// The outcome of the command for `words` (the song's name first).
function command(name, words) {
  const n = native('peltrix', words, { [name]: songs[name] });
  const outputs = Object.values(n.made);
  return { ...n, output: outputs.length ? outputs[0] : null, outputName: Object.keys(n.made)[0] };
}

const OPTION_SETS = [
  [],
  ['-X', '-E', '-B'],
  ['-N', '-V100', '-G5', '-P2', '-R40', '-Lbgm_title'],
  ['--close-notes', '--max-events=100000'],
];

test('convert gives the status, assembler bytes, console, message and diagnostics of peltrix', async () => {
  const cases = [];
  for (const name of Object.keys(songs)) {
    if (name === 'large.mid' || name === 'hostile.mid') cases.push([name, []]);
    else for (const set of OPTION_SETS) cases.push([name, set]);
  }
  // Words the command refuses or answers without converting, and a label
  // that draws a warning.
  cases.push(['typical.mid', ['--bogus']], ['typical.mid', ['--max-events=5']], ['typical.mid', ['--help']],
    ['typical.mid', ['--version']], ['typical.mid', ['-LRoute 101']]);
  const wrong = [];
  let failedRuns = 0;
  for (const [name, set] of cases) {
    const words = [name, ...set];
    const want = command(name, words);
    const got = await convertInPage(songs[name], words);
    const label = `${words.join(' ')}`;
    if (got.status !== want.status) wrong.push(`${label}: status ${got.status}, peltrix ${want.status}`);
    if (got.console !== want.stdout) wrong.push(`${label}: console differs:\n${got.console}\n--- peltrix:\n${want.stdout}`);
    if (got.diagnostics !== want.stderr) wrong.push(`${label}: diagnostics differ:\n${got.diagnostics}\n--- peltrix:\n${want.stderr}`);
    if (want.output && !(got.output && got.output.equals(want.output))) wrong.push(`${label}: assembler bytes differ`);
    if (want.output && got.outputName !== want.outputName) wrong.push(`${label}: output name ${got.outputName}, peltrix ${want.outputName}`);
    if (!want.output && got.output !== null && want.status !== 0) wrong.push(`${label}: output of a failed run`);
    if (want.status === 2) {
      ++failedRuns;
      if (!got.message || !want.stdout.includes(`ERROR : ${got.message}`)) wrong.push(`${label}: message ${JSON.stringify(got.message)} is not the console's`);
    } else if (got.message !== '') wrong.push(`${label}: a message without a failure`);
  }
  assert.deepEqual(wrong, []);
  // Each refused song fails without --close-notes, so the failures were compared too.
  assert.ok(failedRuns >= refused.length, `only ${failedRuns} failed runs`);
});

test('render gives the preview MIDI, picture, status and diagnostics of peltrix-render', async () => {
  const wrong = [];
  const check = (label, got, want, picture) => {
    if (got.status !== want.status) wrong.push(`${label}: status ${got.status}, peltrix-render ${want.status}`);
    if (got.diagnostics !== want.stderr) wrong.push(`${label}: diagnostics differ:\n${got.diagnostics}\n--- peltrix-render:\n${want.stderr}`);
    const mid = want.made['out.mid'];
    if (mid && !(got.midi && got.midi.equals(mid))) wrong.push(`${label}: preview MIDI differs`);
    if (!mid && got.midi) wrong.push(`${label}: a preview where peltrix-render wrote none`);
    if (picture && want.made['out.svg'] && got.svg !== want.made['out.svg'].toString('utf8')) wrong.push(`${label}: picture differs`);
  };
  for (const name of ['example.mid', 'typical.mid', 'blocks.mid', 'ties.mid', 'minimal.mid', 'large.mid']) {
    for (const set of [[], ['-X', '-E']]) {
      const conv = command(name, [name, ...set]);
      assert.equal(conv.status, 0, `${name} ${set}: ${conv.stderr}`);
      const asm = conv.output;
      const s = conv.outputName;
      for (const extra of [[], ['--loops', '2']]) {
        const words = [s, '-o', 'out.mid', ...extra];
        check(`${name} ${set.join(' ')} ${extra.join(' ')}`, await renderInPage(asm, words), native('peltrix-render', words, { [s]: asm }));
      }
      if (name !== 'large.mid') {
        const words = [s, '-o', 'out.mid', '--svg', 'out.svg', '--compare', name];
        check(`${name} ${set.join(' ')} --svg --compare`, await renderInPage(asm, words, songs[name]),
          native('peltrix-render', words, { [s]: asm, [name]: songs[name] }), true);
      }
    }
  }
  // Songs and words the renderer refuses: a line it cannot read, a jump to
  // nowhere taken, an original it cannot read, bad words.
  const good = command('example.mid', ['example.mid']).output.toString('latin1');
  const broken = {
    'unreadable.s': good.replace('FINE', 'FINEST'),
    'nowhere.s': good.replace(/(\.word\s+)example_1_B1|(\.byte\s+FINE)/, '$1$2\t.byte\tGOTO\r\n\t.word\tnowhere\r\n\t.byte\tFINE'),
    'warned.s': good.replace('120*example_tbs/2', '2*example_tbs/2'),
  };
  for (const [s, text] of Object.entries(broken)) {
    const asm = Buffer.from(text, 'latin1');
    for (const words of [[s, '-o', 'out.mid'], [s, '-o', 'out.mid', '--loops', '1']]) {
      check(`${s} ${words.slice(3).join(' ')}`, await renderInPage(asm, words), native('peltrix-render', words, { [s]: asm }));
    }
  }
  const asm = Buffer.from(good, 'latin1');
  for (const words of [['e.s', '-o', 'out.mid', '--compare', 'cut.mid'], ['e.s', '--loops', 'x'], ['e.s', '-o', 'e.s']]) {
    const files = { 'e.s': asm };
    if (words.includes('cut.mid')) files['cut.mid'] = songs['cut.mid'];
    check(words.join(' '), await renderInPage(asm, words, files['cut.mid']), native('peltrix-render', words, files));
  }
  assert.deepEqual(wrong, []);
});

test('tempoMap reads every chunk\'s tempos with the library, up to any damage', async () => {
  const tempo = (usec) => [0xff, 0x51, 3, usec >> 16, (usec >> 8) & 255, usec & 255];
  const file = smf(1, 480, [[[0, ...tempo(500000)], endOfTrack],
    [[960, ...tempo(400000)], [0, 0x90, 60, 100], [960, 0x80, 60, 0], [0, ...tempo(300000)], endOfTrack],
    // A data byte with no status: what comes after it is not read.
    [[100, ...tempo(600000)], [0, 0x3c, 0x40], [0, ...tempo(700000)], endOfTrack]]);
  const got = await page.evaluate((b) => [peltrix.tempoMap(fromBase64(b)), peltrix.tempoMap(new Uint8Array(10))],
    file.toString('base64'));
  assert.deepEqual(got, [{ division: 480, tempos: [{ tick: 0, usec: 500000 }, { tick: 100, usec: 600000 },
    { tick: 960, usec: 400000 }, { tick: 1920, usec: 300000 }] }, null]);
});

test('the page opened from disk requests nothing but its own file', async () => {
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'example.mid'), songs['example.mid'].toString('base64'));
  await page.click('#zoom-in');
  // A data: URL is bytes of the browser's own, no request; Firefox does not
  // report the page's own file as one.
  // A blob: URL is the page's own bytes too (its Worker's code).
  assert.deepEqual(requests.filter((u) => !u.startsWith('data:') && !u.startsWith('blob:') && u !== `file://${pageFile}`), []);
  if (!firefox) assert.deepEqual(requests.filter((u) => !u.startsWith('blob:')), [`file://${pageFile}`]);
  const size = fs.statSync(pageFile).size;
  assert.ok(size <= 1.5 * 1024 * 1024, `the page is ${size} bytes`);
});

test('a hostile file shows its message and diagnostic, and the next song converts', async () => {
  for (const bad of ['noise.mid', 'keyoff.mid']) {
    const shown = await page.evaluate(async (b, name) => {
      await peltrixPage.open(fromBase64(b), name);
      return { status: document.getElementById('status').textContent, console: document.getElementById('console').textContent,
        diagnostics: document.getElementById('diagnostics').textContent, play: document.getElementById('play').disabled,
        open: document.getElementById('result').open && document.getElementById('options').open };
    }, songs[bad].toString('base64'), bad);
    const want = command(bad, [bad]);
    assert.equal(want.status, 2);
    assert.equal(shown.console, want.stdout);
    assert.equal(shown.diagnostics, want.stderr);
    // The English words first, the driver's message after them.
    const english = want.stderr.trim().split('\n').pop().replace(/^peltrix: /, '');
    assert.ok(shown.status.startsWith(`failed: status 2 — ${english} — `), shown.status);
    assert.equal(shown.play, true);
    assert.ok(shown.open, 'a failure opens the console and the options');
  }
  const got = await page.evaluate(async (b) => {
    const s = await peltrixPage.open(fromBase64(b), 'typical.mid');
    return { asm: toBase64(s.asm), notes: s.rendered.notes.length, status: document.getElementById('status').textContent };
  }, songs['typical.mid'].toString('base64'));
  assert.ok(Buffer.from(got.asm, 'base64').equals(command('typical.mid', ['typical.mid']).output));
  assert.equal(got.status, 'converted');
  assert.ok(got.notes > 0);
});

test('the controls give the words, and the downloads are the programs\' files', async () => {
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'blocks.mid'), songs['blocks.mid'].toString('base64'));
  await page.$eval('#options', (e) => { e.open = true; });
  // From the keyboard: tab to the label, type it; space ticks -X.
  await page.focus('#opt-L');
  await page.keyboard.type('bgm_1');
  await page.focus('#opt-X');
  await page.keyboard.type(' ');
  await page.focus('#opt-close-notes');
  await page.keyboard.type(' ');
  // Converting runs in the page's Worker: done before the downloads.
  await page.evaluate(() => peltrixPage.idle());
  const line = await page.$eval('#command-line', (e) => e.textContent);
  assert.equal(line, 'peltrix blocks.mid -Lbgm_1 -X --close-notes');
  // The loops control takes the range of the renderer's option table.
  assert.deepEqual(await page.$eval('#loops', (e) => [e.min, e.max]), ['0', '1000']);
  if (!firefox) {  // Firefox takes the folder from its profile's settings
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  }
  const complete = (f) => !f.endsWith('.crdownload') && !f.endsWith('.part');
  await page.click('#download-s');
  await page.click('#download-mid');
  const want = command('blocks.mid', ['blocks.mid', '-Lbgm_1', '-X', '--close-notes']);
  const preview = native('peltrix-render', ['blocks.s'], { 'blocks.s': want.output }).made['blocks.preview.mid'];
  const pending = () => fs.readdirSync(downloads).filter(complete).length < 2 ||
    fs.readdirSync(downloads).some((f) => !complete(f));
  for (let i = 0; i < 100 && pending(); ++i) {
    await new Promise((r) => setTimeout(r, 50));
  }
  await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(fs.readdirSync(downloads).filter(complete).sort(), ['blocks.preview.mid', 'blocks.s']);
  assert.ok(fs.readFileSync(path.join(downloads, 'blocks.s')).equals(want.output));
  assert.ok(fs.readFileSync(path.join(downloads, 'blocks.preview.mid')).equals(preview));
  // The song as a MIDI file to edit, and the command shown beside it: the
  // renderer's, byte for byte.
  await page.waitForSelector('#download-edit:not([disabled])');
  await page.click('#download-edit');
  const edit = native('peltrix-render', ['blocks.s', '--edit', 'blocks.edit.mid'], { 'blocks.s': want.output });
  const editDone = () => fs.existsSync(path.join(downloads, 'blocks.edit.mid')) && !fs.existsSync(path.join(downloads, 'blocks.edit.mid.part')) &&
    fs.statSync(path.join(downloads, 'blocks.edit.mid')).size > 0;
  for (let i = 0; i < 100 && !editDone(); ++i) await new Promise((r) => setTimeout(r, 50));
  assert.ok(fs.readFileSync(path.join(downloads, 'blocks.edit.mid')).equals(edit.made['blocks.edit.mid']));
  assert.equal(await page.$eval('#edit-command', (e) => e.textContent) + '\n', edit.stdout);
  assert.equal(edit.stdout, 'peltrix blocks.edit.mid blocks.s -L bgm_1 -X --edited=blocks.s\n');
  // The whole song as sound: a WAV file as long as the song and its last release.
  await page.click('#download-wav');
  // Complete: no partial file beside it (Firefox writes one, then renames it).
  const wavDone = () => fs.existsSync(path.join(downloads, 'blocks.wav')) && !fs.existsSync(path.join(downloads, 'blocks.wav.part')) &&
    fs.statSync(path.join(downloads, 'blocks.wav')).size > 44;
  for (let i = 0; i < 200 && !wavDone(); ++i) await new Promise((r) => setTimeout(r, 50));
  const wav = fs.readFileSync(path.join(downloads, 'blocks.wav'));
  const seconds = await page.evaluate(() => peltrixPage.state.rendered.endSeconds);
  assert.equal(wav.toString('latin1', 0, 4) + wav.toString('latin1', 8, 16), 'RIFFWAVEfmt ');
  const length = wav.readUInt32LE(40) / 4 / 44100;
  assert.ok(length > seconds && length < seconds + 1, `${length} s of sound for a song of ${seconds} s`);
  for (const id of ['#opt-L']) await page.$eval(id, (e) => { e.value = ''; });
  await page.$eval('#opt-X', (e) => { e.checked = false; });
  await page.$eval('#opt-close-notes', (e) => { e.checked = false; });
});

test('a dropped song converts; a dropped assembler file is previewed alone', async () => {
  const drop = (b, name) => page.evaluate(async (b, name) => {
    const dt = new DataTransfer();
    dt.items.add(new File([fromBase64(b)], name));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    for (let i = 0; i < 100 && document.getElementById('file-name').textContent !== name; ++i) await new Promise((r) => setTimeout(r, 20));
    await peltrixPage.idle();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const s = peltrixPage.state;
    return { console: document.getElementById('console').textContent, asm: s.asm && toBase64(s.asm),
      notes: s.rendered && s.rendered.notes.length, original: s.rendered && s.rendered.original.length };
  }, Buffer.from(b).toString('base64'), name);
  const song = await drop(songs['ties.mid'], 'ties.mid');
  const want = command('ties.mid', ['ties.mid']);
  assert.equal(song.console, want.stdout);
  assert.ok(Buffer.from(song.asm, 'base64').equals(want.output));
  assert.ok(song.original > 0);
  const alone = await drop(want.output, 'ties.s');
  assert.equal(alone.console, '');
  assert.equal(alone.notes, song.notes);
  assert.equal(alone.original, 0);
});

test('a click on the roll picks the bar to play from, and the cursor moves while playing', async (t) => {
  if (needsAudio()) return t.skip(needsAudio());
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'example.mid'), songs['example.mid'].toString('base64'));
  const box = await page.$eval('#roll-canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.x, y: r.y }; });
  // The third bar's line, a little to its right.
  const bar = await page.evaluate(() => {
    const r = peltrixPage.state.rendered;
    const b = r.bars[2];
    return { bar: b.bar, tick: b.tick, x: peltrixPage.roll.gutter + b.tick * peltrixPage.roll.pxPerTick - peltrixPage.roll.box.scrollLeft + 3 };
  });
  await page.mouse.click(box.x + bar.x, box.y + 40);
  assert.equal(await page.$eval('#from-bar', (e) => e.value), String(bar.bar));
  await page.click('#play');
  await new Promise((r) => setTimeout(r, 600));
  const playing = await page.evaluate(() => ({ cursor: peltrixPage.roll.cursor, label: document.getElementById('play').textContent }));
  await page.click('#play');
  assert.equal(playing.label, 'Stop');
  assert.ok(playing.cursor > bar.tick, `cursor at ${playing.cursor}, playing from ${bar.tick}`);
  assert.equal(await page.evaluate(() => peltrixPage.roll.cursor), -1);
  // A loop of the first bar: Play (from the third bar, outside it) starts at
  // its start, and the cursor comes back to it without leaving the bar.
  const looped = await page.evaluate(async () => {
    const set = (id, v) => { const e = document.getElementById(id); e.value = v; e.dispatchEvent(new Event('change')); };
    set('loop-from', '1');
    set('loop-to', '1');
    const bars = peltrixPage.state.rendered.bars;
    const loop = peltrixPage.roll.loop;
    peltrixPage.play();
    const seen = [];
    const bar = bars[1].seconds - bars[0].seconds;
    for (const t0 = performance.now(); performance.now() - t0 < (bar + 0.6) * 1000;) {
      await new Promise((r) => setTimeout(r, 40));
      seen.push(peltrixPage.roll.cursor);
    }
    peltrixPage.stop();
    set('loop-from', '');
    set('loop-to', '');
    return { loop, end: bars[1].tick, seen, after: peltrixPage.roll.loop };
  });
  assert.deepEqual(looped.loop, { from: 0, to: looped.end });
  assert.ok(looped.seen.every((c) => c >= 0 && c < looped.end), looped.seen.join());
  assert.ok(looped.seen.some((c, i) => i > 0 && c < looped.seen[i - 1]), `the cursor never came back: ${looped.seen.join()}`);
  assert.equal(looped.after, null);
});

test('played offline, each note starts within 10 ms of its time and all is silent after the envelopes', async () => {
  // Tempo 120 at 96 ticks a quarter: notes of an eighth with rests between,
  // a tie over a bar, a drum, a bend and a volume change.
  const ch = (d, ...e) => [d, ...e];
  const song = smf(1, 96, [[tempo120, endOfTrack], [
    ch(0, 0xc0, 0), ch(0, 0x90, 60, 100), ch(48, 0x80, 60, 0), ch(144, 0x90, 64, 90), ch(48, 0x80, 64, 0),
    ch(144, 0xb0, 7, 80), ch(0, 0x90, 67, 110), ch(24, 0xe0, 0, 80), ch(24, 0x80, 67, 0), ch(0, 0xe0, 0, 64),
    ch(144, 0xc0, 40), ch(0, 0x90, 72, 70), ch(480, 0x80, 72, 0), endOfTrack,
  ], [ch(96, 0x99, 36, 120), ch(12, 0x89, 36, 0), ch(372, 0x99, 42, 100), ch(12, 0x89, 42, 0), endOfTrack]]);
  const r = await page.evaluate(async (b) => {
    const c = peltrix.convert(fromBase64(b), ['beeps.mid']);
    const r = peltrix.render(c.output, ['beeps.s']);
    const notes = r.notes.filter((n) => n.velocity > 0);
    const rate = 48000;
    const last = Math.max(...notes.map(peltrixSynth.silentFrom));
    const ctx = new OfflineAudioContext(2, Math.ceil((last + 0.5) * rate), rate);
    peltrixSynth.schedule(ctx, ctx.destination, notes, 0, 0, 1);
    const buf = await ctx.startRendering();
    const a = buf.getChannelData(0), z = buf.getChannelData(1);
    // Onsets: the first sample above the threshold after 30 ms below it.
    const onsets = [];
    let quiet = rate;
    let loudAfter = 0;
    for (let i = 0; i < a.length; ++i) {
      const v = Math.max(Math.abs(a[i]), Math.abs(z[i]));
      if (v > 0.004) {
        if (quiet >= rate * 0.03) onsets.push(i / rate);
        quiet = 0;
        if (i / rate >= last + 0.1) ++loudAfter;
      } else {
        ++quiet;
        if (v > 1e-5 && i / rate >= last + 0.1) ++loudAfter;
      }
    }
    // Copies: a value shared by many notes (their empty list of changes) is
    // not one every driver hands back whole.
    return { starts: notes.map((n) => n.startSeconds).sort((x, y) => x - y), onsets, last, loudAfter,
      notes: notes.map((n) => ({ ...n, changes: n.changes.map((c) => ({ ...c })) })) };
  }, song.toString('base64'));
  assert.equal(r.onsets.length, r.starts.length, `onsets ${r.onsets} for notes at ${r.starts}`);
  r.onsets.forEach((t, i) => assert.ok(Math.abs(t - r.starts[i]) <= 0.01, `onset ${t} for the note at ${r.starts[i]}`));
  assert.equal(r.loudAfter, 0, `sound after ${r.last + 0.1} s`);
  // What render says of each note: the sound of its channel when it starts
  // and the changes while it sounds; the long note (a tie) is one note.
  const seen = r.notes.map((n) => [n.channel, n.key, n.program, n.volume, n.startSeconds, n.endSeconds,
    n.changes.map((c) => `${c.kind} ${c.value} at ${c.seconds}`).join()]);
  assert.deepEqual(seen, [
    [1, 60, 0, 127, 0, 0.25, ''],
    [1, 64, 0, 127, 1, 1.25, ''],
    [1, 67, 0, 80, 2, 2.25, 'bend 80 at 2.125'],
    [1, 72, 40, 80, 3, 5.5, ''],
    [10, 36, 0, 127, 0.5, 0.5625, ''],
    [10, 42, 0, 127, 2.5, 2.5625, ''],
  ]);
});

test('screenshots at 1400 and 360 px wide; no sideways scrolling at 360 px', async () => {
  fs.mkdirSync(shots, { recursive: true });
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'example.mid'), songs['example.mid'].toString('base64'));
  for (const width of [1400, 360]) {
    await page.setViewport({ width, height: 900 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= width, `${wide} px of page at ${width} px`);
    // The whole page in one viewport, so the views that draw only what they show are drawn for it.
    const tall = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.setViewport({ width, height: tall });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: path.join(shots, `page-${BROWSER}-${width}.png`) });
    await page.setViewport({ width, height: 900 });
  }
  await page.setViewport({ width: 1400, height: 900 });
});

// --- The round trip: an edited export converted back with its text --------
// blocks.mid converted, exported for editing by peltrix-render, and a save
// of it with one note's velocity changed.
function roundTripFiles() {
  const conv = command('blocks.mid', ['blocks.mid', '-Lbgm_1', '-X']);
  const text = conv.output;
  const edit = native('peltrix-render', ['blocks.s', '--edit', 'blocks.edit.mid'], { 'blocks.s': text });
  const exported = edit.made['blocks.edit.mid'];
  const changed = Buffer.from(exported);
  // The first note-on's velocity, after the header chunk and the conductor.
  for (let i = 14; i + 2 < changed.length; ++i) {
    if ((changed[i] & 0xf0) === 0x90 && changed[i + 1] < 128 && changed[i + 2] > 0 && changed[i + 2] < 128) {
      changed[i + 2] = changed[i + 2] === 100 ? 90 : 100;
      break;
    }
  }
  return { text, exported, changed, words: edit.stdout.trim().split(' ').slice(1) };
}
// peltrix on `files`: the text it wrote over blocks.s or beside them, or null.
function commandWith(files, words) {
  const n = native('peltrix', words, files);
  const out = path.join(n.dir, 'blocks.s');
  const report = path.join(n.dir, 'r.txt');
  return { ...n, output: n.status === 0 && fs.existsSync(out) ? fs.readFileSync(out) : null,
    report: fs.existsSync(report) ? fs.readFileSync(report) : null };
}

test('convert with files converts an edited export back as peltrix --edited does', async () => {
  const f = roundTripFiles();
  assert.deepEqual(f.words, ['blocks.edit.mid', 'blocks.s', '-L', 'bgm_1', '-X', '--edited=blocks.s']);
  const wrong = [];
  const cases = [
    ['the export as it was', f.exported, f.words, true],
    ['a note edited', f.changed, f.words, true],
    ['with the report', f.changed, [...f.words, '--report=-'], true],
    ['with the report in a file', f.changed, [...f.words, '--report=r.txt'], true],
    ['the text not given', f.exported, f.words, false],
  ];
  for (const [label, midi, words, given] of cases) {
    const want = commandWith({ 'blocks.edit.mid': midi, ...(given ? { 'blocks.s': f.text } : {}) }, words);
    const got = await page.evaluate((b, w, t) => {
      const files = t === null ? {} : new Map([['blocks.s', fromBase64(t)]]);
      return Promise.resolve(peltrix.convert(fromBase64(b), w, files))
        .then((c) => ({ ...c, output: c.output && toBase64(c.output), reportFile: c.reportFile && toBase64(c.reportFile) }));
    }, midi.toString('base64'), words, given ? f.text.toString('base64') : null);
    if (got.status !== want.status) wrong.push(`${label}: status ${got.status}, peltrix ${want.status}`);
    if (got.console !== want.stdout) wrong.push(`${label}: console differs:\n${got.console}\n--- peltrix:\n${want.stdout}`);
    if (got.diagnostics !== want.stderr) wrong.push(`${label}: diagnostics differ:\n${got.diagnostics}\n--- peltrix:\n${want.stderr}`);
    const output = got.output && Buffer.from(got.output, 'base64');
    if (!(want.output ? output && output.equals(want.output) : output === null)) wrong.push(`${label}: the text differs`);
    if (want.status === 0 && got.outputName !== 'blocks.s') wrong.push(`${label}: output name ${got.outputName}`);
    const report = got.reportFile && Buffer.from(got.reportFile, 'base64');
    if (!(want.report ? report && report.equals(want.report) : report === null)) wrong.push(`${label}: the report's file differs`);
  }
  assert.deepEqual(wrong, []);
  // The untouched export comes back as the text it was made from.
  const same = commandWith({ 'blocks.edit.mid': f.exported, 'blocks.s': f.text }, f.words);
  assert.ok(same.output.equals(f.text));
});

test('an edited export opened with its text converts back; a text opened alone sets the options', async () => {
  const f = roundTripFiles();
  const dir = path.join(scratch, 'roundtrip');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'blocks.edit.mid'), f.changed);
  fs.writeFileSync(path.join(dir, 'blocks.s'), f.text);
  const want = commandWith({ 'blocks.edit.mid': f.changed, 'blocks.s': f.text }, f.words);
  assert.equal(want.status, 0);
  // Both chosen at once with the page's button.
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'typical.mid'), songs['typical.mid'].toString('base64'));
  const input = await page.$('#file');
  await input.uploadFile(path.join(dir, 'blocks.edit.mid'), path.join(dir, 'blocks.s'));
  await page.waitForFunction(() => /^converted back with blocks\.s( — \d+ lines? of diagnostics and warnings, below)?$/.test(document.getElementById('status').textContent));
  const shown = await page.evaluate(() => ({
    asm: toBase64(peltrixPage.state.asm), name: peltrixPage.state.asmName, label: document.getElementById('opt-L').value,
    x: document.getElementById('opt-X').checked, line: document.getElementById('command-line').textContent,
    console: document.getElementById('console').textContent, diagnostics: document.getElementById('diagnostics').textContent,
    play: document.getElementById('play').disabled,
  }));
  assert.ok(Buffer.from(shown.asm, 'base64').equals(want.output));
  assert.equal(shown.name, 'blocks.s');
  assert.deepEqual([shown.label, shown.x, shown.play], ['bgm_1', true, false]);
  assert.equal(shown.line, 'peltrix blocks.edit.mid blocks.s -Lbgm_1 -X --edited=blocks.s');
  assert.equal(shown.console, want.stdout);
  assert.equal(shown.diagnostics, want.stderr || '(none)');

  // A text opened alone: the options show its settings, not the last song's.
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'typical.mid'), songs['typical.mid'].toString('base64'));
  await page.$eval('#opt-V', (e) => { e.value = '90'; });
  await input.uploadFile(path.join(dir, 'blocks.s'));
  await page.waitForFunction(() => /previewed alone/.test(document.getElementById('status').textContent));
  const alone = await page.evaluate(() => ['opt-L', 'opt-V'].map((id) => document.getElementById(id).value)
    .concat([document.getElementById('opt-X').checked, peltrix.options().find((o) => o.letter === 'V').default]));
  assert.deepEqual(alone, ['bgm_1', alone[3], true, alone[3]]);
  // The command line for the system the page runs on.
  const lines = await page.evaluate(() => {
    const words = ['peltrix', 'Battle Theme v2.mid', '50%.mid', 'a"b.mid'];
    return [peltrix.commandLine(words, 'sh'), peltrix.commandLine(words, 'windows')];
  });
  assert.deepEqual(lines, ['peltrix "Battle Theme v2.mid" \'50%.mid\' \'a"b.mid\'', 'peltrix "Battle Theme v2.mid" "50%.mid" "a\\"b.mid"']);
});

test('the text of a downloaded export is kept only after asking, and brings the edited file back alone', async () => {
  const f = roundTripFiles();
  await page.evaluate(() => { localStorage.clear(); });
  await page.$eval('#options', (e) => { e.open = true; });
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'blocks.mid'), songs['blocks.mid'].toString('base64'));
  await page.evaluate(() => peltrixPage.setOptions([]));
  await page.focus('#opt-L');
  await page.keyboard.type('bgm_1');
  await page.click('#opt-X');
  await page.evaluate(() => peltrixPage.idle());
  await page.waitForSelector('#download-edit:not([disabled])');
  assert.equal(await page.evaluate(() => localStorage.length), 0);
  await page.click('#download-edit');
  await page.waitForSelector('#offer:not([hidden])');
  assert.match(await page.$eval('#offer-words', (e) => e.textContent), /^Keep blocks\.s in this browser/);
  await page.click('#offer-yes');
  // Opened alone, the saved file is offered the text it came from.
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'blocks.edit.mid'), f.changed.toString('base64'));
  await page.waitForSelector('#offer:not([hidden])');
  assert.equal(await page.$eval('#offer-yes', (e) => e.textContent), 'Convert it back with blocks.s');
  await page.click('#offer-yes');
  await page.waitForFunction(() => /^converted back with blocks\.s( — \d+ lines? of diagnostics and warnings, below)?$/.test(document.getElementById('status').textContent));
  const asm = await page.evaluate(() => toBase64(peltrixPage.state.asm));
  assert.ok(Buffer.from(asm, 'base64').equals(commandWith({ 'blocks.edit.mid': f.changed, 'blocks.s': f.text }, f.words).output));
  await page.$eval('#roundtrip', (e) => { e.open = true; });
  await page.click('#forget-texts');
  assert.equal(await page.evaluate(() => localStorage.length), 0);
  await page.$eval('#roundtrip', (e) => { e.open = false; });
  // The options the composer had come back with the next song opened alone.
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'blocks.mid'), songs['blocks.mid'].toString('base64'));
  assert.equal(await page.$eval('#command-line', (e) => e.textContent), 'peltrix blocks.mid -Lbgm_1 -X');
  await page.evaluate(() => peltrixPage.setOptions([]));
});

test('a text the page cannot play is a failure, its reason first', async () => {
  const good = command('example.mid', ['example.mid']).output.toString('latin1');
  const bad = Buffer.from(good.replace('FINE', 'FINEST'), 'latin1');
  const want = native('peltrix-render', ['bad.s'], { 'bad.s': bad });
  assert.equal(want.status, 2);
  const shown = await page.evaluate(async (b) => {
    await peltrixPage.open(fromBase64(b), 'bad.s');
    return { status: document.getElementById('status').textContent, play: document.getElementById('play').disabled,
      open: document.getElementById('result').open, diagnostics: document.getElementById('diagnostics').textContent };
  }, bad.toString('base64'));
  const reason = want.stderr.trim().split('\n').pop().replace(/^peltrix-render: /, '');
  assert.equal(shown.status, `failed: the page cannot play the text — ${reason}`);
  assert.deepEqual([shown.play, shown.open], [true, true]);
  assert.equal(shown.diagnostics, want.stderr);
});

test('the first screen is the song: Play and the roll in view at 1280x720 and 1400x900', async () => {
  fs.mkdirSync(shots, { recursive: true });
  const p = await browser.newPage();
  try {
    for (const [width, height] of [[1280, 720], [1400, 900]]) {
      await p.setViewport({ width, height });
      await p.goto(`file://${pageFile}`, { waitUntil: 'load' });
      await p.evaluate(() => peltrix.ready);
      const seen = await p.evaluate(async (b) => {
        const bytes = Uint8Array.from(atob(b), (c) => c.charCodeAt(0));
        await peltrixPage.open(bytes, 'typical.mid');
        const rect = (id) => document.getElementById(id).getBoundingClientRect();
        const roll = document.getElementById('roll');
        return {
          status: document.getElementById('status').textContent, play: rect('play').bottom, roll: rect('roll').bottom,
          rollHeight: roll.clientHeight, lanes: peltrixPage.roll.lanes.length, space: roll.scrollHeight,
          folded: ['options', 'result', 'asm'].every((id) => !document.getElementById(id).open),
        };
      }, songs['typical.mid'].toString('base64'));
      assert.equal(seen.status, 'converted');
      assert.ok(seen.play <= height && seen.roll <= height, `${width}x${height}: Play ends at ${seen.play}, the roll at ${seen.roll}`);
      assert.ok(seen.rollHeight >= 150, `a roll of ${seen.rollHeight} px`);
      assert.ok(seen.lanes > 1 && seen.space >= seen.rollHeight);
      assert.ok(seen.folded, 'the options, the console and the text are folded away');
      await p.screenshot({ path: path.join(shots, `first-${BROWSER}-${width}x${height}.png`) });
      // From Open to Play in a few Tab presses: the downloads lie between them.
      await p.focus('#file');
      let presses = 0;
      while (presses < 30 && !(await p.evaluate(() => document.activeElement && document.activeElement.id === 'play'))) {
        await p.keyboard.press('Tab');
        ++presses;
      }
      assert.ok(presses <= 6, `${presses} Tab presses from Open to Play`);
    }
  } finally {
    await p.close();
  }
});

test('work runs off the page: Cancel stops it, and a song that needs larger lists is offered them in one click', async () => {
  const notes = [];
  for (let i = 0; i < 12000; ++i) notes.push([i ? 6 : 0, 0x90, 60 + (i % 12), 100], [6, 0x80, 60 + (i % 12), 0]);
  const crowded = smf(1, 96, [[tempo120, endOfTrack], [...notes, endOfTrack]]);
  songs['crowded.mid'] = crowded;
  assert.equal(command('crowded.mid', ['crowded.mid']).status, 2);
  const want = command('crowded.mid', ['crowded.mid', '--max-events=20000']);
  assert.equal(want.status, 0);
  await page.evaluate(() => peltrixPage.setOptions([]));
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'crowded.mid'), crowded.toString('base64'));
  await page.waitForSelector('#offer:not([hidden])');
  assert.equal(await page.$eval('#offer-yes', (e) => e.textContent), 'Convert with --max-events=20000');
  await page.click('#offer-yes');
  await page.evaluate(() => peltrixPage.idle());
  const shown = await page.evaluate(() => ({ status: document.getElementById('status').textContent,
    line: document.getElementById('command-line').textContent, asm: toBase64(peltrixPage.state.asm) }));
  assert.equal(shown.status, 'converted');
  assert.equal(shown.line, 'peltrix crowded.mid --max-events=20000');
  assert.ok(Buffer.from(shown.asm, 'base64').equals(want.output));
  await page.evaluate(() => peltrixPage.setOptions([]));
  await page.evaluate(() => peltrixPage.idle());

  // A large song: the page answers while it converts, and Cancel stops it.
  const seen = await page.evaluate(async (b) => {
    const opened = peltrixPage.open(fromBase64(b), 'large.mid');
    const busy = document.getElementById('busy');
    for (let i = 0; i < 200 && busy.hidden; ++i) await new Promise((r) => setTimeout(r, 10));
    // A timer comes when due: nothing holds the page's thread.
    const t0 = performance.now();
    await new Promise((r) => setTimeout(r, 20));
    const late = performance.now() - t0 - 20;
    const words = document.getElementById('busy-words').textContent;
    document.getElementById('cancel').click();
    await opened;
    return { late, words, busy: busy.hidden, status: document.getElementById('status').textContent,
      play: document.getElementById('play').disabled };
  }, songs['large.mid'].toString('base64'));
  assert.match(seen.words, /^Converting large\.mid… \d+\.\d s$/);
  assert.ok(seen.late < 100, `a timer ${seen.late.toFixed(0)} ms late while converting`);
  assert.deepEqual([seen.busy, seen.status, seen.play], [true, 'cancelled: nothing more was converted or played', true]);
  // And the next song converts.
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'example.mid'), songs['example.mid'].toString('base64'));
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'converted');
});

// Two tracks taking turns, a beat each, at the driver's 60 beats per minute:
// track 1 on the even beats, track 2 (channel 2) on the odd ones.
function turnsSong() {
  const one = [], two = [];
  TONES.forEach((k, i) => {
    const list = i % 2 ? two : one;
    const gap = i < 2 ? i * 96 : 144;  // from its track's last note-off
    list.push([list.length ? gap : i * 96, 0x90 | (i % 2), k, 100], [48, 0x80 | (i % 2), k, 0]);
  });
  return smf(1, 96, [[[0, 0xff, 0x51, 3, 0x0f, 0x02, 0x37], endOfTrack], [[0, 0xc0, 0], ...one, endOfTrack],
    [[0, 0xc1, 0], ...two, endOfTrack]]);
}
function wavSamples(file) {
  const b = fs.readFileSync(file);
  const n = b.readUInt32LE(40) / 4;
  const left = new Float32Array(n);
  for (let i = 0; i < n; ++i) left[i] = b.readInt16LE(44 + i * 4) / 32768;
  return left;
}

test('Render WAV plays the sound font, leaves the muted tracks out, and solo keeps only its track', async () => {
  const fontFile = path.join(scratch, 'tones-wav.sf2');
  fs.writeFileSync(fontFile, makeSf2());
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'turns.mid'), turnsSong().toString('base64'));
  await (await page.$('#font-file')).uploadFile(fontFile);
  await page.waitForFunction(() => /presets/.test(document.getElementById('font-name').textContent));
  assert.deepEqual(await page.$$eval('#tracks button', (l) => l.map((b) => b.id)), ['mute-1', 'solo-1', 'mute-2', 'solo-2']);
  await page.click('#mute-2');
  assert.equal(await page.$eval('#mute-2', (b) => b.getAttribute('aria-pressed')), 'true');
  if (!firefox) {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  }
  const file = path.join(downloads, 'turns.wav');
  // What the button says while it works.
  await page.evaluate(() => {
    const b = document.getElementById('download-wav');
    window.wavWords = [];
    new MutationObserver(() => window.wavWords.push(b.textContent)).observe(b, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#download-wav');
  const done = () => fs.existsSync(file) && !fs.existsSync(`${file}.part`) && !fs.existsSync(`${file}.crdownload`) &&
    fs.statSync(file).size > 44;
  for (let i = 0; i < 300 && !done(); ++i) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 100));
  // Track 1 alone, through the sound font: each note at its second and pitch.
  const heard = notesIn(wavSamples(file), 44100);
  const want = TONES.filter((k, i) => i % 2 === 0);
  assert.equal(heard.length, want.length, JSON.stringify(heard));
  heard.forEach((n, i) => {
    assert.ok(Math.abs(n.seconds - i * 2) <= 0.01, `note ${i} at ${n.seconds} s`);
    assert.ok(Math.abs(n.hz / hzOf(want[i]) - 1) <= 0.005, `note ${i}: ${n.hz} Hz`);
  });
  const words = await page.evaluate(() => window.wavWords);
  assert.match(words[0], /^Cancel WAV \(0 %\)$/);
  assert.ok(words.some((w) => /^Cancel WAV \([1-9]\d* %\)$/.test(w)), words.join(', '));
  assert.equal(words[words.length - 1], 'Render WAV');
  // Solo: track 2 alone, whatever else is muted or not; then everything again.
  await page.click('#mute-2');
  await page.click('#solo-2');
  const soloed = await page.evaluate(() => {
    const notes = peltrixPage.versionNotes(peltrixPage.version());
    return { tracks: [...new Set(notes.map((n) => n.track))], count: notes.length, silent: peltrixPage.silentChannels() };
  });
  assert.deepEqual(soloed, { tracks: [2], count: 4, silent: [1] });
  await page.click('#solo-2');
  assert.equal(await page.evaluate(() => peltrixPage.versionNotes(peltrixPage.version()).length), 8);
  // A WAV cancelled leaves no file and the button as it was.
  fs.rmSync(file);
  await page.evaluate(() => {
    const b = document.getElementById('download-wav');
    b.click();
    b.click();
  });
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(fs.existsSync(file), false);
  assert.equal(await page.$eval('#download-wav', (b) => b.textContent), 'Render WAV');
  await page.evaluate(() => peltrixSoundFont.unload());
});

test('a 3-minute song renders through the built-in synthesiser and a small sound font (times reported)', async () => {
  // A song as a MIDI file for the sound font: 6,000 notes over 188 s at 120 beats per minute.
  const events = [];
  for (let i = 0; i < 6000; ++i) {
    const ch = (i % 8) + 2;
    events.push([i === 0 ? 0 : 6, 0x90 | ch, 48 + (i % 24), 100], [0, 0x80 | ((i + 7) % 8 + 2), 48 + ((i + 23) % 24), 0]);
  }
  const song = smf(0, 96, [[tempo120, [0, 0xc2, 0], ...events, [96, 0x80 | 2, 0, 0], endOfTrack]]);
  const font = await page.evaluate(async (b, f) => {
    await peltrixSoundFont.load(fromBase64(f));
    const t0 = performance.now();
    const pcm = await peltrixSoundFont.renderAll(fromBase64(b), 0, 196, 44100);
    const ms = performance.now() - t0;
    peltrixSoundFont.unload();
    return { ms, seconds: pcm.left.length / pcm.rate };
  }, song.toString('base64'), makeSf2().toString('base64'));
  const r = await page.evaluate(async () => {
    // 6,000 notes over 196 seconds on eight channels, the drums among them.
    const notes = [];
    for (let i = 0; i < 6000; ++i) {
      const s = (i / 6000) * 196;
      const ch = (i % 8) + 3;
      notes.push({ track: i % 8, channel: ch, key: 48 + (i % 24), velocity: 100, program: (i % 8) * 8,
        startSeconds: s, endSeconds: s + 0.4, volume: 100, pan: 64, bend: 64, bendRange: 2, changes: [] });
    }
    let steps = 0;
    const t0 = performance.now();
    const pcm = await peltrixSynth.renderPcm(notes, 196, 0.7, { onProgress: () => ++steps });
    return { ms: performance.now() - t0, seconds: pcm.left.length / pcm.rate, steps };
  });
  const line = `${BROWSER}: 196 s of 6,000 notes rendered in ${(r.ms / 1000).toFixed(1)} s by the built-in synthesiser, ` +
    `${font.seconds.toFixed(0)} s of 6,000 notes in ${(font.ms / 1000).toFixed(1)} s through a sound font of one sample`;
  console.log(line);
  fs.appendFileSync(path.join(root, 'build-web/performance.txt'), `${line}\n`);
  // The sound font's rendering ends with the song's last note and its release.
  assert.ok(r.seconds > 196 && r.steps > 10 && font.seconds > 187, `${r.seconds} s, ${r.steps} steps, ${font.seconds} s`);
});

test('a dark system scheme gives a dark page and roll; Space plays and stops from anywhere', async () => {
  let dark = browser, p;
  if (firefox) {
    // Firefox takes the scheme from its profile's settings.
    dark = await puppeteer.launch({ ...launchOptions(), userDataDir: path.join(scratch, 'profile-ff-dark'),
      extraPrefsFirefox: { ...launchOptions().extraPrefsFirefox, 'ui.systemUsesDarkTheme': 1 } });
  }
  try {
    p = await dark.newPage();
    if (!firefox) await p.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    await p.setViewport({ width: 1280, height: 720 });
    await p.goto(`file://${pageFile}`, { waitUntil: 'load' });
    await p.evaluate(() => peltrix.ready);
    const seen = await p.evaluate(async (b) => {
      await peltrixPage.open(Uint8Array.from(atob(b), (c) => c.charCodeAt(0)), 'typical.mid');
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const luminance = (css) => {
        const [r, g, bl] = css.match(/\d+(\.\d+)?/g).map(Number);
        return (0.2126 * r + 0.7152 * g + 0.0722 * bl) / 255;
      };
      const canvas = document.getElementById('roll-canvas');
      // A pixel of the first lane's background, right of the names.
      const dpr = window.devicePixelRatio || 1;
      const px = canvas.getContext('2d').getImageData(Math.round((peltrixPage.roll.gutter + 3) * dpr), Math.round(30 * dpr), 1, 1).data;
      return { page: luminance(getComputedStyle(document.body).backgroundColor),
        text: luminance(getComputedStyle(document.body).color), lane: (0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2]) / 255 };
    }, songs['typical.mid'].toString('base64'));
    assert.ok(seen.page < 0.2 && seen.text > 0.7 && seen.lane < 0.25, JSON.stringify(seen));
    await p.screenshot({ path: path.join(shots, `dark-${BROWSER}-1280x720.png`) });
    // Space, with the focus nowhere in particular, plays; again, stops.
    await p.evaluate(() => document.activeElement && document.activeElement.blur());
    await p.keyboard.press(' ');
    assert.equal(await p.$eval('#play', (e) => e.textContent), 'Stop');
    await p.keyboard.press(' ');
    assert.equal(await p.$eval('#play', (e) => e.textContent), 'Play');
  } finally {
    if (p) await p.close();
    if (dark !== browser) await dark.close();
  }
});

test('a sound font is remembered across reloads only after asking once', async () => {
  const fontFile = path.join(scratch, 'kept.sf2');
  fs.writeFileSync(fontFile, makeSf2());
  const p = await browser.newPage();
  try {
    await p.goto(`file://${pageFile}`, { waitUntil: 'load' });
    await p.evaluate(() => peltrix.ready);
    await (await p.$('#font-file')).uploadFile(fontFile);
    await p.waitForSelector('#offer:not([hidden])');
    assert.match(await p.$eval('#offer-words', (e) => e.textContent), /^Remember kept\.sf2 in this browser/);
    await p.click('#offer-yes');
    await p.waitForSelector('#forget-font:not([hidden])');
    await p.reload({ waitUntil: 'load' });
    await p.waitForFunction(() => /\(remembered\)$/.test(document.getElementById('font-name').textContent), { timeout: 10000 });
    assert.equal(await p.$eval('#font-name', (e) => e.textContent), 'kept.sf2 (Test tones): 2 presets (remembered)');
    // Forgotten, the next visit plays the built-in synthesiser and asks again.
    await p.click('#forget-font');
    await p.reload({ waitUntil: 'load' });
    await p.evaluate(() => peltrix.ready);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await p.$eval('#font-name', (e) => e.textContent), 'built-in synthesiser');
  } finally {
    await p.close();
  }
});

test('performance on the large file (reported, not asserted)', async () => {
  const name = 'large.mid';
  const times = [];
  for (let i = 0; i < 3; ++i) {
    times.push(await page.evaluate(async (b) => (await peltrixPage.open(fromBase64(b), 'large.mid')).timings, songs[name].toString('base64')));
  }
  const nativeTimes = [];
  for (let i = 0; i < 5; ++i) {
    const dir = path.join(scratch, `perf${i}`);
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, name), songs[name]);
    const t0 = process.hrtime.bigint();
    spawnSync(path.join(build, 'peltrix'), [name], { cwd: dir });
    spawnSync(path.join(build, 'peltrix-render'), ['large.s', '--svg', 'large.svg'], { cwd: dir });
    nativeTimes.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
  const inPage = median(times.map((t) => t.total));
  const cmd = median(nativeTimes);
  const line = `large.mid: page ${inPage.toFixed(1)} ms from the convert call to the first full roll frame ` +
    `(convert ${median(times.map((t) => t.convert)).toFixed(1)}, render ${median(times.map((t) => t.render)).toFixed(1)}, ` +
    `roll ${median(times.map((t) => t.roll)).toFixed(1)}); peltrix + peltrix-render --svg as processes ${cmd.toFixed(1)} ms; ` +
    `ratio ${(inPage / cmd).toFixed(2)}`;
  console.log(line);
  fs.writeFileSync(path.join(root, 'build-web/performance.txt'), `${line}\n`);
});

test('the report beside the roll names what the conversion changed, marks it, and a line scrolls the roll to it', async () => {
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'example.mid'), songs['example.mid'].toString('base64'));
  for (let i = 0; i < 6; ++i) await page.click('#zoom-in');
  const shown = await page.evaluate(() => {
    const lines = [...document.querySelectorAll('#report-lines li')].map((li) => li.textContent);
    const stops = [...document.querySelectorAll('#report-lines li')].filter((li) => li.tabIndex === 0).length;
    const placed = [...document.querySelectorAll('#report-lines li')].filter((li) => li.dataset.tick !== undefined).length;
    const report = peltrixPage.state.converted.report;
    const marks = [...peltrixPage.roll.marks.values()].reduce((n, l) => n + l.length, 0);
    // Every change is marked, but an end a little earlier only where it opens a gap.
    const changes = report.tracks.reduce((n, t) => n + t.changes.filter((c) => c.kind !== 'endEarlier' || c.gap).length, 0);
    const target = document.querySelector('#report-lines li.shortened');
    target.click();
    const box = document.getElementById('roll');
    const tick = Number(target.dataset.tick);
    return { lines, stops, placed, marks, changes, tick, left: box.scrollLeft, px: peltrixPage.roll.pxPerTick, view: box.clientWidth - peltrixPage.roll.gutter };
  });
  assert.ok(shown.changes > 0);
  assert.equal(shown.marks, shown.changes);
  // The lines of --report=-, grouped as it groups them, one Tab stop for each that has a place.
  const cli = native('peltrix', ['example.mid', '--report=-'], { 'example.mid': songs['example.mid'] });
  assert.deepEqual(shown.lines, cli.stderr.split('\n').slice(1).map((l) => l.trim()).filter((l) => l !== ''));
  assert.equal(shown.stops, shown.placed);
  // The library's own words, as --report writes them.
  assert.match(shown.lines[0], /^Notes are named as the driver names them: C3 is key 60/);
  // What a listener hears first, then the small print with the bytes.
  assert.ok(shown.lines.indexOf('What you will hear:') < shown.lines.indexOf('The small print:'), shown.lines.join('\n'));
  assert.match(shown.lines.find((l) => l.startsWith('Track 1') && l.includes('bytes')),
    /^Track 1 \(track chunk 2, channel 1\): \d+ bytes, \d+ without compression$/);
  assert.ok(shown.lines.some((l) => /^bar 6 beat 1: G3 shortened by 70 ticks \(3\.5 clocks, 7\/48 of a beat, 73 ms\)$/.test(l)), shown.lines.join('\n'));
  assert.match(shown.lines[shown.lines.length - 1], /^Song: \d+ bytes, \d+ without compression: compression saved \d+ bytes$/);
  // The line's place is a tenth of the view from the roll's left edge.
  assert.ok(Math.abs(shown.left - Math.max(0, shown.tick * shown.px - shown.view * 0.1)) <= 1, JSON.stringify(shown));
  assert.ok(shown.left > 0);
});

// --- The original through the built-in synthesiser -------------------------
// Twenty quarter notes at 75 beats per minute: the driver's TEMPO byte holds
// 37, so it plays 74, and its 17th beat comes 16 x (60/74 - 60/75) = 0.173 s
// after the original's.
test('the built-in synthesiser plays the original with its own tempo, beside the driver\'s version', async () => {
  const notes = [];
  for (let i = 0; i < 20; ++i) notes.push([i === 0 ? 0 : 48, 0x90, 60, 100], [48, 0x80, 60, 0]);
  const song = smf(1, 96, [[[0, 0xff, 0x51, 3, 0x0c, 0x35, 0x00], endOfTrack], [[0, 0xc0, 0], ...notes, endOfTrack]]);
  const r = await page.evaluate(async (b) => {
    await peltrixPage.open(fromBase64(b), 'slow.mid');
    const select = document.getElementById('version');
    const offered = !select.disabled && [...select.options].some((o) => o.value === 'original');
    const onsetsOf = async (which) => {
      select.value = which;
      const v = peltrixPage.version();
      const notes = peltrixPage.versionNotes(v);
      const rate = 48000;
      const last = Math.max(...notes.map(peltrixSynth.silentFrom));
      const ctx = new OfflineAudioContext(2, Math.ceil((last + 0.5) * rate), rate);
      peltrixSynth.schedule(ctx, ctx.destination, notes, 0, 0, 1);
      const a = (await ctx.startRendering()).getChannelData(0);
      const onsets = [];
      let quiet = rate;
      for (let i = 0; i < a.length; ++i) {
        if (Math.abs(a[i]) > 0.004) {
          if (quiet >= rate * 0.03) onsets.push(i / rate);
          quiet = 0;
        } else {
          ++quiet;
        }
      }
      return onsets;
    };
    const original = await onsetsOf('original');
    const driver = await onsetsOf('driver');
    select.value = 'driver';
    return { offered, original, driver };
  }, song.toString('base64'));
  assert.ok(r.offered, 'Hear offers the original without a sound font');
  assert.equal(r.original.length, 20);
  assert.equal(r.driver.length, 20);
  const late = r.driver[16] - r.original[16];
  assert.ok(Math.abs(late - 0.173) <= 0.01, `the driver's 17th beat ${late.toFixed(4)} s after the original's`);
});

// --- A browser without what the page needs ----------------------------------
test('without WebAssembly the page says so in one line', async () => {
  // WebAssembly taken away before the page's scripts run, as in a browser
  // that has it switched off.
  const p = await browser.newPage();
  try {
    const errors = [];
    p.on('pageerror', (e) => errors.push(e.message));
    await p.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await p.goto(`file://${pageFile}`, { waitUntil: 'load' });
    const shown = await p.evaluate(() => {
      const l = document.getElementById('lacks');
      return { text: l.textContent, visible: !l.hidden && l.getBoundingClientRect().height > 0, wasm: typeof WebAssembly };
    });
    assert.equal(shown.wasm, 'undefined');
    assert.ok(shown.visible);
    assert.match(shown.text, /^This browser lacks WebAssembly \(which runs the converter\): the page cannot convert here/);
    assert.deepEqual(errors, []);
  } finally {
    await p.close();
  }
});

// --- The composer's sound font ----------------------------------------------
// Eight notes a beat apart, half a beat long, at 61 beats per minute: the
// driver's TEMPO byte holds 30, so it plays 60, and the original is heard a
// little faster through the same sound font.
const TONES = [60, 64, 67, 72, 62, 65, 69, 74];
const ORIGINAL_BEAT = 0.983607;  // seconds: 983,607 microseconds a quarter note
function tonesSong() {
  const notes = [];
  TONES.forEach((k, i) => notes.push([i === 0 ? 0 : 48, 0x90, k, 100], [48, 0x80, k, 0]));
  return smf(1, 96, [[[0, 0xff, 0x51, 3, 0x0f, 0x02, 0x37], endOfTrack], [[0, 0xc0, 0], ...notes, endOfTrack]]);
}
// Renders the version heard from the clock `from` for `seconds`, and finds its notes.
async function hear(which, from, seconds) {
  const r = await page.evaluate(async (which, from, seconds) => {
    document.getElementById('version').value = which;
    const v = peltrixPage.version();
    const pcm = await peltrixSoundFont.renderAll(v.bytes, v.secondsAt(from), seconds, 22050);
    return { start: v.secondsAt(from), samples: toBase64(new Uint8Array(pcm.left.buffer)) };
  }, which, from, seconds);
  const b = Buffer.from(r.samples, 'base64');
  return { start: r.start, notes: notesIn(new Float32Array(b.buffer, b.byteOffset, b.length / 4), 22050) };
}

test('a sound font plays the driver\'s version and the original: each note at its time and pitch', async (t) => {
  if (needsAudio()) return t.skip(needsAudio());
  const fontFile = path.join(scratch, 'tones.sf2');
  fs.writeFileSync(fontFile, makeSf2());
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'tones.mid'), tonesSong().toString('base64'));
  const input = await page.$('#font-file');
  await input.uploadFile(fontFile);
  await page.waitForFunction(() => /presets/.test(document.getElementById('font-name').textContent));
  assert.equal(await page.$eval('#font-name', (e) => e.textContent), 'tones.sf2 (Test tones): 2 presets');
  assert.equal(await page.$eval('#version', (e) => e.disabled), false);
  const wrong = [];
  const check = (label, notes, beat, keys, offset = 0) => {
    if (notes.length !== keys.length) wrong.push(`${label}: ${notes.length} notes, want ${keys.length}`);
    notes.forEach((n, i) => {
      const want = i * beat + offset;
      if (Math.abs(n.seconds - want) > 0.01) wrong.push(`${label} note ${i}: at ${n.seconds.toFixed(4)} s, want ${want.toFixed(4)}`);
      if (Math.abs(n.hz / hzOf(keys[i]) - 1) > 0.005) wrong.push(`${label} note ${i}: ${n.hz.toFixed(1)} Hz, want ${hzOf(keys[i]).toFixed(1)}`);
    });
  };
  check('driver', (await hear('driver', 0, 9)).notes, 1, TONES);
  check('original', (await hear('original', 0, 9)).notes, ORIGINAL_BEAT, TONES);
  // From bar 1 (clock 96): the same bar and beat, each at its own second.
  const driver = await hear('driver', 96, 5), original = await hear('original', 96, 5);
  assert.ok(Math.abs(driver.start - 4) < 1e-6 && Math.abs(original.start - 4 * ORIGINAL_BEAT) < 1e-6, `${driver.start} ${original.start}`);
  check('driver from bar 1', driver.notes, 1, TONES.slice(4));
  check('original from bar 1', original.notes, ORIGINAL_BEAT, TONES.slice(4));
  assert.deepEqual(wrong, []);

  // Playing: the switch goes on at the same place in the other version.
  await page.$eval('#version', (e) => { e.value = 'original'; });
  await page.click('#play');
  await page.waitForFunction(() => peltrixPage.roll.cursor > 30, { timeout: 5000 });
  const before = await page.evaluate(() => ({ place: document.getElementById('place').textContent, cursor: peltrixPage.roll.cursor }));
  await page.select('#version', 'driver');
  await page.waitForFunction(() => /driver/.test(document.getElementById('place').textContent), { timeout: 5000 });
  const after = await page.evaluate(() => ({ place: document.getElementById('place').textContent, cursor: peltrixPage.roll.cursor }));
  await page.click('#play');
  assert.match(before.place, /^original: bar 1 beat \d$/);
  assert.match(after.place, /^driver's version: bar \d beat \d$/);
  assert.ok(after.cursor >= before.cursor && after.cursor < before.cursor + 24, `${before.cursor} -> ${after.cursor}`);
  assert.deepEqual(requests.filter((u) => !u.startsWith('blob:') && !u.startsWith('data:') && u !== `file://${pageFile}`), []);
});

test('a damaged sound font gives one message and the built-in synthesiser plays on', async () => {
  const good = makeSf2('square');
  for (const [name, bytes] of [['cut.sf2', good.subarray(0, 300)], ['noise.sf2', songs['noise.mid']]]) {
    const m = await page.evaluate((b, n) => peltrixPage.useFont(fromBase64(b), n), Buffer.from(bytes).toString('base64'), name);
    assert.equal(m.ok, false, name);
    const shown = await page.$eval('#font-name', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
    assert.ok(shown.error);
    assert.match(shown.text, new RegExp(`^${name.replace('.', '\\.')} is no sound font this page can read \\(.+\\); the built-in synthesiser plays$`));
    // Hear offers the original as before: the built-in synthesiser plays it.
    const offered = await page.evaluate(() => !!(peltrixPage.state.midi && peltrixPage.state.rendered &&
      peltrixPage.state.rendered.original.length));
    assert.equal(await page.$eval('#version', (e) => e.disabled), !offered);
  }
  // The page goes on: a song converts and plays through the built-in synthesiser.
  await page.evaluate((b) => peltrixPage.open(fromBase64(b), 'example.mid'), songs['example.mid'].toString('base64'));
  assert.equal(await page.evaluate(() => peltrixSoundFont.loaded()), null);
  await page.click('#play');
  await new Promise((r) => setTimeout(r, 400));
  assert.ok(await page.evaluate(() => peltrixPage.roll.cursor >= 0));
  await page.click('#play');
  // And a good one dropped on the page after them is taken.
  await page.evaluate((b) => {
    const dt = new DataTransfer();
    dt.items.add(new File([fromBase64(b)], 'square.sf2'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, good.toString('base64'));
  await page.waitForFunction(() => /presets/.test(document.getElementById('font-name').textContent), { timeout: 5000 });
  assert.equal(await page.$eval('#font-name', (e) => e.textContent), 'square.sf2 (Test tones): 2 presets');
  assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'example.mid');
});
