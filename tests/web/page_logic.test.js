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

test('a name shows the marks that would turn text around', () => {
  assert.strictEqual(Page.shownName('PROG\u202Eexe.EXE'), 'PROG[U+202E]exe.EXE');
  assert.strictEqual(Page.shownName('A\u2067B\u2069\u200F.EXE'), 'A[U+2067]B[U+2069][U+200F].EXE');
  assert.strictEqual(Page.shownName('CAFÉ\tX.EXE'), 'CAFÉ[U+0009]X.EXE');
  assert.strictEqual(Page.shownName('plain.exe'), 'plain.exe');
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
  assert.strictEqual(Page.plain(Page.dropped(3, 'C', [['A', 'is a folder'], ['B', 'could not be read']])),
    '3 files were dropped; LOREFIX took C (A is a folder; B could not be read).');
  assert.strictEqual(Page.hex(Uint8Array.of(0, 15, 255).buffer), '000fff');
});
