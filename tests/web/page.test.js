// lorefix.html in a real headless browser, opened from file://, compared at
// every step with the host program run on a UTF-8 terminal on the same file.
//
//   node page.test.js chromium|firefox [SHARD/SHARDS]
//
// With SHARD/SHARDS it runs one share of the cases, so that CTest can run
// the shares side by side, each with a browser of its own: share 1 is every
// case on the shared page, in order, as each builds on the page the cases
// before it left; the cases that open a page of their own are dealt out to
// the other shares in turn (with one share, every case runs in it).
// Reads LOREFIX_HTML, LOREFIX_BINARY and the browser's path (CHROMIUM or
// FIREFOX) from the environment. Ends with exit code 77, and says what to
// install, when the browser or puppeteer-core is missing.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const which = process.argv[2];
const executable = which === 'firefox' ? process.env.FIREFOX : process.env.CHROMIUM;
const pageFile = process.env.LOREFIX_HTML;
const host = process.env.LOREFIX_BINARY;

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}

if (!pageFile) skip('no lorefix.html: apt-get install clang lld');
if (!executable)
  skip(`${which} is not installed: apt-get install ${which === 'firefox' ? 'firefox-esr' : 'chromium'}`);
let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch {
  // Where the fetch failed, it said why, beside the modules.
  let why = 'the test web_test_modules fetches it with npm, which needs npm (apt-get install npm) and its registry';
  try {
    why = fs.readFileSync(path.join(path.dirname(process.env.NODE_PATH || '.'), 'why'), 'utf8').trim() || why;
  } catch {}
  skip(`puppeteer-core is not installed: ${why}`);
}

// puppeteer drives the browser over a connection to 127.0.0.1, and some
// tests serve the page there: where the loopback is down (a network
// namespace of its own, as `unshare -n` makes), no case can run.
const loopback = spawnSync(process.execPath, ['-e', `
  const net = require('node:net');
  const server = net.createServer().on('error', (e) => { console.log(e.code); process.exit(); });
  server.listen(0, '127.0.0.1', () => {
    net.connect(server.address().port, '127.0.0.1', () => { console.log('ok'); process.exit(); })
      .on('error', (e) => { console.log(e.code); process.exit(); });
  });`], { encoding: 'utf8', timeout: 10000 });
const reached = (loopback.stdout || '').trim();
if (reached !== 'ok')
  skip(`the loopback address 127.0.0.1 cannot be reached (${reached || 'no answer'}), and the browser is driven over it`);

const { test: caseOf, before, after } = require('node:test');

