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
  assert.match(s.lines[0], /a run was interrupted, or this is not the Pagelore program file/);
  assert.match(s.lines[0], /Patching completes an interrupted run/);
  assert.strictEqual(s.lines[1], 'The video-mode byte already holds the value LOREFIX writes.');
  // Nothing the file cannot show: no word of what it held before.
  assert.doesNotMatch(s.lines.join(" "), /original|shipped|held before/);
});

test('values are explained by the program\'s own rule', () => {
  const value = (t) => program.value(t);
  assert.deepStrictEqual(Page.valueHelp('', value), { code: -1, message: '' });
  assert.deepStrictEqual(Page.valueHelp('$7B', value), { code: 123, message: '' });
  assert.deepStrictEqual(Page.valueHelp(' +123', value), { code: 123, message: '' });
  assert.match(Page.valueHelp('123 ', value).message, /Nothing may follow the digits/);
  for (const t of ['0', '256', '0x41', 'A', '+ 123'])
    assert.match(Page.valueHelp(t, value).message, /a number from 1 to 255/, t);
});

test('the words beside each exit code', () => {
  assert.match(Page.exitWords(0, true), /patched a copy/);
  assert.match(Page.exitWords(0, false), /nothing was patched/);
  assert.match(Page.exitWords(1, false), /refused/);
  assert.match(Page.exitWords(152, false), /error number 152/);
  assert.match(Page.exitWords(255, false), /Interrupted/);
  for (const code of [1, 152, 255]) assert.doesNotMatch(Page.exitWords(code, false), /unchanged|left/);
  assert.match(Page.nextSteps('PROG.EXE'), /under its own name \(PROG\.EXE\)/);
  assert.strictEqual(Page.hex(Uint8Array.of(0, 15, 255).buffer), '000fff');
});
