// Runs lorefix.wasm from a command line, through the same lorefix.js as
// the page:
//
//   node run_node.js lorefix.wasm WORDS...
//
// It is the program as the host builds it, on Node's system: each service
// is made on the real files when the program calls it, in its order. The
// target is opened, sought, read and written in place; the console goes to
// standard output as it is written, code page 437's pictures on a UTF-8
// terminal and the program's own bytes anywhere else; each failure is the
// error number the host program gives; a Ctrl-C reaches the program as the
// call under way returns or at its next, or ends the console write that
// waits, and ends the run with 255. The program runs in a worker thread, so
// that the main thread can take the Ctrl-C while it runs.
//
// The runner's own failures (Node cannot start the worker or make the
// program's memory, a file of its own will not open) end with 254, a code
// the program never gives, and one line on standard error, said only where
// the program would say its refusal: where standard error is known not to
// be the file to be patched.
'use strict';

// Node answers some signals with tools of its own that the caller may not
// know it turned on (NODE_OPTIONS, say): a diagnostic report on SIGUSR2,
// written to standard error if so asked, or a heap snapshot. They are
// listeners of its own, here before this line: each goes, and the signal
// ends the run as it ends the host program.
for (const signal of Object.keys(require('os').constants.signals)) process.removeAllListeners(signal);

// The run ended by a signal, as the host program is: killed by it, with no
// listener left to take it. Should the process live on, the end a shell
// sees for the signal.
function killedBy(signal) {
  process.removeAllListeners(signal);
  process.kill(process.pid, signal);
  setTimeout(() => process.exit(128 + require('os').constants.signals[signal]), 1000);
}

// Set once the signals are passed on to the runner run again (see rerun).
let signalsPassedOn = false;

// SIGUSR1 would start Node's inspector: a line of Node's on standard error,
// which may be the target, and a port through which anyone on this machine
// could run code in a process that holds the target open. A listener of
// the script's own takes the place of Node's handler, and with it gone
// (in killedBy) the signal does what it does to the host program: it kills
// the process. From this line on, then, SIGUSR1 never starts the inspector.
process.on('SIGUSR1', () => {
  if (!signalsPassedOn) killedBy('SIGUSR1');
});

// From this line on the run has begun: a Ctrl-C ends it as the program ends
// on one, with 255, and the handler stays until the process ends, so that no
// Ctrl-C kills it. (What comes before Node runs this line, Node's own start,
// cannot be caught.) In the worker the handler is never called. Until the
// program makes its first call, only the runner waits (for its wasm, say),
// and the run ends at once; after that the program learns of it at its next
// call.
const Interrupt = new Int32Array(new SharedArrayBuffer(4));
// 0 before the program's first call, 1 once it has made it, 2 once a
// Ctrl-C has ended the run before it.
const Begun = new Int32Array(new SharedArrayBuffer(4));
process.on('SIGINT', () => {
  Atomics.store(Interrupt, 0, 1);
  Atomics.notify(Interrupt, 0);
  if (Atomics.compareExchange(Begun, 0, 0, 2) !== 1) process.exit(255);
});

const fs = require('fs');
const path = require('path');
const { Worker, isMainThread, workerData, parentPort } = require('worker_threads');

// The code of a failure of the runner's own, which the program never gives.
const RunnerFailed = 254;

// Error numbers in DOS's numbering, as the host program maps them.
const ErrorNumbers = {
  ENOENT: 2,
  ENOTDIR: 3,
  ELOOP: 3,
  ENAMETOOLONG: 3,
  EMFILE: 4,
  ENFILE: 4,
  EACCES: 5,
  EPERM: 5,
  EISDIR: 5,
  ETXTBSY: 5,
  EBADF: 6,
  ENOSPC: 101,
  EDQUOT: 101,
  EFBIG: 101,
  EPIPE: 101,
  EROFS: 150, // device-level failures: 150 plus DOS's device code
  ENXIO: 152,
  ENODEV: 152,
  ENOMEDIUM: 152,
};
const GeneralFailure = 162;
const InvalidHandle = 6;
const errorNumber = (e) => ErrorNumbers[e.code] || GeneralFailure;

// Whether a line of the runner's own may go to standard error: where the
// program would say its refusal there, that is where it is known not to be
// the file to be patched. Until the name is known, only where it is no
// regular file.
let errorsMayBeTold = () => {
  try {
    return !fs.fstatSync(2).isFile();
  } catch {
    return false;
  }
};