// A case that opens a page of its own (`browser.newPage(` or `pageIn(`)
// and touches nothing of the shared page's (by its methods, or handed to a
// step as `(page, ...)`) can run in any share; any other case stays with
// the shared page.
const [shard, shards] = (process.argv[3] || '1/1').split('/').map(Number);
if (!(shards >= 1 && shard >= 1 && shard <= shards)) {
  console.error(`not a share: ${process.argv[3]} (SHARD/SHARDS, 1 <= SHARD <= SHARDS)`);
  process.exit(2);
}
const sharedPage = /(^|[^\w.])(page\.|requests\b|(ran|choose|typeInto|patch|text|dropOn|settled)\()|\(page[,)]/;
let ownPageCases = 0;
function test(name, ...rest) {
  // (Its comments are not its code: a line of comment may say "page.")
  const body = String(rest[rest.length - 1]).replace(/^\s*\/\/.*$/gm, '');
  const own = shards > 1 && /\b(browser\.newPage|pageIn)\(/.test(body) && !sharedPage.test(body);
  const share = own ? 2 + (ownPageCases++ % (shards - 1)) : 1;
  if (shards === 1 || share === shard) caseOf(name, ...rest);
}

const GoodSize = 17903;
const fixture = (size) => Uint8Array.from({ length: size }, (_, i) => (i * 7 + 3) & 0xff);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lorefix-page-'));
const chosen = path.join(work, 'chosen');
const downloads = path.join(work, 'downloads');
fs.mkdirSync(chosen);
fs.mkdirSync(downloads);
fs.writeFileSync(path.join(chosen, 'PROG.EXE'), fixture(GoodSize));
fs.writeFileSync(path.join(chosen, 'SHORT.EXE'), fixture(GoodSize - 1));
// The known build's places, written out again here: « and » set, the video
// byte not yet.
const StartPositions = [2627, 4206, 4824, 4918, 5334, 5849, 5949, 7263];
const EndPositions = [2589, 4176, 4846, 4896, 5346, 5858, 5958, 7304];
const marked = fixture(GoodSize);
for (const p of StartPositions) marked[p] = 174;
for (const p of EndPositions) marked[p] = 175;
marked[10587] = 0x11;
fs.writeFileSync(path.join(chosen, 'GOOD.EXE'), marked);
// A file that already holds 123 and 125 and the video byte: a patch with
// them changes nothing.
const alreadyPatched = Uint8Array.from(marked);
for (const p of StartPositions) alreadyPatched[p] = 123;
for (const p of EndPositions) alreadyPatched[p] = 125;
alreadyPatched[10587] = 0x7e;
fs.writeFileSync(path.join(chosen, 'DONE.EXE'), alreadyPatched);
// A name with a right-to-left override in it.
const turning = 'PROG\u202Eexe.EXE';
fs.writeFileSync(path.join(chosen, turning), marked);
// Files that no program file can be: its sixteen places all alike.
fs.writeFileSync(path.join(chosen, 'ZERO.EXE'), new Uint8Array(GoodSize));
fs.writeFileSync(path.join(chosen, 'NEW.EXE'), new Uint8Array(GoodSize));
const alike = fixture(GoodSize);
for (const p of [...StartPositions, ...EndPositions]) alike[p] = 65;
fs.writeFileSync(path.join(chosen, 'ALIKE.EXE'), alike);
// Names that no browser saves as they are, or that hide a mark: each with
// the name it is saved under, and as the page shows it where that differs.
const unsaved = [
  ['<img src=x>.EXE', '_img src=x_.EXE'],
  ['it\'s "PROG".EXE', 'it\'s _PROG_.EXE'],
  ['L'.repeat(246) + '.EXE', 'L'.repeat(196) + '.EXE'],  // 250 bytes
  ['L' + ' L'.repeat(99) + ' LL', 'L' + ' L'.repeat(99)],  // cut after a blank
  // Chromium's: a "~" or a blank other than a space at an end
  ['PAGELORE.EXE~', 'PAGELORE.EXE_'],
  ['~PAGELORE.EXE', '_PAGELORE.EXE'],
  ['PAGELORE.EXE\u2003', 'PAGELORE.EXE_', 'PAGELORE.EXE[U+2003]'],
  // Firefox's: two blanks, a "%", a no-break space, a shortcut's name
  ['MY  PROG.EXE', 'MY PROG.EXE'],
  ['PAGELORE%201.EXE', 'PAGELORE_201.EXE'],
  ['MY PROG. EXE.', 'MY PROG.EXE'],
  ['NO\u00A0BREAK.EXE', 'NO_BREAK.EXE', 'NO[U+00A0]BREAK.EXE'],
  ['\u3000PAGELORE.EXE', '_PAGELORE.EXE', '[U+3000]PAGELORE.EXE'],
  ['LINK.lnk', 'LINK.lnk.download'],
  ['SITE.URL', 'SITE.URL.download'],
  ['APP.desktop', 'APP.desktop.download'],
  // Chromium saves a name of only "-" and "_" as "download"
  ['-', 'PROGRAM'],
  ['~_~', 'PROGRAM'],
  ['._.', 'PROGRAM'],
  ['BRAILLE\u2800.EXE', 'BRAILLE_.EXE', 'BRAILLE[U+2800].EXE'],
  ['NON\uFDD0.EXE', 'NON_.EXE', 'NON[U+FDD0].EXE'],
];
const hidden = 'PAGE\u200BLO\u00ADRE.EXE';
for (const name of [...unsaved.map(([n]) => n), hidden, 'MY PROG.EXE']) fs.writeFileSync(path.join(chosen, name), marked);
// A sparse file of 3 GiB: it takes no room, and must never be read.
fs.closeSync(fs.openSync(path.join(chosen, 'BIG.EXE'), 'w'));
fs.truncateSync(path.join(chosen, 'BIG.EXE'), 3 * 2 ** 30);

// The host program on a UTF-8 terminal (script(1) gives it one), in a
// folder of its own with a copy of the file: its console text as the page
// shows it (lines ended by newlines), its exit code and the file after.
let hostRuns = 0;
function onHost(words) {
  const folder = path.join(work, `host${hostRuns++}`);
  fs.mkdirSync(folder);
  fs.copyFileSync(path.join(chosen, words[0]), path.join(folder, words[0]));
  const quoted = [host, ...words].map((w) => `'${w.replace(/'/g, "'\\''")}'`).join(' ');
  const r = spawnSync('script', ['-q', '-E', 'never', '-e', '-c', `stty raw -echo; exec ${quoted}`, '/dev/null'], {
    cwd: folder,
    env: { LC_ALL: 'C.UTF-8', PATH: '/usr/bin:/bin' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return {
    console: r.stdout.toString('utf8').replace(/\r\n/g, '\n'),
    exitCode: r.status,
    bytes: fs.readFileSync(path.join(folder, words[0])),
  };
}

// ---- the page driven in one or two round trips a step ----
//
// puppeteer's own $, $eval, $$eval, focus, click, hover, type,
// waitForSelector and waitForFunction find an element through a query of
// their own, in a world of the page apart, and hand it across: in Firefox
// that takes some 50 to 260 ms a call (page.$eval 60 ms, page.click 75 ms),
// where an evaluate takes 2. These do the same in the page's own world, in
// one or two round trips, in both browsers alike.

// A function for the page made of `fn`'s own text, as puppeteer sends any
// function: `body`, with `params`, calls it `fn`. The element a step acts
// on is `target`, a selector or an element's handle (which puppeteer hands
// over only as an argument of its own).
function inPage(fn, params, body) {
  return new Function(...params, `const fn = ${fn};\n${body}`);
}
const find = `
  const e = typeof target === 'string' ? document.querySelector(target) : target;
  if (!e) throw new Error('no element matches ' + target);`;

// `fn(element, ...args)` in the page, its result here.
function onElement(view, target, fn, ...args) {
  return view.evaluate(inPage(fn, ['target', 'args'], `${find}\nreturn fn(e, ...args);`), target, args);
}

// `fn([every element selector matches], ...args)` in the page.
function onAll(view, selector, fn, ...args) {
  return view.evaluate(inPage(fn, ['selector', 'args'], 'return fn([...document.querySelectorAll(selector)], ...args);'), selector, args);
}

// The handle of the first element selector matches, or null.
async function query(view, selector) {
  const found = await view.evaluateHandle((selector) => document.querySelector(selector), selector);
  const element = found.asElement();
  if (!element) await found.dispose();
  return element;
}

// Until `fn(...args)` holds in the page, tried at once and at each change
// of the document, for 30 s at most, as long as puppeteer's own waits.
function waitUntil(view, fn, ...args) {
  return view.evaluate(inPage(fn, ['args', 'what'], `
    return new Promise((resolve, reject) => {
      const watch = new MutationObserver(() => check());
      const late = setTimeout(() => end(reject, new Error('not so in 30 s: ' + what)), 30000);
      const end = (then, value) => {
        watch.disconnect();
        clearTimeout(late);
        then(value);
      };
      const check = () => {
        try {
          if (fn(...args)) end(resolve);
        } catch (e) {
          end(reject, e);
        }
      };
      watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      check();
    });`), args, `${fn} ${JSON.stringify(args)}`);
}

function waitFor(view, selector) {
  return waitUntil(view, (selector) => document.querySelector(selector) !== null, selector);
}

function focus(view, target) {
  return onElement(view, target, (e) => e.focus());
}

// Focused, then typed key by key, as puppeteer's own type does.
async function typeIn(view, target, text) {
  await focus(view, target);
  await view.keyboard.type(text);
}

// Where a real pointer goes to press an element, as puppeteer's own click
// and hover find it: the element scrolled to the middle of the view where
// it is not wholly in it, then the middle of its first box, cut to the
// view, that is a pixel wide and high at least.
function pointAt(view, target) {
  return view.evaluate(async (target) => {
    const e = typeof target === 'string' ? document.querySelector(target) : target;
    if (!e) throw new Error(`no element matches ${target}`);
    const whole = await new Promise((resolve) => {
      const seen = new IntersectionObserver(([entry]) => {
        seen.disconnect();
        resolve(entry.intersectionRatio === 1);
      });
      seen.observe(e);
    });
    if (!whole) e.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
    const [width, height] = [document.documentElement.clientWidth, document.documentElement.clientHeight];
    for (const r of e.getClientRects()) {
      const w = Math.max(r.x >= 0 ? Math.min(width - r.x, r.width) : Math.min(width, r.width + r.x), 0);
      const h = Math.max(r.y >= 0 ? Math.min(height - r.y, r.height) : Math.min(height, r.height + r.y), 0);
      if (w >= 1 && h >= 1) return { x: Math.max(r.x, 0) + w / 2, y: Math.max(r.y, 0) + h / 2 };
    }
    throw new Error(`${target} has no box in the view to point at`);
  }, target);
}

// A real click: the mouse moved there, pressed and let go.
async function click(view, target) {
  const { x, y } = await pointAt(view, target);
  await view.mouse.click(x, y);
}

async function hover(view, target) {
  const { x, y } = await pointAt(view, target);
  await view.mouse.move(x, y);
}

let browser;
let page;
const requests = [];
let pageUrl;

before(async () => {
  const args = [];
  if (which !== 'firefox' && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    browser: which === 'firefox' ? 'firefox' : 'chrome',
    executablePath: executable,
    headless: true,
    args,
    // A browser takes file names in its locale's codeset, as a desktop's,
    // UTF-8, and the names chosen here are UTF-8: without it Chromium cannot
    // open one that is not ASCII. (A run by `runuser -l` has no locale.)
    env: { ...process.env, LC_ALL: 'C.UTF-8' },
    downloadBehavior: which === 'firefox' ? undefined : { policy: 'allow', downloadPath: downloads },
    extraPrefsFirefox: {
      'browser.download.folderList': 2,
      'browser.download.dir': downloads,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream',
    },
  });
  page = await browser.newPage();
  page.on('request', (r) => requests.push(r.url()));
  pageUrl = `file://${pageFile}`;
  await page.goto(pageUrl);
  await waitFor(page, 'body[data-runs="0"][data-state="done"]');
});

after(async () => {
  if (browser) await browser.close();
  if (forcedFirefox) await forcedFirefox.close();
  fs.rmSync(work, { recursive: true, force: true });
});

let runs = 0;
// The page's own signal: each run counts itself when it is done. One round
// trip: the page waits for it and gives what it shows in the same task.
async function ran() {
  runs += 1;
  const shown = await page.evaluate(
    (n) =>
      new Promise((resolve, reject) => {
        const body = document.body;
        const done = () => body.dataset.runs === String(n) && body.dataset.state === 'done';
        const give = () => {
          watch.disconnect();
          clearTimeout(late);
          resolve({
            console: document.querySelector('#console').textContent,
            exitCode: Number(document.querySelector('#exit').textContent),
            offered: document.querySelector('#download') !== null,
          });
        };
        const watch = new MutationObserver(() => done() && give());
        const late = setTimeout(() => {
          watch.disconnect();
          reject(new Error(`run ${n} not done in 30 s: runs ${body.dataset.runs}, state ${body.dataset.state}`));
        }, 30000);
        watch.observe(body, { attributes: true });
        if (done()) give();
      }),
    runs,
  );
  const { offered, ...said } = shown;
  return { ...said, download: offered ? await query(page, '#download') : null };
}

async function choose(name) {
  const input = await query(page, '#file');
  await input.uploadFile(path.join(chosen, name));
  return ran();
}

// Emptied and focused in one step, then typed key by key.
async function typeInto(id, text) {
  await page.evaluate((id) => {
    const field = document.querySelector(`#${id}`);
    field.value = '';
    field.focus();
  }, id);
  await page.keyboard.type(text);
}

async function patch() {
  await click(page, '#patch');
  return ran();
}

// The downloaded file, once it is whole, under exactly that name.
async function downloaded(name, size) {
  const file = path.join(downloads, name);
  for (let waited = 0; ; waited += 20) {
    assert.ok(waited < 30000, `no download saved as ${name}: ${fs.readdirSync(downloads).join(', ')}`);
    const names = fs.readdirSync(downloads);
    const partial = names.some((n) => n.endsWith('.crdownload') || n.endsWith('.part'));
    if (!partial && names.includes(name) && fs.statSync(file).size === size) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return bytes;
}

// The words for a file of another size, which the program checks first.
const wrongSize = 'LOREFIX refused, and made no patched copy: the file does not have the size of the build LOREFIX knows.';

function sameRun(shown, expected) {
  assert.strictEqual(shown.console, expected.console);
  assert.strictEqual(shown.exitCode, expected.exitCode);
}

test('choosing a file lists its delimiters as the host program does', async () => {
  const shown = await choose('PROG.EXE');
  sameRun(shown, onHost(['PROG.EXE']));
  assert.match(shown.console, /Current delimeters: /);
  assert.strictEqual(shown.download, null);
});

test('the keyboard alone does it: fields in order, Enter on the chart and on Patch', async () => {
  // Before any download, which in Firefox takes the keys away from the page.
  await onElement(page, '#end', (e) => {
    e.value = '';
  });
  await focus(page, '#start');
  await onElement(page, '#start', (e) => {
    e.value = '';
  });
  await page.keyboard.type('$7B');
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'end');
  await focus(page, 'details summary');
  await page.keyboard.press('Enter');
  await focus(page, '#chart button[data-code="125"]');
  await page.keyboard.press('Enter');
  assert.strictEqual(await onElement(page, '#end', (e) => e.value), '125');
  await focus(page, '#patch');
  await page.keyboard.press('Enter');
  const shown = await ran();
  sameRun(shown, onHost(['PROG.EXE', '$7B', '125']));
  assert.ok(shown.download);
});

test('patch: the console and the downloaded file are the host program\'s', async () => {
  await typeInto('start', '123');
  await typeInto('end', '$7D');
  assert.strictEqual(await onElement(page, '#start-shown', (e) => e.textContent), '{');
  assert.strictEqual(await onElement(page, '#end-shown', (e) => e.textContent), '}');
  assert.match(await onElement(page, '#sample', (e) => e.textContent), /\{Index\}/);
  const shown = await patch();
  const expected = onHost(['PROG.EXE', '123', '$7D']);
  sameRun(shown, expected);
  assert.ok(shown.download, 'no download offered');
  assert.strictEqual(await shown.download.evaluate((a) => a.getAttribute('download')), 'PROG.EXE');
  await click(page, shown.download);
  assert.deepStrictEqual(await downloaded('PROG.EXE', GoodSize), expected.bytes);
  // The chosen file stays as it was: it is the backup.
  assert.deepStrictEqual(new Uint8Array(fs.readFileSync(path.join(chosen, 'PROG.EXE'))), fixture(GoodSize));
});

test('the chart fills in the code of the character clicked', async () => {
  await click(page, '#chart-start');
  await click(page, '#chart button[data-code="174"]');
  // and then goes on to END by itself
  await click(page, '#chart button[data-code="175"]');
  assert.strictEqual(await onElement(page, '#start', (e) => e.value), '174');
  assert.strictEqual(await onElement(page, '#end', (e) => e.value), '175');
  assert.strictEqual(await onElement(page, '#start-shown', (e) => e.textContent), '«');
  assert.strictEqual(await onElement(page, '#end-shown', (e) => e.textContent), '»');
  const shown = await patch();
  const expected = onHost(['PROG.EXE', '174', '175']);
  sameRun(shown, expected);
  await click(page, shown.download);
  assert.deepStrictEqual(await downloaded('PROG.EXE', GoodSize), expected.bytes);
});

test('refused and equal values offer no download', async () => {
  for (const [start, end] of [['0', '125'], ['65', '$41'], ['0x41', '66']]) {
    await typeInto('start', start);
    await typeInto('end', end);
    const shown = await patch();
    sameRun(shown, onHost(['PROG.EXE', start, end]));
    assert.strictEqual(shown.exitCode, 1);
    assert.strictEqual(shown.download, null, `a download after ${start} ${end}`);
  }
  assert.strictEqual(await onElement(page, '#start', (e) => e.getAttribute('aria-invalid')), 'true');
});

test('a file of the wrong size is refused, and offers no download', async () => {
  let shown = await choose('SHORT.EXE');
  sameRun(shown, onHost(['SHORT.EXE']));
  await typeInto('start', '123');
  await typeInto('end', '125');
  shown = await patch();
  sameRun(shown, onHost(['SHORT.EXE', '123', '125']));
  assert.strictEqual(shown.exitCode, 1);
  assert.strictEqual(shown.download, null);
});

// The program checks the size first: with a file of another size, the words
// give that reason, whatever the values, as the console does.
test('a file of another size: the words give its size as the reason, whatever the values', async () => {
  await choose('SHORT.EXE');
  for (const [start, end] of [['0', '125'], ['65', '$41'], ['300', '125'], ['123', '123'], ['123', '125']]) {
    await typeInto('start', start);
    await typeInto('end', end);
    const shown = await patch();
    sameRun(shown, onHost(['SHORT.EXE', start, end]));
    assert.strictEqual(await onElement(page, '#result', (e) => e.textContent.trim()), `Exit code 1 ${wrongSize}`, `${start} ${end}`);
  }
});

// The path a file: URL names. A browser encodes some characters of the path
// and not others (Chromium leaves a '%' as it is), so only a '%' before two
// hexadecimal digits is taken for an encoded byte.
function filePath(u) {
  if (!u.startsWith('file://')) return null;
  const rest = u.slice('file://'.length);
  const bytes = [];
  for (let i = 0; i < rest.length; ) {
    if (rest[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(rest.slice(i + 1, i + 3))) {
      bytes.push(parseInt(rest.slice(i + 1, i + 3), 16));
      i += 3;
    } else {
      const c = String.fromCodePoint(rest.codePointAt(i));
      bytes.push(...Buffer.from(c));
      i += c.length;
    }
  }
  return Buffer.from(bytes).toString();
}

const text = (id) =>
  page.evaluate((id) => {
    const e = document.querySelector(`#${id}`);
    if (!e) throw new Error(`no #${id}`);
    return e.textContent;
  }, id);

test('what file this is: its name, size, verdict, places and SHA-256', async () => {
  const shown = await choose('GOOD.EXE');
  sameRun(shown, onHost(['GOOD.EXE']));
  assert.strictEqual(await text('file-name'), 'GOOD.EXE');
  assert.strictEqual(await text('file-size'), '(17,903 bytes)');
  assert.match(await text('verdict'), /the size of the build of the Pagelore program file that LOREFIX knows/);
  const places = await onAll(page, '#places li', (li) => li.map((e) => e.textContent));
  assert.deepStrictEqual(places, [
    'The delimiters now set: « (code 174) opens a link field, » (code 175) closes one.',
    'The video-mode byte does not hold the value LOREFIX writes; a patch writes it.',
  ]);
  const digest = require('node:crypto').createHash('sha256').update(marked).digest('hex');
  assert.strictEqual(await text('sha-chosen'), `SHA-256 of the chosen file: ${digest}`);
  assert.strictEqual(await text('exit-words'), 'LOREFIX only listed the file: nothing was patched.');
});

test('a file of another size is never read: its verdict comes at once', async (t) => {
  // Timed in the page, from the choice to the verdict's words.
  await page.evaluate(() => {
    window.timed = {};
    document.getElementById('file').addEventListener('change', () => (window.timed.chosen = performance.now()), true);
    new MutationObserver((_, observer) => {
      if (document.getElementById('verdict').textContent) {
        window.timed.verdict = performance.now();
        observer.disconnect();
      }
    }).observe(document.getElementById('verdict'), { childList: true, characterData: true, subtree: true });
  });
  const shown = await choose('BIG.EXE');
  const took = await page.evaluate(() => window.timed.verdict - window.timed.chosen);
  assert.match(await text('verdict'), /This is not the file LOREFIX knows: it has 3,221,225,472 bytes; the build LOREFIX knows has 17,903 bytes/);
  assert.strictEqual(await text('sha-chosen'), '');
  assert.strictEqual(shown.exitCode, 1);
  assert.match(shown.console, /Internal values unsuitable for configuring BIG\.EXE\./);
  t.diagnostic(`the verdict for 3 GiB came ${took.toFixed(1)} ms after the choice`);
  assert.ok(took < 200, `the verdict took ${took} ms`);
});

test('after a patch: the next steps, the patched copy\'s SHA-256; a changed value takes the offer away', async () => {
  await choose('GOOD.EXE');
  await typeInto('start', '123');
  await typeInto('end', '125');
  const shown = await patch();
  sameRun(shown, onHost(['GOOD.EXE', '123', '125']));
  assert.strictEqual(await text('exit-words'), 'LOREFIX patched a copy of the file: download it below.');
  assert.match(await text('next-steps'), /in place of the program file, under its own name \(GOOD\.EXE\)/);
  const patched = onHost(['GOOD.EXE', '123', '125']).bytes;
  const digest = require('node:crypto').createHash('sha256').update(patched).digest('hex');
  assert.strictEqual(await text('sha-patched'), `SHA-256 of the patched copy: ${digest}`);
  assert.strictEqual(await text('ran'), 'The console shows the run LOREFIX GOOD.EXE 123 125.');
  await typeIn(page, '#end', '3');  // 1253: no longer what was patched
  assert.strictEqual(await query(page, '#download'), null);
  assert.strictEqual(await text('exit'), '');
  // What stays on the console says which run it came from.
  assert.strictEqual(await text('ran'),
    'The console shows the run LOREFIX GOOD.EXE 123 125: START or END has changed since, and Patch runs it again with the values shown.');
});

// A new run withdraws the last run's offer as it starts, and its download
// address is revoked then, nothing offering it any more.
test('a new run withdraws the last run\'s offer and revokes its address', async () => {
  await choose('GOOD.EXE');
  await typeInto('start', '123');
  await typeInto('end', '125');
  const first = await patch();
  const old = await first.download.evaluate((a) => a.href);
  const during = await page.evaluate(() => {
    window.revoked = [];
    const real = URL.revokeObjectURL;
    URL.revokeObjectURL = (u) => {
      window.revoked.push(u);
      real.call(URL, u);
    };
    document.getElementById('patch').click();
    return { offered: document.getElementById('download') !== null, revoked: [...window.revoked] };
  });
  assert.deepStrictEqual(during, { offered: false, revoked: [old] });
  await settled(1);
  const now = await onElement(page, '#download', (a) => a.href);
  assert.notStrictEqual(now, old);
});

test('a patch that would change nothing offers nothing to replace', async () => {
  await choose('DONE.EXE');
  await typeInto('start', '123');
  await typeInto('end', '125');
  const shown = await patch();
  assert.strictEqual(shown.exitCode, 0);
  assert.strictEqual(shown.download, null);
  assert.match(await text('exit-words'), /already holds these values: the copy is the same file, so there is nothing to replace/);
  assert.strictEqual(await query(page, '#next-steps'), null);
});

test('a missing START or END is said beside its field; the run is the listing', async () => {
  await choose('GOOD.EXE');
  await typeInto('start', '123');
  await onElement(page, '#end', (e) => {
    e.value = '';
  });
  const shown = await patch();
  sameRun(shown, onHost(['GOOD.EXE', '123', '']));
  assert.strictEqual(shown.exitCode, 0);
  assert.match(await text('end-help'), /^A value is needed here/);
  assert.strictEqual(await onElement(page, '#end', (e) => e.getAttribute('aria-invalid')), 'true');
  assert.strictEqual(await text('start-help'), '{, code 123');
  assert.strictEqual(await text('ran'), 'The console shows the run LOREFIX GOOD.EXE 123.');
});

test('Patch does nothing while a run is going', async () => {
  await typeInto('end', '125');
  const before = Number(await onElement(page, 'body', (b) => b.dataset.runs));
  await page.evaluate(() => {
    const patch = document.getElementById('patch');
    patch.click();
    patch.click();
  });
  await ran();
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.strictEqual(Number(await onElement(page, 'body', (b) => b.dataset.runs)), before + 1);
  assert.strictEqual(await onAll(page, '#download', (all) => all.length), 1);
});

test('the drop highlight goes on every way a drag can end', async () => {
  const over = () => onElement(page, 'body', (b) => b.classList.contains('over'));
  const drag = (type, relatedTarget) =>
    page.evaluate((type, related) => {
      const init = { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() };
      if (related) init.relatedTarget = document.querySelector(related);
      document.getElementById('verdict').dispatchEvent(new DragEvent(type, init));
    }, type, relatedTarget);
  for (const ending of [['dragleave', null], ['dragend', null]]) {
    await drag('dragover');
    assert.strictEqual(await over(), true);
    await drag('dragleave', 'h1');  // into another element of the page: still over it
    assert.strictEqual(await over(), true);
    await drag(...ending);
    assert.strictEqual(await over(), false, `after ${ending[0]}`);
  }
  await drag('dragover');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.strictEqual(await over(), false, 'after the window lost focus');
});

test('Enter in a field presses Patch, and the words match the run', async () => {
  await typeInto('end', '125');
  await focus(page, '#end');
  await page.keyboard.press('Enter');
  const shown = await ran();
  sameRun(shown, onHost(['GOOD.EXE', '123', '125']));
  assert.ok(shown.download);
  await typeInto('end', '123');
  await focus(page, '#end');
  await page.keyboard.press('Enter');
  const same = await ran();
  assert.strictEqual(same.exitCode, 1);
  assert.strictEqual(await text('exit-words'),
    'LOREFIX refused, and made no patched copy: START and END stand for the same character, and LOREFIX never writes two equal characters.');
});

test('values are explained beside their fields, and the box keeps its size', async () => {
  const width = () => onElement(page, '#start-shown', (e) => e.getBoundingClientRect().width);
  await typeInto('start', '123');
  const before = await width();
  await typeIn(page, '#start', ' ');
  assert.match(await text('start-help'), /Nothing may follow the digits/);
  assert.strictEqual(await onElement(page, '#start', (e) => e.getAttribute('aria-invalid')), 'true');
  assert.strictEqual(await text('start-shown'), '');
  assert.strictEqual(await width(), before);
  await typeInto('start', '0x41');
  assert.match(await text('start-help'), /a number from 1 to 255/);
  // A value taken is said in words too, in the field's description, for
  // the box beside it is not read out.
  await typeInto('start', '174');
  assert.strictEqual(await text('start-help'), '«, code 174');
  assert.strictEqual(await onElement(page, '#start', (e) => e.getAttribute('aria-describedby')), 'start-help');
  assert.strictEqual(await onElement(page, '#start', (e) => e.getAttribute('aria-invalid')), 'false');
  await typeInto('start', '123');
});

test('choosing the same file again starts again', async () => {
  const first = await choose('GOOD.EXE');
  const again = await choose('GOOD.EXE');
  sameRun(again, first);
  assert.strictEqual(again.download, null);
});

test('a run that fails in the browser says so, in the console and in words', async () => {
  await page.evaluate(() => {
    window.realInstantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = () => Promise.reject(new RangeError('out of memory'));
  });
  try {
    const shown = await choose('GOOD.EXE');
    assert.strictEqual(shown.console, 'LOREFIX could not run here: RangeError: out of memory\n');
    assert.strictEqual(await text('exit'), '');
    assert.strictEqual(await text('exit-words'), 'LOREFIX could not run in this browser (out of memory): no patched copy was made.');
    assert.strictEqual(shown.download, null);
  } finally {
    await page.evaluate(() => {
      WebAssembly.instantiate = window.realInstantiate;
    });
  }
});

// A drop on the page, as the browser makes one, with files built in it:
// each a name (of `size` bytes, the known size unless given) or a name and
// its own size. The files hold zero bytes.
async function dropOn(selector, names, size = GoodSize) {
  return page.evaluate(
    (selector, names, size) => {
      const data = new DataTransfer();
      for (const name of names) {
        const [n, s] = Array.isArray(name) ? name : [name, size];
        data.items.add(new File([new Uint8Array(s)], n));
      }
      const target = document.querySelector(selector);
      const over = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data });
      target.dispatchEvent(over);
      const drop = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data });
      target.dispatchEvent(drop);
      return { over: over.defaultPrevented, drop: drop.defaultPrevented };
    },
    selector,
    names,
    size,
  );
}

test('a drop anywhere is taken, never left to the browser; of several, the one of the known size', async () => {
  const handled = await dropOn('#console', [['ONE.EXE', GoodSize - 1], ['TWO.EXE', GoodSize]]);
  assert.deepStrictEqual(handled, { over: true, drop: true });
  const shown = await ran();
  assert.strictEqual(await text('file-name'), 'TWO.EXE');
  assert.strictEqual(await text('dropped'),
    '2 files were dropped: ONE.EXE (17,902 bytes), TWO.EXE (17,903 bytes). LOREFIX took TWO.EXE, the one of 17,903 bytes, the size of the build it knows.');
  // and a screen reader is told so too, before the file taken
  assert.match(await text('announce'), /^2 files were dropped: ONE\.EXE \(17,902 bytes\), TWO\.EXE \(17,903 bytes\)\. LOREFIX took TWO\.EXE, .* TWO\.EXE: It has 17,903 bytes/);
  // The dropped file is the one run: its 16 zero bytes, which a DOS screen
  // shows as blanks.
  assert.match(shown.console, /\nCurrent delimeters: {17}\n/);  // the caption's blank, then 16
  assert.deepStrictEqual(await dropOn('h1', ['X.EXE']), { over: true, drop: true });
  await ran();
  assert.strictEqual(await text('file-name'), 'X.EXE');
  // One file dropped says nothing of several.
  assert.strictEqual(await text('dropped'), '');
  // An empty file is one of 0 bytes.
  await dropOn('h1', ['EMPTY.EXE'], 0);
  await ran();
  assert.strictEqual(await text('file-size'), '(0 bytes)');
  assert.match(await text('verdict'), /it has 0 bytes;/);
});

test('a slower earlier file never shows its places or SHA-256 for a later one', async () => {
  // The first file's hash comes late, after a second file was chosen and run.
  await page.evaluate(() => {
    window.realDigest = crypto.subtle.digest;
    let first = true;
    crypto.subtle.digest = function (...args) {
      const result = window.realDigest.apply(crypto.subtle, args);
      if (!first) return result;
      first = false;
      window.lateDigest = new Promise((resolve) => setTimeout(resolve, 800)).then(() => result);
      return window.lateDigest;
    };
  });
  try {
    await dropOn('h1', ['SLOW.EXE']);
    await choose('GOOD.EXE');
    await page.evaluate(() => window.lateDigest.then(() => new Promise((resolve) => setTimeout(resolve, 50))));
    assert.strictEqual(await text('file-name'), 'GOOD.EXE');
    const digest = require('node:crypto').createHash('sha256').update(marked).digest('hex');
    assert.strictEqual(await text('sha-chosen'), `SHA-256 of the chosen file: ${digest}`);
    const places = await onAll(page, '#places li', (li) => li.map((e) => e.textContent));
    assert.strictEqual(places[0], 'The delimiters now set: « (code 174) opens a link field, » (code 175) closes one.');
    assert.strictEqual(places.length, 2);
  } finally {
    await page.evaluate(() => {
      crypto.subtle.digest = window.realDigest;
    });
  }
});

test('a file the browser cannot read is said so, and the previous file is forgotten', async () => {
  await choose('GOOD.EXE');
  await page.evaluate(() => {
    window.realArrayBuffer = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
  });
  try {
    await dropOn('#drop', ['GONE.EXE']);
    await waitFor(page, 'body[data-unreadable]');
    assert.match(await text('verdict'), /^The browser could not read GONE\.EXE\. It may have been moved, renamed or changed since it was chosen, or its permissions/);
    assert.doesNotMatch(await text('verdict'), /Error/);
    assert.strictEqual(await onElement(page, '#patch', (b) => b.disabled), true);
    assert.strictEqual(await text('console'), '');
    // Of two dropped, the one of the known size unreadable: nothing is held,
    // and both are named.
    await dropOn('#drop', ['GONE.EXE', ['SMALL.EXE', 100]]);
    await waitUntil(page, () => /SMALL\.EXE/.test(document.getElementById('dropped').textContent));
    assert.strictEqual(await text('dropped'),
      '2 files were dropped: GONE.EXE (17,903 bytes), SMALL.EXE (100 bytes). LOREFIX took GONE.EXE, the one of 17,903 bytes, the size of the build it knows.');
    assert.match(await text('verdict'), /^The browser could not read GONE\.EXE\./);
    assert.strictEqual(await text('held'), 'No file held: GONE.EXE cannot be used.');
  } finally {
    await page.evaluate(() => {
      File.prototype.arrayBuffer = window.realArrayBuffer;
    });
  }
});

// A name that cannot be used is said with its unseen marks shown beside the
// button and to a screen reader: a right-to-left mark turns no sentence.
test('a file that cannot be read: its name\'s marks shown beside the button and to a screen reader', async () => {
  await page.evaluate(() => {
    window.realArrayBuffer = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
  });
  try {
    await dropOn('#drop', ['GONE\u202Eexe.EXE']);
    await waitUntil(page, () => /^No file held: GONE/.test(document.getElementById('held').textContent));
    assert.strictEqual(await text('held'), 'No file held: GONE[U+202E]exe.EXE cannot be used.');
    assert.ok((await text('announce')).startsWith('The browser could not read GONE[U+202E]exe.EXE. It may have been moved'), await text('announce'));
    for (const id of ['held', 'announce']) assert.doesNotMatch(await text(id), /\u202E/, id);
  } finally {
    await page.evaluate(() => {
      File.prototype.arrayBuffer = window.realArrayBuffer;
    });
  }
});

test('a dropped folder is said to be a folder, not a file', async () => {
  await page.evaluate(() => {
    window.realEntry = DataTransferItem.prototype.webkitGetAsEntry;
    DataTransferItem.prototype.webkitGetAsEntry = function () {
      const name = this.getAsFile().name;
      return { name, isDirectory: name === 'PAGELORE', isFile: name !== 'PAGELORE' };
    };
  });
  try {
    await dropOn('#drop', ['PAGELORE'], 4096);
    await waitFor(page, 'body[data-unreadable]');
    assert.strictEqual(await text('verdict'),
      'PAGELORE is a folder, not a file. LOREFIX needs the Pagelore program file itself: open the folder, and choose or drop the file in it.');
    assert.strictEqual(await text('file-size'), '');
    assert.strictEqual(await onElement(page, '#patch', (b) => b.disabled), true);
    // A folder and a file: the file is taken, and the folder named.
    await dropOn('#drop', [['PAGELORE', 4096], 'PROG.EXE']);
    await ran();
    assert.strictEqual(await text('dropped'),
      '2 files were dropped: PAGELORE (a folder), PROG.EXE (17,903 bytes). LOREFIX took PROG.EXE, the one of 17,903 bytes, the size of the build it knows.');
  } finally {
    await page.evaluate(() => {
      DataTransferItem.prototype.webkitGetAsEntry = window.realEntry;
    });
  }
});

test('a name that turns text around turns nothing but itself, and shows its marks', async () => {
  await choose(turning);
  await typeInto('start', '123');
  await typeInto('end', '125');
  const shown = await patch();
  assert.ok(shown.download);
  const seen = await page.evaluate(() => {
    const isolated = (e) => [...e.querySelectorAll('bdi')].map((b) => b.textContent);
    return {
      name: isolated(document.getElementById('about')),
      download: isolated(document.getElementById('download')),
      steps: isolated(document.getElementById('next-steps')),
      ran: isolated(document.getElementById('ran')),
      saved: document.getElementById('download').getAttribute('download'),
      size: document.getElementById('file-size').textContent,
    };
  });
  // The download is saved under a name every browser saves as it is, and
  // the next steps say so.
  const marked = 'PROG[U+202E]exe.EXE';
  assert.deepStrictEqual(seen, {
    name: [marked], download: ['PROG_exe.EXE'], steps: ['PROG_exe.EXE', marked], ran: [marked], saved: 'PROG_exe.EXE', size: '(17,903 bytes)',
  });
});

// ---- a new choice ends everything before it; what the page says holds ----

// The next `n` runs, ended, and no run under way.
async function settled(n) {
  runs += n;
  await waitFor(page, `body[data-runs="${runs}"][data-state="done"]`);
}

// Patch, and in the same task, the next or a millisecond later a new file
// dropped (of a wrong size, or of the known one, read and hashed after the
// run ends): the page shows the new file alone, offers nothing of the
// first, and Patch then patches the new one.
test('a choice during a run: only the new file is shown, and then patched', async () => {
  for (const when of ['task', 'microtask', 'timeout'])
    for (const size of [100, GoodSize]) {
      await choose('PROG.EXE');
      await typeInto('start', '123');
      await typeInto('end', '125');
      await page.evaluate((when, size) => {
        const drop = () => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(size)], 'NEW.EXE'));
          document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
        };
        document.getElementById('patch').click();
        if (when === 'task') drop();
        else if (when === 'microtask') queueMicrotask(drop);
        else setTimeout(drop, 1);
      }, when, size);
      await settled(2);  // the first file's patch, and the new file's listing
      const what = `${size} bytes dropped in the ${when}`;
      assert.strictEqual(await text('file-name'), 'NEW.EXE', what);
      assert.strictEqual(await query(page, '#download'), null, what);
      assert.strictEqual(await text('ran'), 'The console shows the run LOREFIX NEW.EXE.', what);
      if (size !== GoodSize) {
        assert.match(await text('verdict'), /This is not the file LOREFIX knows: it has 100 bytes/, what);
        assert.match(await text('console'), /Internal values unsuitable for configuring NEW\.EXE\./, what);
        assert.strictEqual(await text('exit-words'), wrongSize, what);
        continue;
      }
      sameRun({ console: await text('console'), exitCode: Number(await text('exit')) }, onHost(['NEW.EXE']));
      const shown = await patch();
      sameRun(shown, onHost(['NEW.EXE', '123', '125']));
      assert.ok(shown.download, what);
      await click(page, shown.download);
      assert.deepStrictEqual(await downloaded('NEW.EXE', GoodSize), onHost(['NEW.EXE', '123', '125']).bytes, what);
    }
});

