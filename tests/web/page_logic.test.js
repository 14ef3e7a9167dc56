// The page's own words, from page_logic.js, over the program's own patch
// map, rule and characters (lorefix.wasm through lorefix.js).
//
//   node page_logic.test.js      (LOREFIX_JS, PAGE_LOGIC_JS, LOREFIX_WASM)
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const { test, before } = require('node:test');

const Lorefix = require(process.env.LOREFIX_JS);
const Page = require(process.env.PAGE_LOGIC_JS);

let program;
let glyph;
before(async () => {
  program = await Lorefix.load(fs.readFileSync(process.env.LOREFIX_WASM));
  glyph = (c) => String.fromCharCode(program.glyph(c));
});

// The known build, written out again here, so that a changed map shows.
const StartPositions = [2627, 4206, 4824, 4918, 5334, 5849, 5949, 7263];
const EndPositions = [2589, 4176, 4846, 4896, 5346, 5858, 5958, 7304];

test('the patch map is the program\'s own', () => {
  assert.deepStrictEqual(program.patchMap, {
    size: 17903,
    start: StartPositions,
    end: EndPositions,
    video: { position: 10587, value: 0x7e },
  });
});

test('the verdict says both sizes when they differ', () => {
  const map = program.patchMap;
  assert.strictEqual(Page.verdict(17903, map).known, true);
  for (const size of [0, 17902, 17903 + 65536, 3 * 2 ** 30]) {
    const v = Page.verdict(size, map);
    assert.strictEqual(v.known, false);
    assert.ok(v.text.includes(`it has ${size.toLocaleString('en-US')} byte`), v.text);
    assert.ok(v.text.includes('the build LOREFIX knows has 17,903 bytes'), v.text);
  }
});

test('the places: the delimiters set, whether they agree, the video byte', () => {
  const map = program.patchMap;
  const data = new Uint8Array(17903);
  for (const p of StartPositions) data[p] = 174;
  for (const p of EndPositions) data[p] = 175;
  let s = Page.places(data, map, glyph);
  assert.strictEqual(s.together, true);
  assert.strictEqual(s.lines[0], 'The delimiters now set: « (code 174) opens a link field, » (code 175) closes one.');
  assert.strictEqual(s.videoSet, false);
  data[10587] = 0x7e;
  data[StartPositions[3]] = 123;  // a run stopped half way
  s = Page.places(data, map, glyph);
  assert.strictEqual(s.together, false);
  // One value in the first three opening places and another in the rest is
  // not what a run leaves: it writes them in order.
  assert.strictEqual(s.interrupted, false);
  assert.match(s.lines[0], /not what one interrupted run leaves: most likely this is not the Pagelore program file \(or several runs were interrupted\)/);
  for (const p of StartPositions.slice(0, 3)) data[p] = 123;
  s = Page.places(data, map, glyph);
  assert.strictEqual(s.interrupted, true);
  assert.match(s.lines[0], /what an interrupted run leaves: patching completes it/);
  assert.strictEqual(s.lines[1], 'The video-mode byte already holds the value LOREFIX writes.');
  // Nothing the file cannot show: no word of what it held before.
  assert.doesNotMatch(s.lines.join(" "), /original|shipped|held before/);
});

// What one interrupted run leaves: the writes go to the eight opening places
// in order, then the eight closing ones, over places that agreed.
test('what one interrupted run leaves, and what it does not', () => {
  const A = Array(8).fill(1);
  const B = Array(8).fill(2);
  for (let k = 1; k < 8; k++) {
    const starts = [...Array(k).fill(9), ...A.slice(k)];
    assert.strictEqual(Page.leftByOneRun(starts, B), true, `after ${k} writes`);
    const ends = [...Array(k).fill(9), ...B.slice(k)];
    assert.strictEqual(Page.leftByOneRun(A, ends), true, `after ${8 + k} writes`);
    // Both split: two runs at least.
    assert.strictEqual(Page.leftByOneRun(starts, ends), false);
  }
  for (const starts of [[1, 2, 1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 2, 3, 3, 3], [1, 2, 3, 4, 5, 6, 7, 8]])
    assert.strictEqual(Page.leftByOneRun(starts, B), false, String(starts));
});