// One line on standard error, written straight to the handle: Node's own
// stream would make a pipe there non-blocking, for everyone who shares it.
// A name in it is shown as the program shows names on a UTF-8 terminal,
// where standard error is one: its controls as pictures.
function say(line) {
  try {
    if (!errorsMayBeTold()) return;
    let bytes = Buffer.concat([Buffer.from('run_node.js: '), Buffer.from(line)]);
    if (require('tty').isatty(2) && localeIsUtf8()) bytes = asNameOnScreen(bytes);
    fs.writeSync(2, Buffer.concat([bytes, Buffer.from('\n')]));
  } catch {}
}

// A failure of the runner's own: its one line, and 254.
function fail(e) {
  const what = e instanceof Error ? e.message.split('\n')[0] : e;
  say(what);
  end(RunnerFailed);
}

// Nothing the runner did not foresee shows Node's report: it fails as its
// own failures do.
process.on('uncaughtException', fail);

// The process ends at once with the code: while Node would end it on its
// own, taking its threads and handles down, a Ctrl-C would find its
// handler gone and kill it.
function end(code) {
  process.exit(code);
}

// Code page 437's pictures of the bytes a UTF-8 terminal would obey: the
// C0 controls, DEL, the C1 range and C2, which begins a C1 control.
const Pictures = [
  ...' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼',
  ...'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ',
];
const picture = (byte) =>
  Buffer.from(byte < 32 ? Pictures[byte] : byte === 127 ? '⌂' : byte === 0xc2 ? '┬' : Pictures[byte - 0x80 + 32]);

// Bytes as the program shows a name on a UTF-8 terminal: a control, DEL, a
// C1 control (C2 and 80 to 9F) or a lone 80 to 9F as pictures, a character
// from U+00A0 on as it is.
function asNameOnScreen(bytes) {
  const out = [];
  for (let i = 0; i < bytes.length; i++) {
    const byte = bytes[i];
    const previous = i > 0 ? bytes[i - 1] : 0;
    if (byte === 0xc2) {
      const next = bytes[i + 1];
      if (next >= 0xa0 && next <= 0xbf) {
        out.push(bytes.subarray(i, i + 2));
        i++;
      } else out.push(picture(byte));
      continue;
    }
    const c1 = byte >= 0x80 && byte <= 0x9f && (previous === 0xc2 || previous < 0x80);
    out.push(byte < 32 || byte === 127 || c1 ? picture(byte) : bytes.subarray(i, i + 1));
  }
  return Buffer.concat(out);
}

// ---- the main thread: the words, and what the program asks of the standard handles ----

const splitAtZeros = (bytes) => {
  const words = [];
  for (let at = 0; at < bytes.length; ) {
    let end = bytes.indexOf(0, at);
    if (end < 0) end = bytes.length;
    words.push(bytes.subarray(at, end));
    at = end + 1;
  }
  return words;
};

// Set in the environment of the runner run again (see rerun) to the pid of
// the runner that ran it, and taken out of it at once. It says only where
// the words as typed are to be found, in that runner's command line: they
// are taken from there only while that runner is this runner's parent and
// runs this Node, so no caller can hand other words through it.
const RerunVariable = 'LOREFIX_RUN_NODE_RERUN';
const rerunBy = process.env[RerunVariable];
delete process.env[RerunVariable];
// The flag that the runner run again is given (see rerun).
const NoTrapHandler = '--disable-wasm-trap-handler';
// True in the runner run again, while the runner that ran it is its parent.
const isRunAgain = () => rerunBy === String(process.ppid) && process.execArgv.includes(NoTrapHandler);

// The same file, by device and inode.
const sameFile = (a, b) => {
  try {
    const x = fs.statSync(a, { bigint: true });
    const y = fs.statSync(b, { bigint: true });
    return x.dev === y.dev && x.ino === y.ino;
  } catch {
    return false;
  }
};

// The words as the caller typed them. Node hands a script its words decoded
// as UTF-8, every byte it cannot decode made U+FFFD, so a name that is not
// UTF-8 would name another file, or none. On Linux the bytes stand in
// /proc/self/cmdline (the runner's parent's, for the runner run again), the
// script's own words last; they are taken where they decode to the words
// Node gave. Elsewhere a word with U+FFFD in it may not be what was typed,
// and gives null.
function typedWords() {
  const given = process.argv.slice(2);
  const theirs = (typed) =>
    typed.length === given.length && typed.every((bytes, i) => bytes.toString() === given[i]);
  const rerun = isRunAgain();
  const whose = rerun ? `/proc/${process.ppid}` : '/proc/self';
  try {
    if (rerun && !sameFile(`${whose}/exe`, process.execPath)) throw new Error('another program');
    const all = splitAtZeros(fs.readFileSync(`${whose}/cmdline`));
    const typed = all.slice(all.length - given.length);
    if (theirs(typed)) return typed;
  } catch {}
  if (given.some((word) => word.includes('\uFFFD'))) return null;
  return given.map((word) => Buffer.from(word));
}