// Values changed while a run goes: the run is shown as the one it was, and
// its offer only while the fields hold its values again; its link is still
// good then.
test('values changed during a run: its offer only for its own values', async () => {
  await choose('GOOD.EXE');
  await typeInto('start', '123');
  await typeInto('end', '125');
  await page.evaluate(() => {
    document.getElementById('patch').click();
    const end = document.getElementById('end');
    end.value = '126';
    end.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await settled(1);
  assert.strictEqual(await query(page, '#download'), null);
  assert.strictEqual(await onElement(page, '#status', (e) => e.hidden), true);
  assert.strictEqual(await text('ran'),
    'The console shows the run LOREFIX GOOD.EXE 123 125: START or END has changed since, and Patch runs it again with the values shown.');
  await typeInto('end', '125');
  const link = await query(page, '#download');
  assert.ok(link, 'no offer for the values the run had');
  await click(page, link);
  assert.deepStrictEqual(await downloaded('GOOD.EXE', GoodSize), onHost(['GOOD.EXE', '123', '125']).bytes);
});

// A file chosen while another's listing runs (the run held back in the
// page, so that the choice comes during it): the new file's verdict, with
// its own listing and words, never the other's.
test('a file chosen during a listing run: its own verdict and listing', async () => {
  await page.evaluate(() => {
    window.realInstantiate = WebAssembly.instantiate;
    let first = true;
    WebAssembly.instantiate = function (...args) {
      const made = window.realInstantiate.apply(WebAssembly, args);
      if (!first) return made;
      first = false;
      return new Promise((resolve) => setTimeout(resolve, 300)).then(() => made);
    };
  });
  try {
    await dropOn('h1', ['LIST.EXE']);
    await waitFor(page, 'body[data-state="running"]');
    await dropOn('h1', [['SHORT.EXE', GoodSize - 1]]);
    await settled(2);
    assert.strictEqual(await text('file-name'), 'SHORT.EXE');
    assert.match(await text('verdict'), /it has 17,902 bytes/);
    assert.match(await text('console'), /Internal values unsuitable for configuring SHORT\.EXE\./);
    assert.strictEqual(await text('exit'), '1');
    assert.strictEqual(await text('exit-words'), wrongSize);
  } finally {
    await page.evaluate(() => {
      WebAssembly.instantiate = window.realInstantiate;
    });
  }
});

// A run ends by taking itself off the list of runs under way, not the
// latest: a listing held back in the page ends while the next file's listing
// still goes, and Patch pressed then does nothing.
test('a run that ends takes itself off the list: Patch during the next file\'s listing does nothing', async () => {
  await typeInto('start', '123');
  await typeInto('end', '125');
  await page.evaluate(() => {
    window.realInstantiate = WebAssembly.instantiate;
    const late = [300, 900];
    WebAssembly.instantiate = function (...args) {
      const made = window.realInstantiate.apply(WebAssembly, args);
      const wait = late.shift();
      return wait === undefined ? made : new Promise((resolve) => setTimeout(resolve, wait)).then(() => made);
    };
  });
  try {
    await dropOn('h1', ['FIRST.EXE']);
    await waitFor(page, 'body[data-state="running"]');
    await dropOn('h1', ['SECOND.EXE']);
    await waitUntil(page, (n) => document.body.dataset.runs === String(n), runs + 1);
    assert.strictEqual(await onElement(page, 'body', (b) => b.dataset.state), 'running');
    await onElement(page, '#patch', (b) => b.click());
    await settled(2);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.strictEqual(await onElement(page, 'body', (b) => b.dataset.runs), String(runs), 'a second run of SECOND.EXE');
    assert.strictEqual(await text('ran'), 'The console shows the run LOREFIX SECOND.EXE.');
  } finally {
    await page.evaluate(() => {
      WebAssembly.instantiate = window.realInstantiate;
    });
  }
});

// Patch reads the chosen file again: changed or deleted since it was chosen,
// it patches nothing, says so, and shows what the file holds now, where the
// browser can still read it (Chromium reads no file changed since it was
// chosen); Patch then patches the file as it is now.
test('a file changed or deleted after it was chosen: Patch patches nothing and says so', async (t) => {
  const file = path.join(chosen, 'CHANGING.EXE');
  for (const change of ['changed', 'deleted']) {
    fs.writeFileSync(file, marked);
    await choose('CHANGING.EXE');
    await typeInto('start', '123');
    await typeInto('end', '125');
    if (change === 'deleted') fs.rmSync(file);
    else {
      fs.writeFileSync(file, fixture(GoodSize));
      const later = new Date(Date.now() + 10000);
      fs.utimesSync(file, later, later);
    }
    await click(page, '#patch');
    await waitUntil(page, () => /changed since it was chosen/.test(document.getElementById('dropped').textContent) &&
      document.body.dataset.state === 'done' && (document.getElementById('places').textContent !== '' || document.getElementById('verdict').textContent !== ''));
    const readable = (await text('places')) !== '';
    await settled(readable ? 2 : 1);  // the patch that ran nothing, and the new listing
    assert.strictEqual(await query(page, '#download'), null, change);
    t.diagnostic(`${change}: ${readable ? 'read again, and shown as it is now' : 'no longer readable'}`);
    const said = await text('dropped');
    if (readable) {
      assert.strictEqual(said, 'CHANGING.EXE has changed since it was chosen: nothing was patched, and what it holds now is shown here. Press Patch again to patch it as it is now.');
      const digest = require('node:crypto').createHash('sha256').update(fixture(GoodSize)).digest('hex');
      assert.strictEqual(await text('sha-chosen'), `SHA-256 of the chosen file: ${digest}`);
      sameRun({ console: await text('console'), exitCode: Number(await text('exit')) }, onHost(['CHANGING.EXE']));
      const shown = await patch();
      sameRun(shown, onHost(['CHANGING.EXE', '123', '125']));
      assert.strictEqual(await text('dropped'), '', 'the word that it had changed stays after the patch');
      await click(page, shown.download);
      assert.deepStrictEqual(await downloaded('CHANGING.EXE', GoodSize), onHost(['CHANGING.EXE', '123', '125']).bytes);
    } else {
      assert.strictEqual(said, 'CHANGING.EXE has changed since it was chosen, or been moved or deleted: the browser can no longer read it, and nothing was patched.');
      assert.match(await text('verdict'), /^The browser could not read CHANGING\.EXE\./);
      assert.strictEqual(await onElement(page, '#patch', (b) => b.disabled), true);
      assert.strictEqual(await text('held'), 'No file held: CHANGING.EXE cannot be used.');
      assert.strictEqual(await text('console'), '');
    }
    assert.ok((await text('announce')).startsWith(said), await text('announce'));
    if (change === 'deleted') assert.strictEqual(readable, false);
  }
});

// The file held is said beside the button that chooses one, which names it
// to a screen reader too, whether it was chosen there or dropped; the
// browser's own control, which would say "No file chosen", is not shown.
test('the file held is said beside the button that chooses one', async () => {
  await dropOn('h1', ['HELD.EXE']);
  await settled(1);
  assert.strictEqual(await text('held'), 'Holding HELD.EXE.');
  assert.strictEqual(await onElement(page, '#choose', (b) => b.getAttribute('aria-describedby')), 'held');
  assert.strictEqual(await onElement(page, '#file', (i) => i.hidden), true);
  await choose(hidden);
  assert.strictEqual(await text('held'), 'Holding PAGE[U+200B]LO[U+00AD]RE.EXE.');
  // The button opens the browser's own dialog.
  await page.evaluate(() => {
    window.opened = 0;
    document.getElementById('file').addEventListener('click', (e) => {
      window.opened += 1;
      e.preventDefault();
    }, { once: true });
  });
  await click(page, '#choose');
  assert.strictEqual(await page.evaluate(() => window.opened), 1);
});

// Every mark that is not seen is shown by its number, on the console and in
// what a screen reader is told too; a download is saved under a name every
// browser saves as it is, and the page says which.
test('names: unseen marks shown everywhere, and the name a download really has', async () => {
  assert.strictEqual(await text('file-name'), 'PAGE[U+200B]LO[U+00AD]RE.EXE');
  assert.doesNotMatch(await text('announce'), /[\u200B\u00AD]/);
  await choose(turning);
  assert.doesNotMatch(await text('announce'), /\u202E/);
  await typeInto('start', '0');
  await typeInto('end', '125');
  await patch();
  assert.deepStrictEqual(await onAll(page, '#console bdi', (b) => b.map((e) => e.textContent)), ['PROG[U+202E]exe.EXE']);
  assert.match(await text('console'), /\nFile PROG\[U\+202E\]exe\.EXE not changed\.\n/);
  for (const [name, saved, shownAs = name] of unsaved) {
    await choose(name);
    await typeInto('start', '123');
    await typeInto('end', '125');
    const shown = await patch();
    assert.ok(shown.download, name);
    assert.strictEqual(await shown.download.evaluate((a) => a.getAttribute('download')), saved);
    const steps = await text('next-steps');
    assert.ok(steps.startsWith(`The download is saved as ${saved}, as every browser can save it:`), steps);
    assert.ok(steps.includes(`rename it to its own name (${shownAs})`), steps);
    await click(page, shown.download);
    assert.deepStrictEqual(await downloaded(saved, GoodSize), onHost([name, '123', '125']).bytes, name);
  }
});

// A file whose sixteen places all hold one character is no program file
// that LOREFIX wrote or knows: the page casts that doubt.
test('sixteen places alike: most likely not the program file', async () => {
  for (const [name, shown] of [['ALIKE.EXE', 'A (code 65)'], ['ZERO.EXE', 'the null character (code 0)']]) {
    await choose(name);
    const places = await onAll(page, '#places li', (li) => li.map((e) => e.textContent));
    assert.strictEqual(places[0],
      `All sixteen places hold the same character, ${shown}, where one opens a link field and another closes it: LOREFIX never writes two equal characters, so most likely this is not the Pagelore program file.`);
  }
});

// A refusal for the values is said beside the fields and in the live
// region: two that stand for one character, or one left empty.
test('a refusal for the values is said where the user looks', async () => {
  await choose('GOOD.EXE');
  for (const [start, end] of [['123', '123'], ['-$FFFFFF83', '125'], ['$41', '65']]) {
    await typeInto('start', start);
    await typeInto('end', end);
    for (const id of ['start', 'end']) {
      assert.match(await text(`${id}-help`), /: the same character as the other field, which LOREFIX refuses\. Choose two different ones\.$/, `${start} ${end}`);
      assert.strictEqual(await onElement(page, `#${id}`, (e) => e.getAttribute('aria-invalid')), 'true');
    }
    const shown = await patch();
    assert.strictEqual(shown.exitCode, 1);
    assert.match(await onElement(page, '#result', (e) => e.textContent), /START and END stand for the same character, and LOREFIX never writes two equal characters/);
  }
  await typeInto('start', '123');
  await typeInto('end', '300');
  await patch();
  assert.match(await onElement(page, '#result', (e) => e.textContent), /: END is not a code from 1 to 255\./);
  await onElement(page, '#end', (e) => {
    e.value = '';
    e.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.strictEqual(await onElement(page, '#start', (e) => e.getAttribute('aria-invalid')), 'false');
  await patch();
  assert.match(await onElement(page, '#result', (e) => e.textContent), /only listed the file: nothing was patched, as END is empty, and LOREFIX needs both values to patch/);
  assert.strictEqual(await text('end-help'), 'A value is needed here: a code from 1 to 255. Without it LOREFIX only lists the file.');
});

// A value is set as a user's paste or input method sets it, marks and all.
async function setValue(id, value) {
  await onElement(page, `#${id}`, (e, value) => {
    e.value = value;
    e.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}

// A value's unseen marks are shown by their numbers, as a name's are: beside
// the field, in the caption, and in the live region's words.
test('a value\'s unseen marks are shown beside the field, in the caption and in the live region', async () => {
  await choose('GOOD.EXE');
  for (const [start, shown] of [['\u202E12', '[U+202E]12'], ['12\u200B3', '12[U+200B]3'], ['12\u00A0', '12[U+00A0]']]) {
    await setValue('start', start);
    await setValue('end', '125');
    assert.ok((await text('start-help')).startsWith(`It holds ${shown}. `), await text('start-help'));
    const run = await patch();
    sameRun(run, onHost(['GOOD.EXE', start, '125']));
    assert.strictEqual(await text('ran'), `The console shows the run LOREFIX GOOD.EXE '${shown}' 125.`);
    assert.deepStrictEqual(await onAll(page, '#ran bdi', (b) => b.map((e) => e.textContent)), ['GOOD.EXE', shown]);
    assert.strictEqual(await text('exit-words'),
      `LOREFIX refused, and made no patched copy: START is not a code from 1 to 255 (START holds ${shown}).`);
    for (const id of ['ran', 'result', 'start-help']) assert.doesNotMatch(await text(id), /[\u202E\u200B\u00A0]/, id);
  }
  await typeInto('start', '123');
});

// A live region that is set again to the words it holds may be read out
// again: each changes only when what it says changes. Counted while typing
// a value after a listing, and at a pick in the chart, which only the
// pick's own region says.
test('a live region changes only when what it says changes', async () => {
  await choose('GOOD.EXE');
  await setValue('start', '');
  await setValue('end', '');
  await page.evaluate(() => {
    document.querySelector('details').open = true;
    document.getElementById('chart-start').checked = true;
    window.changes = {};
    for (const e of document.querySelectorAll('[aria-live]')) {
      window.changes[e.id] = 0;
      new MutationObserver((records) => {
        window.changes[e.id] += records.length;
      }).observe(e, { subtree: true, childList: true, characterData: true, attributes: true });
    }
  });
  const changes = () => page.evaluate(() => ({ ...window.changes }));
  await typeIn(page, '#start', '123');
  await typeIn(page, '#end', '125');
  assert.deepStrictEqual(await changes(), { announce: 0, picked: 0, result: 0 }, 'while typing');
  await click(page, '#chart-start');
  await click(page, '#chart button[data-code="67"]');
  assert.strictEqual(await text('picked'), 'START is now C, code 67.');
  assert.deepStrictEqual(await changes(), { announce: 0, picked: 1, result: 0 }, 'at a pick');
  await typeInto('start', '123');
});

// The chart is one stop for the Tab key after a click and the arrow keys,
// and a pick is announced. (A page of its own: after a download, Firefox
// takes the keys away from the page.)
test('the chart: one Tab stop after a click and the arrows; a pick is announced', async () => {
  const keys = await browser.newPage();
  try {
    await keys.goto(pageUrl);
    await waitFor(keys, 'body[data-runs="0"][data-state="done"]');
    const said = () => onElement(keys, '#picked', (e) => e.textContent);
    await click(keys, 'details summary');
    await click(keys, '#chart-start');
    await click(keys, '#chart button[data-code="66"]');
    assert.strictEqual(await said(), 'START is now B, code 66.');
    await focus(keys, '#chart button[data-code="66"]');
    await keys.keyboard.press('ArrowRight');
    await keys.keyboard.press('ArrowDown');
    const stops = await onAll(keys, '#chart button', (bs) => bs.filter((b) => b.tabIndex === 0).map((b) => b.dataset.code));
    assert.deepStrictEqual(stops, [String(66 + 1 + 16)]);
    await keys.keyboard.press('Enter');
    assert.strictEqual(await said(), 'END is now S, code 83.');
    assert.strictEqual(await onElement(keys, '#end', (e) => e.value), '83');
  } finally {
    await keys.close();
  }
});

// The chart's keys move in its grid as a grid's do: at an edge, and towards
// the code 0 that no field takes, focus stays; Home and End go to the ends
// of the row, and with Ctrl to the first and the last cell.
test('the chart\'s keys stay in its grid at every edge', async () => {
  const keys = await browser.newPage();
  try {
    await keys.goto(pageUrl);
    await waitFor(keys, 'body[data-runs="0"][data-state="done"]');
    await click(keys, 'details summary');
    const moves = [
      [5, 'ArrowUp', 5], [250, 'ArrowDown', 250], [240, 'ArrowDown', 240], [255, 'ArrowDown', 255],
      [16, 'ArrowLeft', 16], [15, 'ArrowRight', 15], [31, 'ArrowRight', 31], [255, 'ArrowRight', 255], [240, 'ArrowLeft', 240],
      [1, 'ArrowLeft', 1], [16, 'ArrowUp', 16], [1, 'Home', 1],
      [37, 'ArrowUp', 21], [37, 'ArrowDown', 53], [37, 'ArrowLeft', 36], [37, 'ArrowRight', 38],
      [37, 'Home', 32], [37, 'End', 47], [5, 'Home', 1], [5, 'End', 15], [37, 'Control+Home', 1], [37, 'Control+End', 255],
    ];
    for (const [from, key, to] of moves) {
      await focus(keys, `#chart button[data-code="${from}"]`);
      const [modifier, named] = key.includes('+') ? key.split('+') : [null, key];
      if (modifier) await keys.keyboard.down(modifier);
      await keys.keyboard.press(named);
      if (modifier) await keys.keyboard.up(modifier);
      const at = await keys.evaluate(() => ({
        focused: document.activeElement.dataset.code,
        stops: [...document.querySelectorAll('#chart button')].filter((b) => b.tabIndex === 0).map((b) => b.dataset.code),
      }));
      assert.deepStrictEqual(at, { focused: String(to), stops: [String(to)] }, `${key} on ${from}`);
    }
  } finally {
    await keys.close();
  }
});

// The caption names the run as a command line that would make it: words
// quoted as a shell needs them.
test('the caption quotes the words as a shell needs them', async () => {
  await choose('MY PROG.EXE');
  assert.strictEqual(await text('ran'), "The console shows the run LOREFIX 'MY PROG.EXE'.");
  await typeInto('start', '12 3');
  await typeInto('end', '125');
  await patch();
  assert.strictEqual(await text('ran'), "The console shows the run LOREFIX 'MY PROG.EXE' '12 3' 125.");
});

// Several files dropped: each named; the one of the known size taken if it
// is the only one; else none, and the page says to drop one.
test('several dropped: each named, and only a file of the known size alone taken', async () => {
  for (const [files, said] of [
    [[['A.EXE', GoodSize], ['B.EXE', GoodSize]], '2 files were dropped: A.EXE (17,903 bytes), B.EXE (17,903 bytes). 2 of them have 17,903 bytes, the size of the build LOREFIX knows, so it cannot tell which is the program file and took none: drop or choose that one alone.'],
    [[['A.EXE', GoodSize - 1], ['B.EXE', GoodSize + 1]], '2 files were dropped: A.EXE (17,902 bytes), B.EXE (17,904 bytes). None has 17,903 bytes, the size of the build LOREFIX knows, so it took none: drop or choose the Pagelore program file alone.'],
  ]) {
    await choose('GOOD.EXE');
    await dropOn('h1', files);
    await waitUntil(page, (said) => document.getElementById('dropped').textContent === said, said);
    assert.strictEqual(await onElement(page, '#patch', (b) => b.disabled), true);
    assert.strictEqual(await text('held'), 'No file held.');
    assert.strictEqual(await text('console'), '');
    assert.strictEqual(await text('announce'), said);
  }
});

// Where the system sets every colour (Windows' high contrast, through the
// browser's own emulation where it has one), the link field keeps a mark of
// its own; on paper the screens are black on white. (Firefox's driver can
// play neither: there a copy of the page takes those rules as its only ones.)
test('forced colours keep the link field apart; printed, the screens are black on white', async () => {
  for (const [medium, rule] of [['forced', '(forced-colors: active)'], ['print', 'print']]) {
    const view = await browser.newPage();
    try {
      if (which === 'firefox') {
        const copy = path.join(work, `${medium}.html`);
        fs.writeFileSync(copy, fs.readFileSync(pageFile, 'utf8').replaceAll(`@media ${rule}`, '@media all'));
        await view.goto(`file://${copy}`);
      } else {
        // (puppeteer's own call knows no forced-colors: Chromium's protocol does)
        if (medium === 'forced')
          await (await view.createCDPSession()).send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
        else await view.emulateMediaType('print');
        await view.goto(pageUrl);
      }
      await waitFor(view, 'body[data-runs="0"][data-state="done"]');
      const look = await view.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return {
          link: style('#sample .link').textDecorationLine,
          text: style('#sample').textDecorationLine,
          console: [style('#console').color, style('#console').backgroundColor],
          cell: [style('#chart button[data-code="65"]').color, style('#chart button[data-code="65"]').backgroundColor],
          choose: style('#choose').display,
        };
      });
      assert.strictEqual(look.link, 'underline', medium);
      assert.strictEqual(look.text, 'none', medium);
      if (medium === 'print') {
        assert.deepStrictEqual(look.console, ['rgb(0, 0, 0)', 'rgb(255, 255, 255)']);
        assert.deepStrictEqual(look.cell, ['rgb(0, 0, 0)', 'rgb(255, 255, 255)']);
        assert.strictEqual(look.choose, 'none');
      }
    } finally {
      await view.close();
    }
  }
});

// Firefox forces colours only as a setting of the whole browser (its
// colours overridden "always"): a browser of its own for that, started when
// first needed.
let forcedFirefox = null;
async function forcedBrowser() {
  forcedFirefox ||= await puppeteer.launch({
    browser: 'firefox',
    executablePath: executable,
    headless: true,
    env: { ...process.env, LC_ALL: 'C.UTF-8' },
    extraPrefsFirefox: { 'browser.display.document_color_use': 2 },
  });
  return forcedFirefox;
}

// A page of its own in one of the looks a user may have: light, dark,
// colours set by the system (Windows' high contrast), or 400% zoom (a
// 1280-pixel screen 320 CSS pixels wide). Firefox's driver cannot play a
// dark scheme: there a copy of the page takes its dark rules as its only
// ones. The page is tall enough that nothing scrolls.
async function pageIn(look) {
  const view = await (look === 'forced' && which === 'firefox' ? await forcedBrowser() : browser).newPage();
  await view.setViewport({ width: look === 'zoomed' ? 320 : 1280, height: 6000 });
  if (look === 'dark' && which === 'firefox') {
    const copy = path.join(work, 'dark-look.html');
    fs.writeFileSync(copy, fs.readFileSync(pageFile, 'utf8').replaceAll('@media (prefers-color-scheme: dark)', '@media all'));
    await view.goto(`file://${copy}`);
  } else {
    if (look === 'dark') await view.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    if (look === 'forced' && which !== 'firefox')
      await (await view.createCDPSession()).send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
    await view.goto(pageUrl);
  }
  await waitFor(view, 'body[data-runs="0"][data-state="done"]');
  assert.strictEqual(await view.evaluate(() => matchMedia('(forced-colors: active)').matches), look === 'forced', look);
  return view;
}

// What the screen shows around an element: a picture of the box it and its
// focus ring take, 8 pixels wider on each side. Everything is in view (the
// page is taller than it), so Chromium is kept from laying the page out
// again for a picture beyond the view; in Firefox a picture of the view
// would cost a call more than one of the page.
async function around(view, box) {
  return view.screenshot({
    captureBeyondViewport: which === 'firefox',
    clip: { x: Math.max(0, box.x - 8), y: Math.max(0, box.y - 8), width: box.width + 16, height: box.height + 16 },
  });
}

// A PNG picture's pixels, decoded here: puppeteer's screenshots are 8 bits
// a channel, RGB or RGBA, not interlaced, and any other is refused. (Sent
// to a page of their own and decoded there, two pictures took some 30 ms
// a comparison, and a comparison is made at every stop of every Tab.)
function pixelsOf(png) {
  const zlib = require('node:zlib');
  assert.ok(png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), 'not a PNG picture');
  let header = null;
  const compressed = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') header = data;
    if (type === 'IDAT') compressed.push(data);
    at += 12 + length;
  }
  assert.ok(header, 'a PNG picture without its header');
  const [width, height] = [header.readUInt32BE(0), header.readUInt32BE(4)];
  const [depth, colour, interlace] = [header[8], header[9], header[12]];
  const channels = { 2: 3, 6: 4 }[colour];
  assert.ok(depth === 8 && channels && interlace === 0,
    `a PNG picture of ${depth} bits, colour type ${colour}, interlace ${interlace}: only 8-bit RGB or RGBA, not interlaced, is decoded here`);
  const raw = zlib.inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  assert.strictEqual(raw.length, height * (stride + 1), 'a PNG picture of another size than its header says');
  // Each row undone from its filter, against the row above (zeros above the first).
  const pixels = new Uint8Array(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const at = y * stride;
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? pixels[at + i - channels] : 0;
      const up = y > 0 ? pixels[at + i - stride] : 0;
      const corner = y > 0 && i >= channels ? pixels[at + i - stride - channels] : 0;
      let predicted;
      if (filter === 0) predicted = 0;
      else if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      } else assert.fail(`a PNG row of filter type ${filter}`);
      pixels[at + i] = (row[i] + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// How many pixels of two pictures of one size differ plainly, by a quarter
// of the scale in a colour at least (two pictures that look alike may still
// differ by a shade).
function plainlyDiffer(a, b) {
  const [p, q] = [pixelsOf(a), pixelsOf(b)];
  assert.deepStrictEqual([q.width, q.height], [p.width, p.height], 'two pictures of different sizes');
  let differ = 0;
  for (let i = 0; i < p.width * p.height; i++)
    if ([0, 1, 2].some((k) => Math.abs(p.pixels[i * p.channels + k] - q.pixels[i * q.channels + k]) >= 64)) differ += 1;
  return differ;
}

// Every control shows that it has the focus, in every state a user meets it
// in and in every look: each is reached with Tab, as from the keyboard, and
// its picture with the focus differs from its picture once the focus has
// moved on (by 10 pixels plainly at least). The caret is hidden and the
// selection a Tab makes in a field taken away, so that the focus ring alone
// tells.
test('focus shows on every control, in every state and look, a refused field too', async () => {
  for (const look of ['light', 'dark', 'forced', 'zoomed']) {
    const view = await pageIn(look);
    try {
      await view.addStyleTag({ content: '* { caret-color: transparent !important; }' });
      await (await query(view, '#file')).uploadFile(path.join(chosen, 'GOOD.EXE'));
      await waitFor(view, 'body[data-runs="1"][data-state="done"]');
      await click(view, 'details summary');
      await typeIn(view, '#start', '123');
      await typeIn(view, '#end', '125');
      await onElement(view, '#patch', (b) => b.click());
      await waitFor(view, 'body[data-runs="2"][data-state="done"] #download');
      for (const state of ['patched', 'refused']) {
        if (state === 'refused') await onElement(view, '#start', (e) => {
          e.value = '0';
          e.dispatchEvent(new Event('input', { bubbles: true }));
        });
        assert.strictEqual(await view.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight), true);
        await click(view, 'h1');
        const seen = [];
        let last = null;
        const movedOn = async () => {
          if (last) assert.ok(plainlyDiffer(last.picture, await around(view, last.box)) >= 10, `${look}, ${state}: no focus shown on ${last.name}`);
        };
        // The console is the last stop: a click beside it takes its focus,
        // which a Tab would take out of the page.
        for (let tab = 0; tab < 40 && !(last && last.name === 'console'); tab++) {
          await view.keyboard.press('Tab');
          const now = await view.evaluate(() => {
            const e = document.activeElement;
            if (!e || e === document.body) return null;
            if (e.type === 'text') e.setSelectionRange(0, 0);
            const r = e.getBoundingClientRect();
            return { name: e.id || e.tagName + (e.dataset.code || ''), box: { x: r.x, y: r.y, width: r.width, height: r.height } };
          });
          await movedOn();
          last = null;
          if (!now || seen.includes(now.name)) break;
          seen.push(now.name);
          last = { ...now, picture: await around(view, now.box) };
        }
        await click(view, 'h1');
        await movedOn();
        const expected = ['choose', 'start', 'end', 'SUMMARY', 'chart-end', 'BUTTON123', 'patch', 'download', 'console'];
        // (Firefox makes a box that scrolls a stop too: its focus is checked
        // as well.)
        const controls = seen.filter((n) => n !== 'chartbox' && n !== 'DIV');
        assert.deepStrictEqual(controls, state === 'patched' ? expected : expected.filter((n) => n !== 'download'), `${look}, ${state}`);
      }
    } finally {
      await view.close();
    }
  }
});

// Where the system sets every colour, a file dragged over the page still
// shows on the drop zone.
test('forced colours: a drag over the page shows', async () => {
  const view = await pageIn('forced');
  try {
    const box = await onElement(view, '#drop', (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    const before = await around(view, box);
    await view.evaluate(() => {
      document.body.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));
    });
    assert.strictEqual(await onElement(view, 'body', (b) => b.classList.contains('over')), true);
    assert.ok(plainlyDiffer(before, await around(view, box)) >= 10, 'the drop zone looks the same during a drag');
  } finally {
    await view.close();
  }
});

test('no name, however long, makes the page wider than the screen', async () => {
  const wide = await browser.newPage();
  try {
    for (const [width, length] of [[320, 39], [390, 39], [1280, 300]]) {
      await wide.setViewport({ width, height: 800 });
      await wide.goto(pageUrl);
      await waitFor(wide, 'body[data-runs="0"][data-state="done"]');
      const name = 'N'.repeat(length - 4) + '.EXE';
      await wide.evaluate((name, size) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(size)], name));
        document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
      }, name, GoodSize);
      await waitFor(wide, 'body[data-runs="1"][data-state="done"]');
      await typeIn(wide, '#start', '123');
      await typeIn(wide, '#end', '125');
      await onElement(wide, '#patch', (b) => b.click());
      await waitFor(wide, 'body[data-runs="2"][data-state="done"]');
      const widths = await wide.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: document.documentElement.clientWidth }));
      assert.ok(widths.page <= widths.screen, `a ${length}-character name makes a ${widths.screen} px page ${widths.page} px wide`);
    }
  } finally {
    await wide.close();
  }
});

