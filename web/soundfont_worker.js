// The sound-font synthesiser's worker: reads the composer's sound font once
// and renders a MIDI file through it into PCM, a chunk at a time, from a
// given second. Bundled with spessasynth_core by web/build.sh into one
// script that the page starts as a Worker from a Blob (an AudioWorklet
// cannot be loaded from a page opened from disk). Messages in:
//   {type: 'font', bytes}                         read a sound font
//   {type: 'render', id, midi, from, seconds, chunk, rate, ahead, muted}
//                                                 render `midi` from `from` s,
//                                                 the channels (1-16) in `muted` silent
//   {type: 'more', id, ahead}                     render up to chunk `ahead`
//   {type: 'stop', id}                            stop rendering `id`
// Messages out: {type: 'font', ok, name, presets, error},
//   {type: 'pcm', id, index, left, right}, {type: 'done', id},
//   {type: 'error', id, error}.
import { BasicMIDI, SoundBankLoader, SpessaSynthProcessor, SpessaSynthSequencer } from 'spessasynth_core';

const BLOCK = 128;  // samples rendered between two sequencer steps
let font = null;
let job = null;  // {id, ahead}: the render under way

function readFont(bytes) {
  try {
    const bank = SoundBankLoader.fromArrayBuffer(bytes);
    if (!bank.presets || bank.presets.length === 0) throw new Error('it holds no preset');
    font = bank;
    const name = (bank.soundBankInfo && bank.soundBankInfo.name) || '';
    postMessage({ type: 'font', ok: true, name: String(name).trim(), presets: bank.presets.length });
  } catch (e) {
    postMessage({ type: 'font', ok: false, error: String((e && e.message) || e) });
  }
}

async function render(m) {
  const me = { id: m.id, ahead: m.ahead };
  job = me;
  try {
    if (!font) throw new Error('no sound font');
    const synth = new SpessaSynthProcessor(m.rate, { effectsEnabled: false, eventsEnabled: false });
    synth.soundBankManager.addSoundBank(font, 'composer');
    await synth.processorInitialized;
    const seq = new SpessaSynthSequencer(synth);
    seq.loopCount = 0;
    seq.loadNewSongList([BasicMIDI.fromArrayBuffer(m.midi)]);
    seq.currentTime = m.from;
    seq.play();
    // Mute and solo: the synthesiser's own, which keeps every time and controller.
    for (const c of m.muted || []) {
      if (synth.midiChannels[c - 1]) synth.midiChannels[c - 1].setSystemParameter('isMuted', true);
    }
    const chunk = Math.round(m.chunk * m.rate);
    const end = Math.min(m.seconds, seq.duration - m.from + 3) * m.rate;
    for (let index = 0, done = 0; done < end; ++index) {
      // Wait while far enough ahead of what is played; a stop ends the job.
      while (job === me && index > me.ahead) await new Promise((r) => setTimeout(r, 20));
      if (job !== me) return;
      const left = new Float32Array(chunk), right = new Float32Array(chunk);
      for (let at = 0; at < chunk; at += BLOCK) {
        seq.processTick();
        synth.process(left, right, at, Math.min(BLOCK, chunk - at));
      }
      done += chunk;
      postMessage({ type: 'pcm', id: m.id, index, left, right }, [left.buffer, right.buffer]);
      // Let a stop or a request for more in between.
      await new Promise((r) => setTimeout(r, 0));
      if (seq.isFinished && synth.voiceCount === 0) break;
    }
    postMessage({ type: 'done', id: m.id });
  } catch (e) {
    postMessage({ type: 'error', id: m.id, error: String((e && e.message) || e) });
  } finally {
    if (job === me) job = null;
  }
}

onmessage = (e) => {
  const m = e.data;
  if (m.type === 'font') readFont(m.bytes);
  else if (m.type === 'render') render(m);
  else if (m.type === 'more' && job && job.id === m.id) job.ahead = m.ahead;
  else if (m.type === 'stop' && job && job.id === m.id) job = null;
};
