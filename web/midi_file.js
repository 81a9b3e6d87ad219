// A Standard MIDI File's bytes as the page changes them before a sound font
// plays them: the same file, byte for byte, but for what is asked.
(function () {
  'use strict';
  // The file with every note-on of `channels` (a Set of 1 to 16) at velocity
  // 0, which a player takes for the note's end: the channels are heard no
  // more, and every time and length stays as it was. Bytes it cannot read
  // are left as they are.
  function silenceChannels(bytes, channels) {
    const b = new Uint8Array(bytes);
    const size = (at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
    let at = 0;
    while (at + 8 <= b.length) {
      const end = Math.min(b.length, at + 8 + size(at + 4));
      const track = b[at] === 0x4d && b[at + 1] === 0x54 && b[at + 2] === 0x72 && b[at + 3] === 0x6b;  // MTrk
      let p = at + 8;
      const number = () => {
        let v = 0;
        while (p < end && b[p] & 0x80) v = (v << 7) | (b[p++] & 0x7f);
        return p < end ? (v << 7) | b[p++] : v;
      };
      for (let status = 0; track && p < end;) {
        number();  // the delta time
        if (p >= end) break;
        if (b[p] & 0x80) status = b[p++];
        if (status === 0xff || status === 0xf0 || status === 0xf7) {
          if (status === 0xff) ++p;  // the meta event's type
          const length = number();  // read before p moves past it
          p += length;
          status = 0;
        } else if (status >= 0x80) {
          const kind = status & 0xf0;
          if (kind === 0x90 && channels.has((status & 15) + 1) && p + 1 < end) b[p + 1] = 0;
          p += kind === 0xc0 || kind === 0xd0 ? 1 : 2;
        } else {
          break;  // a data byte with no status: the rest is not read
        }
      }
      at = end;
    }
    return b;
  }

  window.peltrixMidi = { silenceChannels };
})();