test('each chart cell fills in the code of its own row and column; one Tab stop, arrows inside', async () => {
  const codes = await page.evaluate(() => {
    const found = [];
    const rows = document.querySelectorAll('#chart tr');
    for (let r = 1; r < rows.length; r++)
      rows[r].querySelectorAll('button').forEach((b, c) => {
        if (b.disabled) return;
        document.getElementById('chart-start').checked = true;
        b.click();
        found.push([(r - 1) * 16 + c, Number(document.getElementById('start').value)]);
      });
    return found;
  });
  assert.strictEqual(codes.length, 255);
  for (const [expected, got] of codes) assert.strictEqual(got, expected);
  // The cell last picked is the one stop.
  const stops = await onAll(page, '#chart button', (bs) => bs.filter((b) => b.tabIndex === 0).map((b) => b.dataset.code));
  assert.deepStrictEqual(stops, ['255']);
  await focus(page, '#chart button[tabindex="0"]');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowUp');
  assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.code), String(255 - 1 - 16));
  assert.strictEqual(
    await onElement(page, '#chart button[data-code="123"]', (b) => b.getAttribute('aria-label')),
    '{, code 123, $7B',
  );
  assert.strictEqual(
    await onElement(page, '#chart button[data-code="0"]', (b) => b.getAttribute('aria-label')),
    'the null character, code 0, $00, not allowed',
  );
});

