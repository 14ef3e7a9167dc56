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

  // A file's name or a typed value as the page shows it: every mark that is
  // not seen is shown by its number, so that the real text can be seen: the
  // marks that turn text around (right-to-left overrides, isolates), control
  // codes, those that show as nothing (a zero-width space, a soft hyphen) or
  // as a break, and the blanks that look like a space but are not one (a
  // no-break space, a braille blank), and the noncharacters, which have no
  // glyph and Chromium will not save. The page also sets every name apart,
  // so that nothing around it turns.
  const unseen = /[\p{Bidi_Control}\p{Cc}\p{Cf}\p{Default_Ignorable_Code_Point}\p{NChar}\p{Zl}\p{Zp}\u00A0\u1680\u2000-\u200A\u202F\u205F\u2800\u3000]/gu;
  const number = (c) => `[U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}]`;
  const shownName = (name) => name.replace(unseen, number);

  // The name a download is saved under: the file's own where no browser
  // changes it, else one that none changes (doc/systems.md says what each
  // browser changes). A name past 200 bytes is shortened, its extension
  // kept: Chromium saves nothing under a name with no room for its
  // ".crdownload", and saves one of only "-" and "_" as "download".
  const tidy = (name) => name.replace(/[<>:"/\\|?*%]/g, '_').replace(unseen, '_').replace(/ {2,}/g, ' ')
    .replace(/^[ .]+|[ .]+$/g, '').replace(/\. +(?=[^.]*$)/, '.').replace(/^~|~$/g, '_');
  function downloadName(name) {
    let safe = tidy(name);
    const dot = safe.lastIndexOf('.');
    const extension = dot > 0 && safe.length - dot <= 8 ? safe.slice(dot) : '';
    let stem = extension ? safe.slice(0, dot) : safe;
    const bytes = (text) => new TextEncoder().encode(text).length;
    while (bytes(stem + extension) > 200) stem = [...stem].slice(0, -1).join('');
    // Tidied again, as a cut may leave a blank, a dot or a "~" at the end.
    safe = tidy(stem + extension);
    if (/^[-_]*$/.test(safe)) safe = 'PROGRAM';
    if (/\.(lnk|url|scf|local|desktop|\{.*\})$/i.test(safe)) safe += '.download';
    if (/^(con|prn|aux|nul|clock\$|com[1-9¹²³]|lpt[1-9¹²³])(\.|$)|^(desktop\.ini|thumbs\.db)$/i.test(safe)) safe = '_' + safe;
    return safe;
  }

  // The words of a run as a command line that would make that run: each
  // quoted as a POSIX shell needs it, an empty word as '', empty words at
  // the end left out (missing and empty are one). In parts: the name, and a
  // value of more than printable ASCII, a part of its own ({ name }), its
  // quotes outside it.
  function commandLine(words) {
    const kept = [...words];
    while (kept.length > 1 && kept[kept.length - 1] === '') kept.pop();
    const parts = ['LOREFIX'];
    kept.forEach((w, i) => {
      const q = /^[A-Za-z0-9_.,:+@%/=-]+$/.test(w) ? '' : "'";
      const text = q ? w.replace(/'/g, "'\\''") : w;
      if (i === 0 || !/^[ -~]*$/.test(w)) parts.push(' ' + q, { name: text }, q);
      else parts.push(' ' + q + text + q);
    });
    return parts;
  }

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
    if (together && starts[0] === ends[0]) {
      // LOREFIX never writes two equal characters, and the product knows no
      // link field so marked.
      lines.push(
        `All sixteen places hold the same character, ${named(starts[0], glyph)}, where one opens a link field and another closes it: ` +
          'LOREFIX never writes two equal characters, so most likely this is not the Pagelore program file.',
      );
    } else if (together) {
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
    return { together, alike: together && starts[0] === ends[0], interrupted, start: starts[0], end: ends[0], videoSet, lines };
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
  // (`value` gives the code, or -1): the code, or why it is refused. Given
  // the other field's text, a value that stands for the same character is
  // refused too, as LOREFIX refuses it.
  // A text with an unseen mark is said as it is shown first.
  function valueHelp(text, value, glyph, other = '') {
    if (text === '') return { code: -1, message: '' };
    const code = value(text);
    const held = shownName(text) === text ? '' : `It holds ${shownName(text)}. `;
    if (code > 0 && other !== '' && value(other) === code)
      return { code, message: `${held}${glyph(code)}, code ${code}: the same character as the other field, which LOREFIX refuses. Choose two different ones.`, refused: true, same: true };
    if (code > 0) return { code, message: `${held}${glyph(code)}, code ${code}`, refused: false };
    if (/\s$/.test(text) && value(text.replace(/\s+$/, '')) > 0)
      return { code, message: `${held}Nothing may follow the digits: take away the blank at the end.`, refused: true };
    return {
      code,
      message: `${held}Not a code LOREFIX takes: a number from 1 to 255, in decimal (123) or in hexadecimal after a dollar sign ($7B).`,
      refused: true,
    };
  }

  // Beside a field left empty when Patch was pressed.
  const needed = 'A value is needed here: a code from 1 to 255. Without it LOREFIX only lists the file.';

  // Why a run ended as it did, from the lines the program wrote as it ended
  // (`text`, its console): the size, which it checks first; two values that
  // stand for one character; values refused (which, by the program's rule
  // `value`, and the shown text of those with an unseen mark); or values
  // missing, where it showed its usage after the listing.
  function reason(text, words, value) {
    const said = (line) => text.split('\n').includes(line);
    const fields = (test) => ['START', 'END'].filter((_, i) => words.length > 1 && test(words[i + 1] || ''));
    if (said('You will need to recompile LOREFIX with updated information.')) return { size: true };
    if (said('The starting and ending characters may not be the same.')) return { same: true };
    if (said('must be in the range 1..255')) {
      const refused = fields((v) => value(v) < 0);
      const marked = refused.map((f) => [f, words[f === 'START' ? 1 : 2]]).filter(([, v]) => shownName(v) !== v);
      return { refused, marked: marked.map(([f, v]) => [f, shownName(v)]) };
    }
    const missing = fields((v) => v === '');
    return said('     Usage: LOREFIX PROGNAME.EXE START END') && missing.length > 0 ? { missing } : {};
  }

  // What a run came to, beside its exit code, and why (`why`, as reason()
  // gives it: `size`; `missing` or `refused`, the fields, START, END or both,
  // left empty or refused, `marked` those refused with an unseen mark, with
  // their text as shown; `same`, the two stand for one character). The page
  // never changes the chosen file: a patch makes a copy to download.
  function exitWords(code, wrote, same, why = {}) {
    const both = (fields) => fields.length === 2;
    if (code === 0 && wrote && same)
      return 'LOREFIX ran, but the file you chose already holds these values: the copy is the same file, so there is nothing to replace.';
    if (code === 0 && !wrote && why.missing)
      return `LOREFIX only listed the file: nothing was patched, as ${both(why.missing) ? 'START and END are' : `${why.missing[0]} is`} empty, and LOREFIX needs both values to patch.`;
    if (code === 0)
      return wrote ? 'LOREFIX patched a copy of the file: download it below.' : 'LOREFIX only listed the file: nothing was patched.';
    if (code === 1 && why.size)
      return 'LOREFIX refused, and made no patched copy: the file does not have the size of the build LOREFIX knows.';
    if (code === 1 && why.same)
      return 'LOREFIX refused, and made no patched copy: START and END stand for the same character, and LOREFIX never writes two equal characters.';
    if (code === 1 && why.refused && why.refused.length > 0) {
      const marked = (why.marked || []).map(([f, shown]) => `${f} holds ${shown}`).join('; ');
      return `LOREFIX refused, and made no patched copy: ${both(why.refused) ? 'neither START nor END is' : `${why.refused[0]} is not`} a code from 1 to 255${marked ? ` (${marked})` : ''}.`;
    }
    if (code === 1) return 'LOREFIX refused, and made no patched copy.';
    if (code === 255) return 'Interrupted: no patched copy was made.';
    return `A read or write failed (error number ${code}): no patched copy was made.`;
  }

  // What to do with the download. The sentences that name a file come in
  // parts, the name a part of its own ({ name }), for the page to set apart.
  // `saved` is the name the download has, where it is not the file's own.
  const nextSteps = (name, saved = name) =>
    saved === name
      ? [
          'Put the download in place of the program file, under its own name (',
          { name },
          '), and keep the file you chose as the backup. Pressing Patch again starts again from the file you chose.',
        ]
      : [
          'The download is saved as ',
          { name: saved },
          ', as every browser can save it: put it in place of the program file and rename it to its own name (',
          { name },
          '), and keep the file you chose as the backup. Pressing Patch again starts again from the file you chose.',
        ];
  // Several dropped: each named, with its size or what it is (`files`:
  // [{ name, size, folder }]), and which was taken (`taken`, an index; -1
  // for none, with `known` the number that had the known size).
  function dropped(files, taken, known, size) {
    const parts = [`${files.length} files were dropped: `];
    files.forEach((f, i) => parts.push(i === 0 ? '' : ', ', { name: f.name }, f.folder ? ' (a folder)' : ` (${bytes(f.size)})`));
    if (taken >= 0) parts.push('. LOREFIX took ', { name: files[taken].name }, `, the one of ${bytes(size)}, the size of the build it knows.`);
    else if (known === 0) parts.push(`. None has ${bytes(size)}, the size of the build LOREFIX knows, so it took none: drop or choose the Pagelore program file alone.`);
    else parts.push(`. ${known} of them have ${bytes(size)}, the size of the build LOREFIX knows, so it cannot tell which is the program file and took none: drop or choose that one alone.`);
    return parts;
  }
  const unreadable = (name) => [
    'The browser could not read ',
    { name },
    '. It may have been moved, renamed or changed since it was chosen, or its permissions may not let this browser read it. ' +
      'Choose it again, or copy it to another folder and choose the copy.',
  ];
  // Read again at Patch, the file held no longer holds what was shown:
  // `now`, it can still be read, and what it holds now is shown instead.
  const changed = (name, now) => [
    { name },
    now
      ? ' has changed since it was chosen: nothing was patched, and what it holds now is shown here. Press Patch again to patch it as it is now.'
      : ' has changed since it was chosen, or been moved or deleted: the browser can no longer read it, and nothing was patched.',
  ];
  const folder = (name) => [
    { name },
    ' is a folder, not a file. LOREFIX needs the Pagelore program file itself: open the folder, and choose or drop the file in it.',
  ];
  // The parts as plain text, for a screen reader's announcement: each name
  // as the page shows it.
  const plain = (parts) => parts.map((p) => (typeof p === 'string' ? p : shownName(p.name))).join('');

  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

  const api = {
    verdict, places, leftByOneRun, valueHelp, needed, reason, exitWords, changed, nextSteps, dropped, unreadable, folder, plain,
    shownName, downloadName, commandLine, hex, bytes,
  };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.PageLogic = api;
})(this);