test('a name shows every mark that is not seen by its number', () => {
  assert.strictEqual(Page.shownName('PROG\u202Eexe.EXE'), 'PROG[U+202E]exe.EXE');
  assert.strictEqual(Page.shownName('A\u2067B\u2069\u200F.EXE'), 'A[U+2067]B[U+2069][U+200F].EXE');
  assert.strictEqual(Page.shownName('CAFÉ\tX.EXE'), 'CAFÉ[U+0009]X.EXE');
  // Those that show as nothing, or as a break.
  assert.strictEqual(Page.shownName('PAGE\u200BLO\u00ADRE\u2060\uFEFF\u2028.EXE'), 'PAGE[U+200B]LO[U+00AD]RE[U+2060][U+FEFF][U+2028].EXE');
  assert.strictEqual(Page.shownName('plain é ü.exe'), 'plain é ü.exe');
  // Blanks that look like a space and are not one.
  assert.strictEqual(Page.shownName('NO\u00A0BREAK\u3000\u2009.EXE'), 'NO[U+00A0]BREAK[U+3000][U+2009].EXE');
  // and fillers and a braille pattern that show as a blank
  assert.strictEqual(Page.shownName('A\u2800B\u3164\u115F\u1160\uFFA0.EXE'), 'A[U+2800]B[U+3164][U+115F][U+1160][U+FFA0].EXE');
  // Noncharacters, which have no glyph.
  assert.strictEqual(Page.shownName('A\uFDEF\uFFFE\u{1FFFF}.EXE'), 'A[U+FDEF][U+FFFE][U+1FFFF].EXE');
});

test('a download gets a name every browser saves as it is', () => {
  const rows = [
    ['PROG.EXE', 'PROG.EXE'],
    ['<img src=x>.EXE', '_img src=x_.EXE'],
    ['it\'s "PROG".EXE', 'it\'s _PROG_.EXE'],
    ['a:b|c?*.EXE', 'a_b_c__.EXE'],
    ['PROG\u202Eexe.EXE', 'PROG_exe.EXE'],
    ['PAGE\u200BLORE.EXE', 'PAGE_LORE.EXE'],
    [' .PROG.EXE. ', 'PROG.EXE'],
    ['CON.EXE', '_CON.EXE'],
    ['lpt1', '_lpt1'],
    ['CONSOLE.EXE', 'CONSOLE.EXE'],
    ['...', 'PROGRAM'],
    // What Chromium changes: a "~" or a blank other than a space at an end.
    ['PAGELORE.EXE~', 'PAGELORE.EXE_'],
    ['~PAGELORE.EXE', '_PAGELORE.EXE'],
    ['\u3000PAGELORE.EXE\u2003', '_PAGELORE.EXE_'],
    // What Firefox changes: several blanks, a "%", a no-break space, a blank
    // after the last dot, a shortcut's name.
    ['MY  PROG.EXE', 'MY PROG.EXE'],
    ['PAGELORE%201.EXE', 'PAGELORE_201.EXE'],
    ['NO\u00A0BREAK.EXE', 'NO_BREAK.EXE'],
    ['MY PROG. EXE', 'MY PROG.EXE'],
    ['MY PROG. EXE.', 'MY PROG.EXE'],
    ['LINK.lnk', 'LINK.lnk.download'],
    ['SITE.URL', 'SITE.URL.download'],
    ['APP.Desktop', 'APP.Desktop.download'],
    ['X.{20D04FE0-3AEA-1069-A2D8-08002B30309D}', 'X.{20D04FE0-3AEA-1069-A2D8-08002B30309D}.download'],
    // and names that Windows keeps for itself
    ['clock$', '_clock$'],
    ['COM¹.EXE', '_COM¹.EXE'],
    ['desktop.ini', '_desktop.ini'],
    // What Chromium saves as "download": a name of only "-" and "_", dots at
    // its ends taken away
    ['~', 'PROGRAM'],
    ['-', 'PROGRAM'],
    ['__', 'PROGRAM'],
    ['~_~', 'PROGRAM'],
    ['._-.', 'PROGRAM'],
    ['<|>', 'PROGRAM'],
    ['\u200B', 'PROGRAM'],
    ['BRAILLE\u2800.EXE', 'BRAILLE_.EXE'],
    ['A\uFDD0B\u{10FFFF}.EXE', 'A_B_.EXE'],
  ];
  for (const [name, saved] of rows) assert.strictEqual(Page.downloadName(name), saved, name);
  // Shortened past 200 bytes, its extension kept, never in the middle of a
  // character.
  const long = 'é'.repeat(140) + '.EXE';
  const saved = Page.downloadName(long);
  assert.ok(Buffer.byteLength(saved) <= 200, saved);
  assert.ok(saved.endsWith('é.EXE'), saved);
  assert.strictEqual(Page.downloadName('N'.repeat(250) + '.EXE'), 'N'.repeat(196) + '.EXE');
  assert.strictEqual(Page.downloadName('N'.repeat(250) + '.lnk'), 'N'.repeat(196) + '.lnk.download');
  assert.strictEqual(Page.downloadName('-'.repeat(200) + '\u00E9'), 'PROGRAM');
  // A cut that leaves a blank or a dot at the end, or a blank after the
  // last dot.
  assert.strictEqual(Page.downloadName('A' + ' B'.repeat(99) + ' CC'), 'A' + ' B'.repeat(99));
  assert.strictEqual(Page.downloadName('A' + '.B'.repeat(99) + '.CCCCCCCCC'), 'A' + '.B'.repeat(99));
  assert.strictEqual(Page.downloadName('A. ' + 'B'.repeat(196) + '.CCCCCCCCC'), 'A.' + 'B'.repeat(196));
});