test('on a 390 by 844 phone screen the console stays legible and says it scrolls', async () => {
  const phone = await browser.newPage();
  try {
    await phone.setViewport({ width: 390, height: 844 });
    await phone.goto(pageUrl);
    await waitFor(phone, 'body[data-runs="0"][data-state="done"]');
    await click(phone, 'details summary');
    const measured = await phone.evaluate(() => {
      const visible = (e) => e.offsetParent !== null;
      return {
        font: parseFloat(getComputedStyle(document.getElementById('console')).fontSize),
        notes: [...document.querySelectorAll('.scrolls')].every(visible),
        labels: [...document.querySelectorAll('fieldset.target label')].map((l) => l.getBoundingClientRect().height),
      };
    });
    assert.ok(measured.font >= 12, `the console's font is ${measured.font}px`);
    assert.ok(measured.notes, 'no word that the console and the chart scroll');
    // Where both fit, neither note shows.
    await phone.setViewport({ width: 800, height: 900 });
    await waitUntil(phone, () => [...document.querySelectorAll('.scrolls')].every((e) => e.hidden));
    await phone.setViewport({ width: 390, height: 844 });
    await waitUntil(phone, () => [...document.querySelectorAll('.scrolls')].every((e) => !e.hidden));
    for (const h of measured.labels) assert.ok(h < 40, `a radio label wraps (${h}px)`);
    // After choosing, and after Patch, the answer is in view.
    const inView = (id) =>
      onElement(phone, `#${id}`, (e) => {
        const r = e.getBoundingClientRect();
        return r.top >= 0 && r.top < window.innerHeight;
      });
    await (await query(phone, '#file')).uploadFile(path.join(chosen, 'GOOD.EXE'));
    await waitFor(phone, 'body[data-runs="1"][data-state="done"]');
    assert.ok(await inView('about'), 'the file\'s verdict is out of view');
    await typeIn(phone, '#start', '123');
    await typeIn(phone, '#end', '125');
    // Firefox scrolls the field typed in to its caret at its next frame: a
    // user's press of Patch comes after that, and so does this one.
    await phone.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
    await onElement(phone, '#patch', (b) => b.click());
    await waitFor(phone, 'body[data-runs="2"][data-state="done"]');
    assert.ok(await inView('result'), 'the result is out of view');
  } finally {
    await phone.close();
  }
});