// Whether a failed look-up shows that the name names no file at all.
const namesNothing = (e) => ['ENOENT', 'ENOTDIR', 'ELOOP', 'ENAMETOOLONG'].includes(e.code);

// A folder held open to look names up in, as the host program holds one
// with O_PATH: it needs the right to search the folder, not to read it.
const FolderFlags =
  fs.constants.O_RDONLY | fs.constants.O_DIRECTORY | (process.platform === 'linux' ? 0o10000000 : 0);
// A name in a folder held open, through the folder's entry in /proc/self/fd.
// Where that entry is not the folder (no /proc, as in many containers), the
// name cannot be looked up: that cannot tell, it never says "no such file".
function inFolder(folder, part) {
  const entry = `/proc/self/fd/${folder}`;
  const held = fs.fstatSync(folder, { bigint: true });
  let seen = null;
  try {
    seen = fs.statSync(entry, { bigint: true });
  } catch {}
  if (seen === null || seen.dev !== held.dev || seen.ino !== held.ino)
    throw Object.assign(new Error('no /proc/self/fd'), { code: 'ENOPROC' });
  return Buffer.concat([Buffer.from(`${entry}/`), part]);
}

// What `name` names, looked up a folder at a time, from the root folder or
// the current one, each folder held open while the next part is looked up
// in it (through its entry in /proc/self/fd, a name that is always short),
// so that links and ".." resolve as the system would resolve the whole name.
// The process never leaves the folder it stands in.
function statByParts(name) {
  const parts = [];
  for (let at = 0; at <= name.length; ) {
    let end = name.indexOf(0x2f, at);
    if (end < 0) end = name.length;
    if (end > at) parts.push({ part: name.subarray(at, end), slash: end < name.length });
    at = end + 1;
  }
  let folder = fs.openSync(name[0] === 0x2f ? '/' : '.', FolderFlags);
  try {
    const last = parts.pop();
    for (const { part } of parts) {
      const next = fs.openSync(inFolder(folder, part), FolderFlags);
      fs.closeSync(folder);
      folder = next;
    }
    // The last part keeps a slash after it: it must then be a folder.
    const tail = last === undefined ? Buffer.from('.') : Buffer.concat([last.part, Buffer.from(last.slash ? '/' : '')]);
    return fs.statSync(inFolder(folder, tail), { bigint: true });
  } finally {
    fs.closeSync(folder);
  }
}

// What `name` names, as the program's open would find it.
function statOf(name) {
  try {
    return fs.statSync(name, { bigint: true });
  } catch (e) {
    if (e.code !== 'ENAMETOOLONG') throw e;
  }
  return statByParts(name);
}

// 1 when standard handle `fd` is a file that `name` names, 0 when it is not,
// 2 when that cannot be told: the name cannot be looked up.
function handleIs(fd, name) {
  let handle;
  try {
    handle = fs.fstatSync(fd, { bigint: true });
  } catch {
    return 2;
  }
  if (!handle.isFile()) return 0;
  try {
    const named = statOf(name);
    return handle.dev === named.dev && handle.ino === named.ino ? 1 : 0;
  } catch (e) {
    return namesNothing(e) ? 0 : 2;
  }
}

// True when the name of a locale says UTF-8 after its dot, as the host
// program decides where the locale is not installed.
function namesUtf8(locale) {
  const dot = locale.indexOf('.');
  if (dot < 0) return false;
  const codeset = locale.slice(dot + 1).split('@')[0].replace(/-/g, '').toLowerCase();
  return codeset === 'utf8';
}

function localeIsUtf8() {
  for (const variable of ['LC_ALL', 'LC_CTYPE', 'LANG']) {
    const locale = process.env[variable];
    if (locale) return namesUtf8(locale);
  }
  return false;
}

// What standard output is, as the host program asks it: a device, and a
// terminal that speaks UTF-8. (A handle that Node found closed at its start
// is /dev/null here, opened by Node itself, and taken for /dev/null.)
function consoleMode(Lorefix) {
  let device = false;
  try {
    device = fs.fstatSync(1).isCharacterDevice();
  } catch {}
  const utf8 = device && require('tty').isatty(1) && localeIsUtf8();
  return (device ? Lorefix.ConsoleIsDevice : 0) | (utf8 ? Lorefix.ConsoleIsUtf8 : 0);
}