test('a run\'s words as a command line that would make that run', () => {
  const line = (words) => Page.plain(Page.commandLine(words));
  assert.strictEqual(line(['GOOD.EXE', '123', '125']), 'LOREFIX GOOD.EXE 123 125');
  assert.strictEqual(line(['GOOD.EXE', '12 3', '125']), "LOREFIX GOOD.EXE '12 3' 125");
  assert.strictEqual(line(['MY PROG.EXE']), "LOREFIX 'MY PROG.EXE'");
  assert.strictEqual(line(['GOOD.EXE', '', '125']), "LOREFIX GOOD.EXE '' 125");
  assert.strictEqual(line(['GOOD.EXE', '123', '']), 'LOREFIX GOOD.EXE 123');
  assert.strictEqual(line(['GOOD.EXE', '$7B', '-$FFFFFF83']), "LOREFIX GOOD.EXE '$7B' '-$FFFFFF83'");
  assert.strictEqual(line(["it's.EXE"]), "LOREFIX 'it'\\''s.EXE'");
  // The name is a part of its own, its quotes outside it; so is a value of
  // more than printable ASCII, shown with its unseen marks.
  assert.deepStrictEqual(Page.commandLine(['MY PROG.EXE']), ['LOREFIX', " '", { name: 'MY PROG.EXE' }, "'"]);
  assert.deepStrictEqual(Page.commandLine(['P', '\u202E12', '125']).slice(4), [" '", { name: '\u202E12' }, "'", ' 125']);
  assert.strictEqual(line(['P', '12\u200B3', '\u202E12']), "LOREFIX P '12[U+200B]3' '[U+202E]12'");
});

test('sixteen places that hold one character are no program file', () => {
  const map = program.patchMap;
  for (const value of [65, 0]) {
    const data = new Uint8Array(17903).fill(value === 0 ? 0 : 7);
    for (const p of [...StartPositions, ...EndPositions]) data[p] = value;
    const s = Page.places(data, map, glyph);
    assert.strictEqual(s.alike, true);
    assert.match(s.lines[0], /^All sixteen places hold the same character, .* \(code \d+\), .*LOREFIX never writes two equal characters, so most likely this is not the Pagelore program file\.$/);
  }
  // Places that disagree, whose first opening and first closing places
  // hold one character: not all alike.
  const data = new Uint8Array(17903);
  for (const p of [...StartPositions, ...EndPositions]) data[p] = 65;
  data[StartPositions[7]] = 66;
  const s = Page.places(data, map, glyph);
  assert.strictEqual(s.alike, false);
  assert.match(s.lines[0], /^The eight places of each delimiter do not all agree \(opening: 65, 65, 65, 65, 65, 65, 65, 66; closing: 65(, 65){7}\)/);
});

test('values are explained by the program\'s own rule', () => {
  const value = (t) => program.value(t);
  const help = (t) => Page.valueHelp(t, value, glyph);
  assert.deepStrictEqual(help(''), { code: -1, message: '' });
  assert.deepStrictEqual(help('$7B'), { code: 123, message: '{, code 123', refused: false });
  assert.deepStrictEqual(help(' +174'), { code: 174, message: '«, code 174', refused: false });
  assert.match(help('123 ').message, /Nothing may follow the digits/);
  assert.strictEqual(help('123 ').refused, true);
  for (const t of ['0', '256', '0x41', 'A', '+ 123']) {
    assert.match(help(t).message, /a number from 1 to 255/, t);
    assert.strictEqual(help(t).refused, true);
  }
  // Beside the other field's value: the same character is refused.
  for (const [t, other] of [['123', '123'], ['-$FFFFFF83', '125'], ['$41', '65']]) {
    const h = Page.valueHelp(t, value, glyph, other);
    assert.strictEqual(h.refused, true, t);
    assert.match(h.message, /the same character as the other field, which LOREFIX refuses/, t);
  }
  assert.strictEqual(Page.valueHelp('123', value, glyph, '125').refused, false);
  assert.strictEqual(Page.valueHelp('123', value, glyph, '').refused, false);
  // A mark that is not seen is shown by its number first.
  for (const [t, said] of [['12\u200B3', 'It holds 12[U+200B]3. Not a code'], ['\u202E12', 'It holds [U+202E]12. Not a code'],
    ['123\u00A0', 'It holds 123[U+00A0]. Nothing may follow the digits'], ['\u2800123', 'It holds [U+2800]123. Not a code']]) {
    assert.ok(help(t).message.startsWith(said), help(t).message);
    assert.strictEqual(help(t).refused, true);
  }
});

