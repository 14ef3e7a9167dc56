// lorefix.html in a real headless browser, opened from file://, compared at
// every step with the host program run on a UTF-8 terminal on the same file.
//
//   node page.test.js chromium|firefox
//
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
  skip('puppeteer-core is not installed: the build installs it with npm (apt-get install npm)');
}

const { test, before, after } = require('node:test');

const GoodSize = 17903;
const fixture = (size) => Uint8Array.from({ length: size }, (_, i) => (i * 7 + 3) & 0xff);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lorefix-page-'));
const chosen = path.join(work, 'chosen');
const downloads = path.join(work, 'downloads');
fs.mkdirSync(chosen);
fs.mkdirSync(downloads);
fs.writeFileSync(path.join(chosen, 'PROG.EXE'), fixture(GoodSize));
fs.writeFileSync(path.join(chosen, 'SHORT.EXE'), fixture(GoodSize - 1));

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
  await page.waitForSelector('body[data-runs="0"][data-state="done"]');
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

let runs = 0;
// The page's own signal: each run counts itself when it is done.
async function ran() {
  runs += 1;
  await page.waitForSelector(`body[data-runs="${runs}"][data-state="done"]`);
  return {
    console: await page.$eval('#console', (e) => e.textContent),
    exitCode: Number(await page.$eval('#exit', (e) => e.textContent)),
    download: await page.$('#download'),
  };
}

async function choose(name) {
  const input = await page.$('#file');
  await input.uploadFile(path.join(chosen, name));
  return ran();
}

async function typeInto(id, text) {
  await page.$eval(`#${id}`, (e) => {
    e.value = '';
  });
  await page.type(`#${id}`, text);
}

async function patch() {
  await page.click('#patch');
  return ran();
}

// The downloaded file, once it is whole.
async function downloaded(name, size) {
  const file = path.join(downloads, name);
  for (;;) {
    const names = fs.readdirSync(downloads);
    const partial = names.some((n) => n.endsWith('.crdownload') || n.endsWith('.part'));
    if (!partial && names.includes(name) && fs.statSync(file).size === size) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return bytes;
}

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
  await page.$eval('#end', (e) => {
    e.value = '';
  });
  await page.focus('#start');
  await page.$eval('#start', (e) => {
    e.value = '';
  });
  await page.keyboard.type('$7B');
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'end');
  await page.focus('details summary');
  await page.keyboard.press('Enter');
  await page.focus('#chart button[data-code="125"]');
  await page.keyboard.press('Enter');
  assert.strictEqual(await page.$eval('#end', (e) => e.value), '125');
  await page.focus('#patch');
  await page.keyboard.press('Enter');
  const shown = await ran();
  sameRun(shown, onHost(['PROG.EXE', '$7B', '125']));
  assert.ok(shown.download);
});

test('patch: the console and the downloaded file are the host program\'s', async () => {
  await typeInto('start', '123');
  await typeInto('end', '$7D');
  assert.strictEqual(await page.$eval('#start-shown', (e) => e.textContent), '{');
  assert.strictEqual(await page.$eval('#end-shown', (e) => e.textContent), '}');
  assert.match(await page.$eval('#sample', (e) => e.textContent), /\{Index\}/);
  const shown = await patch();
  const expected = onHost(['PROG.EXE', '123', '$7D']);
  sameRun(shown, expected);
  assert.ok(shown.download, 'no download offered');
  assert.strictEqual(await shown.download.evaluate((a) => a.getAttribute('download')), 'PROG.EXE');
  await shown.download.click();
  assert.deepStrictEqual(await downloaded('PROG.EXE', GoodSize), expected.bytes);
  // The chosen file stays as it was: it is the backup.
  assert.deepStrictEqual(new Uint8Array(fs.readFileSync(path.join(chosen, 'PROG.EXE'))), fixture(GoodSize));
});

test('the chart fills in the code of the character clicked', async () => {
  await page.click('#chart-start');
  await page.click('#chart button[data-code="174"]');
  // and then goes on to END by itself
  await page.click('#chart button[data-code="175"]');
  assert.strictEqual(await page.$eval('#start', (e) => e.value), '174');
  assert.strictEqual(await page.$eval('#end', (e) => e.value), '175');
  assert.strictEqual(await page.$eval('#start-shown', (e) => e.textContent), '«');
  assert.strictEqual(await page.$eval('#end-shown', (e) => e.textContent), '»');
  const shown = await patch();
  const expected = onHost(['PROG.EXE', '174', '175']);
  sameRun(shown, expected);
  await shown.download.click();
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
  assert.strictEqual(await page.$eval('#start', (e) => e.getAttribute('aria-invalid')), 'true');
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

test('no request leaves the page but for the page itself', () => {
  // data: and blob: URLs are made in the browser and go nowhere.
  const itself = (u) => u === pageUrl || filePath(u) === pageFile;
  const others = requests.filter((u) => !itself(u) && !/^(blob|data):/.test(u));
  assert.deepStrictEqual(others, []);
});

// Last, since its own attempts count as requests in the browser.
test('the page itself forbids every connection', async () => {
  const blocked = await page.evaluate(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const fetched = await fetch('http://127.0.0.1:9/').then(
      () => 'sent',
      () => 'refused',
    );
    const image = new Image();
    await new Promise((resolve) => {
      image.onerror = resolve;
      image.onload = resolve;
      image.src = 'http://127.0.0.1:9/x.png';
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    return { fetched, violations };
  });
  assert.strictEqual(blocked.fetched, 'refused');
  assert.ok(blocked.violations.some((d) => d.startsWith('connect-src')), blocked.violations.join());
  assert.ok(blocked.violations.some((d) => d.startsWith('img-src')), blocked.violations.join());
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
    await served.waitForSelector('body[data-runs="0"][data-state="done"]');
    await (await served.$('#file')).uploadFile(path.join(chosen, 'PROG.EXE'));
    await served.waitForSelector('body[data-runs="1"][data-state="done"]');
    const text = await served.$eval('#console', (e) => e.textContent);
    assert.strictEqual(text, onHost(['PROG.EXE']).console);
  } finally {
    await served.close();
    server.close();
  }
});