function main() {
  const words = typedWords();
  if (words === null) {
    say('a word is not valid UTF-8, and its bytes as typed cannot be had here: LOREFIX did not run');
    end(1);
  }
  const [wasm, ...programWords] = words;
  const name = programWords[0] || Buffer.alloc(0);
  const handles = { 1: handleIs(1, name), 2: handleIs(2, name) };
  // From here on, the program's own rule for its refusal line.
  errorsMayBeTold = () => handles[2] === 0;
  if (wasm === undefined) {
    fail('usage: node run_node.js lorefix.wasm WORDS...');
    return;
  }
  readOwnFile(Buffer.from(path.join(__dirname, 'lorefix.js')), (bytes) => {
    const source = bytes.toString();
    const mode = consoleMode(lorefixFrom(source));
    readOwnFile(wasm, (bytes) => {
      const words = programWords.slice(0, 3);
      start({ wasm: bytes, lorefix: source, words, interrupt: Interrupt, begun: Begun, mode, handles });
    });
  });
}

// lorefix.js as a module, from its text, read as the runner's own files are
// (see readOwnFile): Node's require would read it in a way no Ctrl-C ends.
function lorefixFrom(source) {
  const module = { exports: {} };
  const wrapped = `(function (module) {${source}\n})`;
  require('vm').runInThisContext(wrapped, { filename: path.join(__dirname, 'lorefix.js') })(module);
  return module.exports;
}

// A file of the runner's own, read whole, then `then(bytes)`. A pipe, a
// FIFO or a socket is read as the main thread waits for events, so that a
// Ctrl-C ends the run while it waits, even for a writer that never comes;
// anything else is read at once. A failure is the runner's own.
function readOwnFile(name, then) {
  const failed = (e) => fail(Buffer.concat([Buffer.from('cannot read '), name, Buffer.from(`: ${e.code || e.message}`)]));
  let fd;
  try {
    fd = fs.openSync(name, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | (fs.constants.O_NOCTTY || 0));
    const status = fs.fstatSync(fd);
    if (!status.isFIFO() && !status.isSocket()) {
      const bytes = fs.readFileSync(fd);
      fs.closeSync(fd);
      then(bytes);
      return;
    }
  } catch (e) {
    failed(e);
    return;
  }
  const chunks = [];
  const stream = new (require('net').Socket)({ fd, readable: true, writable: false });
  stream.on('data', (chunk) => chunks.push(chunk));
  stream.on('error', failed);
  stream.on('end', () => {
    stream.destroy();
    then(Buffer.concat(chunks));
  });
}

function start(workerData) {
  // 0 while the worker may not yet run the program, 1 once it may.
  workerData.gate = new Int32Array(new SharedArrayBuffer(4));
  // Node's worker asks for the path of the current folder as it starts,
  // and fails where that is longer than the system's longest: the worker
  // then starts in the root folder, and the process goes back to its own
  // through a handle held on it, before the program runs.
  let home = null;
  try {
    process.cwd();
  } catch {
    home = fs.openSync('.', FolderFlags);
    process.chdir('/');
  }
  const open = () => {
    if (home !== null) {
      process.chdir(`/proc/self/fd/${home}`);
      fs.closeSync(home);
    }
    Atomics.store(workerData.gate, 0, 1);
    Atomics.notify(workerData.gate, 0);
  };
  const worker = new Worker(__filename, {
    workerData,
    // Its standard handles are streams of its own, never the process's:
    // the program writes to the process's handles itself.
    stdout: true,
    stderr: true,
  });
  let handedOver = false;  // to the runner run again
  worker.on('message', (message) => {
    if (message === 'started') {
      open();
    } else if (message === 'no memory') {
      handedOver = true;
    } else {
      end(message);
    }
  });
  worker.on('error', fail);
  // Once the worker has gone, and with it the handles of its own.
  worker.on('exit', () => {
    if (handedOver) rerun();
    else fail('the worker ended without an exit code');
  });
}