// Why a run ended, from what the program itself wrote as it ended: each
// case run through the program, on a file of the known size and on one of
// another, which the program refuses for its size before it looks at the
// values.
test('why a run ended is the program\'s own reason', async () => {
  const value = (t) => program.value(t);
  const why = async (size, words) => {
    const r = await program.run({ name: 'P.EXE', bytes: new Uint8Array(size) }, ['P.EXE', ...words]);
    const text = new TextDecoder().decode(r.console).replace(/\r\n/g, '\n');
    return Page.exitWords(r.exitCode, r.wrote, false, Page.reason(text, ['P.EXE', ...words], value));
  };
  for (const words of [['0', '125'], ['65', '$41'], ['300', '125'], ['123', '125'], ['', '125'], []])
    assert.strictEqual(await why(17902, words),
      'LOREFIX refused, and made no patched copy: the file does not have the size of the build LOREFIX knows.', String(words));
  assert.strictEqual(await why(17903, ['0', '125']), 'LOREFIX refused, and made no patched copy: START is not a code from 1 to 255.');
  assert.strictEqual(await why(17903, ['0', '256']), 'LOREFIX refused, and made no patched copy: neither START nor END is a code from 1 to 255.');
  assert.strictEqual(await why(17903, ['\u202E12', '12\u200B3']),
    'LOREFIX refused, and made no patched copy: neither START nor END is a code from 1 to 255 (START holds [U+202E]12; END holds 12[U+200B]3).');
  assert.match(await why(17903, ['65', '$41']), /START and END stand for the same character/);
  assert.match(await why(17903, ['123', '']), /nothing was patched, as END is empty/);
  assert.strictEqual(await why(17903, []), 'LOREFIX only listed the file: nothing was patched.');
  assert.strictEqual(await why(17903, ['123', '125']), 'LOREFIX patched a copy of the file: download it below.');
});

test('the words beside each exit code', () => {
  assert.match(Page.exitWords(0, true), /patched a copy/);
  assert.match(Page.exitWords(0, true, true), /already holds these values/);
  assert.match(Page.exitWords(0, false), /nothing was patched/);
  assert.match(Page.exitWords(1, false), /refused/);
  assert.match(Page.exitWords(152, false), /error number 152/);
  assert.match(Page.exitWords(255, false), /Interrupted/);
  for (const code of [1, 152, 255]) assert.doesNotMatch(Page.exitWords(code, false), /unchanged|left/);
  assert.match(Page.plain(Page.nextSteps('PROG.EXE')), /under its own name \(PROG\.EXE\)/);
  assert.deepStrictEqual(Page.nextSteps('P.EXE')[1], { name: 'P.EXE' });
  const files = [{ name: 'A', folder: true }, { name: 'B', size: 17902 }, { name: 'C', size: 17903 }];
  assert.strictEqual(Page.plain(Page.dropped(files, 2, 1, 17903)),
    '3 files were dropped: A (a folder), B (17,902 bytes), C (17,903 bytes). LOREFIX took C, the one of 17,903 bytes, the size of the build it knows.');
  assert.match(Page.plain(Page.dropped(files.slice(0, 2), -1, 0, 17903)), /None has 17,903 bytes, .* so it took none: drop or choose the Pagelore program file alone\.$/);
  assert.match(Page.plain(Page.dropped([files[2], files[2]], -1, 2, 17903)), /2 of them have 17,903 bytes, .* cannot tell which is the program file and took none/);
  // Why a run came to what it did, where the values were the cause.
  assert.match(Page.exitWords(0, false, false, { missing: ['END'] }), /as END is empty, and LOREFIX needs both values/);
  assert.match(Page.exitWords(0, false, false, { missing: ['START', 'END'] }), /as START and END are empty/);
  assert.match(Page.exitWords(1, false, false, { same: true }), /START and END stand for the same character/);
  assert.match(Page.exitWords(1, false, false, { refused: ['END'] }), /: END is not a code from 1 to 255\.$/);
  assert.match(Page.exitWords(1, false, false, { refused: ['START', 'END'] }), /: neither START nor END is a code from 1 to 255\.$/);
  assert.strictEqual(Page.hex(Uint8Array.of(0, 15, 255).buffer), '000fff');
});
