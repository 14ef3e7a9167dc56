// Runs lorefix.wasm from a command line, through the same lorefix.js as the
// page:
//
//   node run_node.js lorefix.wasm WORDS...
//
// The first word names a file in the current folder or on a path, as for
// the other programs. It is handed to the program when it opens for reading
// and writing; the console's bytes go to standard output, the bytes the run
// wrote go back into the file, in place, and the exit code is the
// program's. Node hands a script its words as UTF-8 text, so a name that is
// not valid UTF-8 cannot reach the program from here.
'use strict';

const fs = require('fs');
const path = require('path');
const Lorefix = require(path.join(__dirname, 'lorefix.js'));

// The same file: the same device and inode, through whatever name or link.
function sameFile(fd, name) {
  try {
    const handle = fs.fstatSync(fd, { bigint: true });
    if (!handle.isFile()) return false;
    const named = fs.statSync(name, { bigint: true });
    return handle.dev === named.dev && handle.ino === named.ino;
  } catch {
    return false;
  }
}

function readFully(fd, into, position) {
  for (let done = 0; done < into.length; ) {
    const n = fs.readSync(fd, into, done, into.length - done, position + done);
    if (n === 0) break;
    done += n;
  }
}

// The file as the program's open would find it: one that opens for reading
// and writing, or none. It is read only where the program reads it. A pipe,
// a terminal or a device has no length: as on the other systems, its size
// is 0, and the program refuses it in its own words.
function chosen(name) {
  if (name === undefined || name === '') return null;
  let fd;
  try {
    fd = fs.openSync(name, 'r+');
  } catch {
    return null;
  }
  const status = fs.fstatSync(fd);
  const regular = status.isFile();
  return {
    fd,
    file: { name, size: regular ? status.size : 0, readAt: (at, into) => readFully(fd, into, at) },
  };
}

// A standard handle that another process made non-blocking takes what it
// can; the rest waits for its reader.
function writeAll(fd, bytes) {
  const pause = new Int32Array(new SharedArrayBuffer(4));
  for (let at = 0; at < bytes.length; ) {
    try {
      at += fs.writeSync(fd, bytes, at, bytes.length - at);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
      Atomics.wait(pause, 0, 0, 10);
    }
  }
}

async function main() {
  const [wasmPath, ...words] = process.argv.slice(2);
  if (wasmPath === undefined) {
    process.stderr.write(
      'usage: node run_node.js lorefix.wasm WORDS...\n' +
        '(Node passes the words as UTF-8 text: a file name that is not valid UTF-8 cannot be given.)\n',
    );
    return 2;
  }
  const program = await Lorefix.load(fs.readFileSync(wasmPath));
  const opened = chosen(words[0]);
  const system = { handleIs: (which, name) => sameFile(which, Buffer.from(name)) };
  const r = await program.run(opened && opened.file, words, system);
  if (opened) {
    for (const [at, value] of r.writes) fs.writeSync(opened.fd, Uint8Array.of(value), 0, 1, at);
    fs.closeSync(opened.fd);
  }
  writeAll(1, r.console);
  writeAll(2, r.errors);
  return r.exitCode;
}

main().then(
  (code) => {
    process.exitCode = code;
  },
  (e) => {
    process.stderr.write(`run_node.js: ${e.stack || e}\n`);
    process.exitCode = 2;
  },
);