// The handles this process holds, each of which the runner run again is
// given under its own number: Node marks even the caller's as closed on
// exec as it starts, so no handle tells whose it is, and a handle of
// Node's own that comes along is one the program never uses.
function heldHandles() {
  try {
    return fs.readdirSync('/proc/self/fd').map(Number).filter((fd) => {
      try {
        fs.fstatSync(fd);
        return true;
      } catch {
        return false;  // the listing's own
      }
    });
  } catch {
    const held = [];
    for (let fd = 0; fd < 1024; fd++) {
      try {
        fs.fstatSync(fd);
        held.push(fd);
      } catch {}
    }
    return held;
  }
}

// The signals that would end the runner: each is passed on to the runner
// run again, which ends on it as it would, and the runner ends as it has.
const PassedOn = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGALRM', 'SIGUSR1', 'SIGUSR2'];

// The program's memory could not be made: Node reserves several GiB of
// address space for each WebAssembly memory, to catch a stray access with
// the processor's help, and a limit on the process's memory (ulimit -v)
// refuses that. Without that help it needs little, but Node takes the word
// for it only as it starts, and cannot replace itself with a new start: the
// runner runs itself again so, and is that run's stand-in until it ends.
// It gets every handle this process holds, under the same numbers; the
// words as given, and as typed from this process's own command line (see
// typedWords); and every signal that would end this one. The runner then
// ends as it did: with its exit code, or on its signal (255 on SIGINT, as
// the program's own handler ends the run). Should the runner be killed
// (SIGKILL), the run again ends within 20 ms (see watchRunner). The program
// has made no call yet.
function rerun() {
  const flag = NoTrapHandler;
  if (process.execArgv.includes(flag)) {
    fail('Node cannot make the memory the program needs (is there a limit on its memory, ulimit -v?)');
    return;
  }
  if (Atomics.load(Interrupt, 0) !== 0) end(255);
  // From here a Ctrl-C is passed on, as every other signal, and the runner
  // waits for its run again to end on it.
  Atomics.store(Begun, 0, 1);
  const held = heldHandles();
  const stdio = [];
  for (let fd = 0; fd <= Math.max(2, ...held); fd++) stdio.push(held.includes(fd) ? fd : 'ignore');
  let child;
  try {
    child = require('child_process').spawn(
      process.execPath,
      [flag, ...process.execArgv, __filename, ...process.argv.slice(2)],
      { stdio, env: { ...process.env, [RerunVariable]: String(process.pid) } },
    );
  } catch (e) {
    fail(e);
    return;
  }
  child.on('error', fail);
  signalsPassedOn = true;
  for (const signal of PassedOn) process.on(signal, () => child.kill(signal));
  child.on('exit', (code, signal) => {
    if (code !== null) end(code);
    if (signal === 'SIGINT') end(255);
    for (const s of PassedOn) process.removeAllListeners(s);
    try {
      process.kill(process.pid, signal);
    } catch {}
    setTimeout(() => fail(`the run again ended on ${signal}`), 1000);
  });
}

// In the runner run again: should its runner end first (killed, as no
// other end of it comes before this one's), this run ends with it at once.
// It is seen as this process gets another parent, looked at every 20 ms.
function watchRunner() {
  if (!isRunAgain()) return;
  setInterval(() => {
    if (String(process.ppid) !== rerunBy) process.kill(process.pid, 'SIGKILL');
  }, 20).unref();
}

// ---- the worker: the program and its services ----

// The real target: one file, opened for reading and writing, never created.
// Node has no lseek, so the position is kept here and each transfer is made
// at it; a pipe, a terminal or a device has no length, and its position is
// 0, as the host program finds it.
function realFile() {
  let fd = null;
  let position = 0;
  let seekable = false;
  const flags = fs.constants.O_RDWR | (fs.constants.O_NOCTTY || 0);
  const attempt = (make) => {
    if (fd === null) return { error: InvalidHandle };
    try {
      return make();
    } catch (e) {
      return { error: errorNumber(e) };
    }
  };
  // A file that says it is empty and still reads (as those of /proc do)
  // has no length that can be learnt: the host's move to its end fails.
  const lengthUnknown = () => fs.readSync(fd, Buffer.alloc(1), 0, 1, 0) === 1;
  return {
    open(name) {
      try {
        fd = fs.openSync(Buffer.from(name), flags);
      } catch (e) {
        return errorNumber(e);
      }
      seekable = fs.fstatSync(fd).isFile();
      position = 0;
      return 0;
    },
    seek: (offset, origin) =>
      attempt(() => {
        if (!seekable) return { error: 0, position: 0 };
        let base = position;
        if (origin === 0) base = 0;
        if (origin === 2) {
          base = fs.fstatSync(fd).size;
          if (base === 0 && lengthUnknown()) return { error: GeneralFailure };
        }
        const reached = base + (origin === 0 ? offset >>> 0 : offset | 0);
        if (reached < 0) return { error: GeneralFailure };
        position = reached;
        return { error: 0, position: Math.min(reached, 0xffffffff) };
      }),
    read: (into) =>
      attempt(() => {
        const done = fs.readSync(fd, into, 0, into.length, seekable ? position : null);
        position += done;
        return { error: 0, done };
      }),
    write: (bytes) =>
      attempt(() => {
        const done = fs.writeSync(fd, bytes, 0, bytes.length, seekable ? position : null);
        position += done;
        return { error: 0, done };
      }),
    close() {
      if (fd === null) return InvalidHandle;
      try {
        fs.closeSync(fd);
      } catch (e) {
        return errorNumber(e);
      } finally {
        fd = null;
      }
      return 0;
    },
  };
}

