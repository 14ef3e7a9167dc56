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
// error number the host program gives; a Ctrl-C reaches the program at its
// next call and ends the run with 255. The program runs in a worker thread,
// so that the main thread can take the Ctrl-C while it runs.
//
// Node hands a script its words as UTF-8 text, so a name that is not valid
// UTF-8 cannot reach the program from here.
'use strict';

const fs = require('fs');
const path = require('path');
const { Worker, isMainThread, workerData, parentPort } = require('worker_threads');
const Lorefix = require(path.join(__dirname, 'lorefix.js'));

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

// ---- the main thread: what the program asks of the standard handles ----

// Whether a failed look-up shows that the name names no file at all.
const namesNothing = (e) => ['ENOENT', 'ENOTDIR', 'ELOOP', 'ENAMETOOLONG'].includes(e.code);

// What `name` names, as the program's open would find it. A name longer
// than the system takes whole is looked up a folder at a time, from the
// current folder, which is put back after.
function statOf(name) {
  try {
    return fs.statSync(name, { bigint: true });
  } catch (e) {
    if (e.code !== 'ENAMETOOLONG') throw e;
  }
  const parts = name.toString('latin1').split('/');
  const last = parts.pop();
  const home = process.cwd();
  try {
    if (name[0] === 0x2f) process.chdir('/');
    for (const part of parts) if (part !== '') process.chdir(Buffer.from(part, 'latin1').toString());
    return fs.statSync(Buffer.from(last === '' ? '.' : last, 'latin1'), { bigint: true });
  } finally {
    process.chdir(home);
  }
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

// Node puts /dev/null, open for reading and writing, in place of a standard
// handle that it was started without; a shell's "> /dev/null" opens it for
// writing only. The host program holds such a handle shut instead, and its
// writes fail.
function startedClosed(fd) {
  try {
    const status = fs.fstatSync(fd);
    const devNull = fs.statSync('/dev/null');
    if (!status.isCharacterDevice() || status.rdev !== devNull.rdev) return false;
    const flags = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1'));
    return flags !== null && (parseInt(flags[1], 8) & 3) === fs.constants.O_RDWR;
  } catch {
    return false;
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
// terminal that speaks UTF-8. (A handle started closed is /dev/null here,
// a device and no terminal, as the host's own stand-in is.)
function consoleMode() {
  let device = false;
  try {
    device = fs.fstatSync(1).isCharacterDevice();
  } catch {}
  const utf8 = device && require('tty').isatty(1) && localeIsUtf8();
  return (device ? Lorefix.ConsoleIsDevice : 0) | (utf8 ? Lorefix.ConsoleIsUtf8 : 0);
}

function main() {
  const [wasmPath, ...words] = process.argv.slice(2);
  if (wasmPath === undefined) {
    process.stderr.write(
      'usage: node run_node.js lorefix.wasm WORDS...\n' +
        '(Node passes the words as UTF-8 text: a file name that is not valid UTF-8 cannot be given.)\n',
    );
    process.exitCode = 2;
    return;
  }
  const name = Buffer.from(words[0] || '');
  const interrupt = new Int32Array(new SharedArrayBuffer(4));
  const worker = new Worker(__filename, {
    workerData: {
      wasmPath,
      words,
      interrupt,
      closed: startedClosed(1),
      mode: consoleMode(),
      handles: { 1: handleIs(1, name), 2: handleIs(2, name) },
    },
    stdout: false,
    stderr: false,
  });
  // (Node sets SIGINT back to its default as it starts, so an interrupt
  // that the caller ignored cannot be told from here.)
  const onInterrupt = () => {
    Atomics.store(interrupt, 0, 1);
    Atomics.notify(interrupt, 0);
  };
  process.on('SIGINT', onInterrupt);
  worker.on('message', (code) => {
    process.exitCode = code;
  });
  worker.on('error', (e) => {
    process.stderr.write(`run_node.js: ${e.stack || e}\n`);
    process.exitCode = 2;
  });
  worker.on('exit', () => process.removeListener('SIGINT', onInterrupt));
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
        const base = origin === 0 ? 0 : origin === 1 ? position : fs.fstatSync(fd).size;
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

// A write to a standard handle, waiting (asleep, not spinning) while one
// that another process made non-blocking is full. An interrupt ends the
// wait, and the text is given up as the user asked the run to stop.
function writeWaiting(fd, bytes, interrupt) {
  for (;;) {
    try {
      return { error: 0, done: fs.writeSync(fd, bytes, 0, bytes.length) };
    } catch (e) {
      if (e.code !== 'EAGAIN') return { error: errorNumber(e) };
      if (Atomics.load(interrupt, 0) !== 0) return { error: GeneralFailure };
      Atomics.wait(interrupt, 0, 0, 20);
    }
  }
}

async function work() {
  const { wasmPath, words, interrupt, closed, mode, handles } = workerData;
  const program = await Lorefix.load(fs.readFileSync(wasmPath));
  const system = {
    ...realFile(),
    console: (bytes) => (closed ? { error: InvalidHandle } : writeWaiting(1, bytes, interrupt)),
    errorLine: (bytes) => {
      writeWaiting(2, Buffer.concat([bytes, Buffer.from('\n')]), interrupt);
    },
    handleIs: (which) => handles[which],
    consoleMode: mode,
    interrupted: () => Atomics.load(interrupt, 0) !== 0,
  };
  return program.runOn(system, words);
}

if (isMainThread) {
  main();
} else {
  work().then(
    (code) => parentPort.postMessage(code),
    (e) => {
      throw e;
    },
  );
}
