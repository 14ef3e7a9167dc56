// What the page says in plain words around the program: what file the user
// holds, what the typed values stand for, and what a run came to. Nothing
// here knows a number of the build: the patch map, the rule for a value and
// the characters all come from the program (lorefix.js). The page wires
// these to its markup; the Node tests run them too.
'use strict';

(function (root) {
  const count = (n, one, many) => `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;
  const bytes = (n) => count(n, 'byte', 'bytes');

  // Whether a file of this size is the build the program knows.
  function verdict(size, map) {
    if (size === map.size)
      return { known: true, text: `It has ${bytes(size)}: the size of the build of the Pagelore program file that LOREFIX knows.` };
    return {
      known: false,
      text: `This is not the file LOREFIX knows: it has ${bytes(size)}; the build LOREFIX knows has ${bytes(map.size)}. LOREFIX will not patch it.`,
    };
  }

  // A file's name as the page shows it: the marks that turn text around
  // (right-to-left overrides, isolates) and control codes are shown by their
  // numbers, so that the real name can be seen; the page also sets every
  // name apart, so that nothing around it turns.
  const shownName = (name) =>
    name.replace(/[\p{Bidi_Control}\p{Cc}]/gu, (c) => `[U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}]`);

  // A byte as the page names it: its character, as a DOS screen shows it,
  // and its code.
  const named = (code, glyph) => `${glyph(code)} (code ${code})`;

  // The state of the 17 places of a file of the known size, read from its
  // bytes: the delimiters now set, whether the eight places of each agree,
  // and whether the video-mode byte holds what LOREFIX writes. It claims
  // nothing the file does not show (what it held before, what it shipped
  // with).
  function places(data, map, glyph) {
    const starts = map.start.map((p) => data[p]);
    const ends = map.end.map((p) => data[p]);
    const agree = (values) => values.every((v) => v === values[0]);
    const together = agree(starts) && agree(ends);
    const lines = [];
    const interrupted = !together && leftByOneRun(starts, ends);
    if (together) {
      lines.push(`The delimiters now set: ${named(starts[0], glyph)} opens a link field, ${named(ends[0], glyph)} closes one.`);
    } else {
      const list = (values) => values.join(', ');
      lines.push(
        `The eight places of each delimiter do not all agree (opening: ${list(starts)}; closing: ${list(ends)}): ` +
          (interrupted
            ? 'what an interrupted run leaves: patching completes it.'
            : 'not what one interrupted run leaves: most likely this is not the Pagelore program file (or several runs were interrupted).'),
      );
    }
    const videoSet = data[map.video.position] === map.video.value;
    lines.push(
      videoSet
        ? 'The video-mode byte already holds the value LOREFIX writes.'
        : 'The video-mode byte does not hold the value LOREFIX writes; a patch writes it.',
    );
    return { together, interrupted, start: starts[0], end: ends[0], videoSet, lines };
  }

  // A run writes the eight opening places in order, then the eight closing
  // ones: what one interrupted run leaves of a file whose places agreed is
  // the opening places a first stretch of one value and the rest of
  // another, the closing ones all alike; or the opening places all alike,
  // and the closing ones so split.
  function leftByOneRun(starts, ends) {
    const alike = (values) => values.every((v) => v === values[0]);
    const split = (values) => {
      const k = values.findIndex((v) => v !== values[0]);
      return k > 0 && alike(values.slice(k));
    };
    return (split(starts) && alike(ends)) || (alike(starts) && split(ends));
  }

  // What a typed START or END stands for, by the program's own rule
  // (`value` gives the code, or -1): the code, or why it is refused.
  function valueHelp(text, value, glyph) {
    if (text === '') return { code: -1, message: '' };
    const code = value(text);
    if (code > 0) return { code, message: `${glyph(code)}, code ${code}`, refused: false };
    if (/\s$/.test(text) && value(text.replace(/\s+$/, '')) > 0)
      return { code, message: 'Nothing may follow the digits: take away the blank at the end.', refused: true };
    return {
      code,
      message: 'Not a code LOREFIX takes: a number from 1 to 255, in decimal (123) or in hexadecimal after a dollar sign ($7B).',
      refused: true,
    };
  }

  // Beside a field left empty when Patch was pressed.
  const needed = 'A value is needed here: a code from 1 to 255. Without it LOREFIX only lists the file.';

  // What a run came to, beside its exit code. The page never changes the
  // chosen file: a patch makes a copy to download.
  function exitWords(code, wrote, same) {
    if (code === 0 && wrote && same)
      return 'LOREFIX ran, but the file you chose already holds these values: the copy is the same file, so there is nothing to replace.';
    if (code === 0)
      return wrote ? 'LOREFIX patched a copy of the file: download it below.' : 'LOREFIX only listed the file: nothing was patched.';
    if (code === 1) return 'LOREFIX refused, and made no patched copy.';
    if (code === 255) return 'Interrupted: no patched copy was made.';
    return `A read or write failed (error number ${code}): no patched copy was made.`;
  }

  // What to do with the download. The sentences that name a file come in
  // parts, the name a part of its own ({ name }), for the page to set apart.
  const nextSteps = (name) => [
    'Put the download in place of the program file, under its own name (',
    { name },
    '), and keep the file you chose as the backup. Pressing Patch again starts again from the file you chose.',
  ];
  const dropped = (count, taken, skipped) => [
    `${count} files were dropped; LOREFIX took `,
    { name: taken },
    ...skipped.flatMap(([name, why], i) => [i === 0 ? ' (' : '; ', { name }, ` ${why}`]),
    skipped.length > 0 ? ').' : '.',
  ];
  const unreadable = (name) => [
    'The browser could not read ',
    { name },
    '. It may have been moved, renamed or changed since it was chosen, or its permissions may not let this browser read it. ' +
      'Choose it again, or copy it to another folder and choose the copy.',
  ];
  const folder = (name) => [
    { name },
    ' is a folder, not a file. LOREFIX needs the Pagelore program file itself: open the folder, and choose or drop the file in it.',
  ];
  // The parts as plain text, for a screen reader's announcement.
  const plain = (parts) => parts.map((p) => (typeof p === 'string' ? p : p.name)).join('');

  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

  const api = {
    verdict, places, leftByOneRun, valueHelp, needed, exitWords, nextSteps, dropped, unreadable, folder, plain,
    shownName, hex, bytes,
  };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.PageLogic = api;
})(this);