// Chromium can play a touch screen, where nothing is dragged: no word of
// dropping there. (Firefox's driver cannot.)
test('on a touch screen there is no word of dropping', { skip: which === 'firefox' }, async () => {
  const touch = await browser.newPage();
  try {
    await touch.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await touch.goto(pageUrl);
    await waitFor(touch, 'body[data-runs="0"][data-state="done"]');
    assert.strictEqual(await onElement(touch, '.drop-hint', (e) => getComputedStyle(e).display), 'none');
  } finally {
    await touch.close();
  }
  assert.notStrictEqual(await onElement(page, '.drop-hint', (e) => getComputedStyle(e).display), 'none');
});

test('a page whose program cannot run says so', async () => {
  const broken = await browser.newPage();
  try {
    await broken.evaluateOnNewDocument(() => {
      delete window.WebAssembly;
    });
    await broken.goto(pageUrl);
    await waitFor(broken, 'body[data-state="failed"]');
    const said = await onElement(broken, '#cannot-run', (e) => (e.hidden ? '' : e.textContent));
    assert.match(said, /LOREFIX could not start in this browser \(this browser has no WebAssembly\)/);
  } finally {
    await broken.close();
  }
});

// axe-core in the page, in every state a user meets: no violation of any
// rule it checks. The tour goes through them all in `view`, a page of its
// own, light or dark, and checks each.
const axeSource = () => fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