// A standard handle to write the console to. A pipe or a terminal is opened
// again, non-blocking, through /proc/self/fd: a write that waits on it can
// then end with a Ctrl-C, which Node's threads cannot otherwise break into;
// the caller's own handle, which it shares with everything else that writes
// there, is left as it was given. Only a handle the caller opened for
// writing is opened so (/proc/self/fdinfo says how it was opened): one open
// only for reading stays so, and a write to it fails as on the host.
// Anything else, and where that fails, is the handle itself.
function consoleHandle(fd) {
  try {
    const status = fs.fstatSync(fd);
    if (!status.isFIFO() && !(status.isCharacterDevice() && require('tty').isatty(fd))) return fd;
    const flags = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1'));
    if (flags === null || (parseInt(flags[1], 8) & 3) === fs.constants.O_RDONLY) return fd;
    const again = fs.openSync(
      `/proc/self/fd/${fd}`,
      fs.constants.O_WRONLY | fs.constants.O_NONBLOCK | (fs.constants.O_NOCTTY || 0),
    );
    const opened = fs.fstatSync(again);
    if (opened.dev === status.dev && opened.ino === status.ino) return again;
    fs.closeSync(again);
  } catch {}
  return fd;
}

// A write to a standard handle as a blocking one is made, waiting (asleep,
// not spinning) while it is full, whoever made it non-blocking. A Ctrl-C
// ends the wait: the text that has not gone is given up, as the user asked
// the run to stop, and the program is told of the interrupt right there.
function writeWaiting(fd, bytes, interrupt) {
  let done = 0;
  for (;;) {
    try {
      done += fs.writeSync(fd, bytes, done, bytes.length - done);
      if (done === bytes.length) return { error: 0, done };
      continue;
    } catch (e) {
      if (e.code !== 'EAGAIN') return done > 0 ? { error: 0, done } : { error: errorNumber(e) };
    }
    if (Atomics.load(interrupt, 0) !== 0)
      return { error: done > 0 ? 0 : GeneralFailure, done, interrupted: true };
    Atomics.wait(interrupt, 0, 0, 20);
  }
}

async function work() {
  const { wasm, words, interrupt, begun, mode, handles, gate } = workerData;
  parentPort.postMessage('started');
  Atomics.wait(gate, 0, 0);
  const Lorefix = lorefixFrom(workerData.lorefix);
  let called = false;  // the program has made a call
  const system = {
    ...realFile(),
    console: (bytes) => writeWaiting(output, bytes, interrupt),
    errorLine: (bytes) => {
      writeWaiting(errors, Buffer.concat([bytes, Buffer.from('\n')]), interrupt);
    },
    handleIs: (which) => {
      // The first call of every run. A Ctrl-C that came before it has
      // ended the run: the process is ending, and nothing more is done.
      called = true;
      if (Atomics.compareExchange(begun, 0, 0, 1) === 2) for (;;) Atomics.wait(begun, 0, 2);
      return handles[which];
    },
    consoleMode: mode,
    interrupted: () => Atomics.load(interrupt, 0) !== 0,
  };
  const output = consoleHandle(1);
  const errors = consoleHandle(2);
  try {
    const program = await Lorefix.load(wasm);
    return await program.runOn(system, words);
  } catch (e) {
    if (!called && e instanceof RangeError && /memory/i.test(e.message)) return 'no memory';
    throw e;
  }
}

if (isMainThread) {
  try {
    watchRunner();
    main();
  } catch (e) {
    fail(e);
  }
} else {
  work().then(
    (code) => parentPort.postMessage(code),
    (e) => {
      throw e;
    },
  );
}