async function axeTour(view) {
  const violations = async (state) => {
    if (!(await view.evaluate(() => typeof window.axe === 'object'))) await view.addScriptTag({ content: axeSource() });
    // A run that finds nothing names no element, so it need not work out
    // each element's selector; where it finds something, a second run
    // names where.
    const found = await view.evaluate(async () => {
      const quick = await window.axe.run(document, { resultTypes: ['violations'], selectors: false });
      if (quick.violations.length === 0) return [];
      const r = await window.axe.run(document, { resultTypes: ['violations'] });
      return r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepStrictEqual(found, [], `in the state "${state}"`);
  };
  let done = 0;
  const settle = async () => {
    done += 1;
    await waitFor(view, `body[data-runs="${done}"][data-state="done"]`);
  };
  const retype = async (id, value) => {
    await onElement(view, `#${id}`, (e) => {
      e.value = '';
    });
    if (value !== '') await typeIn(view, `#${id}`, value);
  };
  const drop = (files) =>
    view.evaluate((files) => {
      const data = new DataTransfer();
      for (const [name, size] of files) data.items.add(new File([new Uint8Array(size)], name));
      document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
    }, files);
  const upload = async (name) => {
    await (await query(view, '#file')).uploadFile(path.join(chosen, name));
    await settle();
  };
  await violations('empty');
  await upload('GOOD.EXE');
  await violations('file chosen');
  await click(view, 'details summary');
  await violations('chart open');
  await click(view, '#chart button[data-code="66"]');
  await violations('a pick announced');
  await retype('start', '123 ');
  await violations('invalid value');
  await focus(view, '#start');
  await violations('invalid value focused');
  await onElement(view, '#start', (e) => {
    e.value = '\u202E12';
    e.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await violations('a value with an unseen mark');
  await retype('start', '123');
  await retype('end', '125');
  await click(view, '#patch');
  await settle();
  await violations('patched');
  await retype('end', '126');
  await violations('values changed since the patch');
  await retype('end', '123');
  await violations('the same values');
  await click(view, '#patch');
  await settle();
  await violations('refused');
  await retype('end', '');
  await click(view, '#patch');
  await settle();
  await violations('value missing');
  await upload('DONE.EXE');
  await retype('end', '125');
  await click(view, '#patch');
  await settle();
  await violations('nothing to replace');
  await upload('SHORT.EXE');
  await violations('wrong file');
  await upload('<img src=x>.EXE');
  await click(view, '#patch');
  await settle();
  await violations('saved under another name');
  await upload(hidden);
  await violations('a name with unseen marks');
  const changing = path.join(work, 'tour', 'CHANGED.EXE');
  fs.mkdirSync(path.dirname(changing), { recursive: true });
  fs.writeFileSync(changing, marked);
  await (await query(view, '#file')).uploadFile(changing);
  await settle();
  fs.rmSync(changing);
  await click(view, '#patch');
  await settle();
  await waitUntil(view, () => /changed since it was chosen/.test(document.getElementById('dropped').textContent));
  await violations('the file changed since it was chosen');
  await drop([['DROPPED.EXE', GoodSize]]);
  await settle();
  await violations('a dropped file held');
  await drop([['A.EXE', GoodSize], ['B.EXE', GoodSize]]);
  await waitUntil(view, () => document.getElementById('held').textContent === 'No file held.');
  await violations('several dropped, none taken');
}

test('accessibility: axe-core finds no violation in any state', async () => {
  const checked = await browser.newPage();
  try {
    await checked.goto(pageUrl);
    await waitFor(checked, 'body[data-runs="0"][data-state="done"]');
    await axeTour(checked);
  } finally {
    await checked.close();
  }
});

test('the plain words are announced, the frame is not', async () => {
  const roles = await page.evaluate(() => {
    const of = (id) => [document.getElementById(id).getAttribute('role'), document.getElementById(id).getAttribute('aria-live')];
    return { console: of('console'), result: of('result'), about: of('about'), announce: of('announce') };
  });
  assert.deepStrictEqual(roles, {
    console: ['region', null],
    result: ['status', 'polite'],
    about: [null, null],
    announce: ['status', 'polite'],
  });
  // A choice is announced once, its verdict and places, and no hash is in
  // any live region.
  await page.evaluate(() => {
    window.heard = [];
    const live = [...document.querySelectorAll('[aria-live]')];
    new MutationObserver(() => window.heard.push(live.map((e) => e.textContent).join(' | '))).observe(document.body, {
      subtree: true, childList: true, characterData: true,
    });
  });
  await choose('GOOD.EXE');
  const heard = await page.evaluate(() => window.heard);
  assert.ok(heard.every((h) => !/[0-9a-f]{64}/.test(h)), 'a hash in a live region');
  assert.match(await text('announce'), /^GOOD\.EXE: It has 17,903 bytes: the size of the build .* The delimiters now set: « \(code 174\)/);
});

test('before any run there is no exit code; the chart tells hover from focus', async () => {
  const fresh = await browser.newPage();
  try {
    await fresh.goto(pageUrl);
    await waitFor(fresh, 'body[data-runs="0"][data-state="done"]');
    assert.strictEqual(await onElement(fresh, '#status', (e) => e.hidden), true);
    await click(fresh, 'details summary');
    await focus(fresh, '#chart button[data-code="65"]');
    await fresh.keyboard.press('ArrowRight');  // focus shown as the keyboard's
    await hover(fresh, '#chart button[data-code="70"]');
    const look = (code) =>
      onElement(fresh, `#chart button[data-code="${code}"]`, (b) => {
        const s = getComputedStyle(b);
        return `${s.outlineStyle} ${s.outlineWidth} ${s.backgroundColor}`;
      });
    assert.notStrictEqual(await look(66), await look(70));
  } finally {
    await fresh.close();
  }
});

test('in dark mode the page sets its own colours, and they pass', async () => {
  const dark = await browser.newPage();
  try {
    // Firefox's driver cannot play a dark scheme: there a copy of the page
    // takes its dark rules as its only ones.
    if (which === 'firefox') {
      const copy = path.join(work, 'dark.html');
      fs.writeFileSync(copy, fs.readFileSync(pageFile, 'utf8').replaceAll('(prefers-color-scheme: dark)', 'all'));
      await dark.goto(`file://${copy}`);
    } else {
      await dark.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
      await dark.goto(pageUrl);
    }
    await waitFor(dark, 'body[data-runs="0"][data-state="done"]');
    const colours = await dark.evaluate(() => {
      const s = getComputedStyle(document.documentElement);
      return [s.color, s.backgroundColor];
    });
    assert.deepStrictEqual(colours, ['rgb(238, 238, 238)', 'rgb(18, 18, 18)']);
    await axeTour(dark);
  } finally {
    await dark.close();
  }
});

// Firefox's driver cannot turn scripts off: there the page's scripts are
// kept from running by a copy of the page whose policy allows none, which
// leaves what a browser without JavaScript shows but for <noscript>.
test('with JavaScript off the page says it cannot work', async () => {
  const off = await browser.newPage();
  try {
    let scriptsOff = true;
    try {
      await off.setJavaScriptEnabled(false);
      await off.goto(pageUrl);
    } catch {
      scriptsOff = false;
      const copy = path.join(work, 'no-scripts.html');
      fs.writeFileSync(copy, fs.readFileSync(pageFile, 'utf8').replace("script-src 'unsafe-inline' 'wasm-unsafe-eval'", "script-src 'none'"));
      await off.goto(`file://${copy}`);
    }
    const said = await onElement(off, 'body', (b) => b.innerText);
    assert.match(said, /this browser has one of them turned off or lacks it, and the page cannot work here/);
    if (scriptsOff) assert.match(said, /JavaScript is turned off, so LOREFIX cannot run in this page/);
    // Nothing looks usable that cannot work.
    for (const id of ['file', 'choose', 'start', 'end', 'patch', 'chart-start'])
      assert.strictEqual(await onElement(off, `#${id}`, (e) => e.disabled), true, `#${id} is not disabled`);
  } finally {
    await off.close();
  }
});

test('no request leaves the page but for the page itself', () => {
  // data: and blob: URLs are made in the browser and go nowhere.
  const itself = (u) => u === pageUrl || filePath(u) === pageFile;
  const others = requests.filter((u) => !itself(u) && !/^(blob|data):/.test(u));
  assert.deepStrictEqual(others, []);
});

// Last, since its own attempts count as requests in the browser.
test('the page itself forbids every connection', async () => {
  // A server on the loopback address, to see whether anything reaches it.
  const http = require('node:http');
  const reached = [];
  const server = http.createServer((request, response) => {
    reached.push(request.url);
    response.end('');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const at = `http://127.0.0.1:${server.address().port}`;
  let blocked;
  try {
    blocked = await page.evaluate(async (at) => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const fetched = await fetch(`${at}/fetch`).then(
        () => 'sent',
        () => 'refused',
      );
      const image = new Image();
      await new Promise((resolve) => {
        image.onerror = resolve;
        image.onload = resolve;
        image.src = `${at}/image.png`;
      });
      // A frame, a font and a worker from elsewhere.
      const frame = document.createElement('iframe');
      frame.src = `${at}/frame.html`;
      document.body.append(frame);
      const font = await new FontFace('elsewhere', `url(${at}/font.woff2)`).load().then(
        () => 'loaded',
        () => 'refused',
      );
      try {
        new Worker(`${at}/worker.js`);
      } catch {}
      await new Promise((resolve) => setTimeout(resolve, 500));
      frame.remove();
      return { fetched, font, violations };
    }, at);
  } finally {
    server.close();
  }
  assert.deepStrictEqual(reached, [], 'a request reached the server');
  assert.strictEqual(blocked.fetched, 'refused');
  assert.strictEqual(blocked.font, 'refused');
  for (const directive of ['connect-src', 'img-src', 'font-src'])
    assert.ok(blocked.violations.some((d) => d.startsWith(directive)), `${directive}: ${blocked.violations.join()}`);
});

test('served by a web server, the page works the same', async () => {
  const http = require('node:http');
  const html = fs.readFileSync(pageFile);
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const served = await browser.newPage();
  try {
    await served.goto(`http://127.0.0.1:${server.address().port}/lorefix.html`);
    await waitFor(served, 'body[data-runs="0"][data-state="done"]');
    await (await query(served, '#file')).uploadFile(path.join(chosen, 'PROG.EXE'));
    await waitFor(served, 'body[data-runs="1"][data-state="done"]');
    const text = await onElement(served, '#console', (e) => e.textContent);
    assert.strictEqual(text, onHost(['PROG.EXE']).console);
  } finally {
    await served.close();
    server.close();
  }
});
