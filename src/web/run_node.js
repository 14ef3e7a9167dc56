// Runs lorefix.wasm from a command line, through the same lorefix.js as the
// page:
//
//   node run_node.js lorefix.wasm WORDS...
//
// The first word names a file in the current folder or on a path, as for
// the other programs. It is handed to the program when it opens for reading
// and writing; the console's bytes go to standard output, the bytes the run
// changed go back into the file, in place, and the exit code is the
// program's.
'use strict';

const fs = require('fs');
const path = require('path');
const Lorefix = require(path.join(__dirname, 'lorefix.js'));

// The file as the program's open would find it: a regular file that opens
// for reading and writing, or none.
function chosen(name) {
  if (name === undefined || name === '') return null;
  let fd;
  try {
    fd = fs.openSync(name, 'r+');
  } catch {
    return null;
  }
  try {
    if (!fs.fstatSync(fd).isFile()) {
      fs.closeSync(fd);
      return null;
    }
    return { fd, file: { name, bytes: new Uint8Array(fs.readFileSync(fd)) } };
  } catch (e) {
    fs.closeSync(fd);
    throw e;
  }
}

// Only the bytes that differ are written, so no other byte of the file is
// touched.
function writeBack(fd, before, after) {
  if (after.length !== before.length) throw new Error('the run changed the size of the file');
  for (let i = 0; i < after.length; ) {
    if (after[i] === before[i]) {
      i++;
      continue;
    }
    let end = i;
    while (end < after.length && after[end] !== before[end]) end++;
    fs.writeSync(fd, after, i, end - i, i);
    i = end;
  }
}

function writeAll(fd, bytes) {
  for (let at = 0; at < bytes.length; ) {
    try {
      at += fs.writeSync(fd, bytes, at, bytes.length - at);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
    }
  }
}

async function main() {
  const [wasmPath, ...words] = process.argv.slice(2);
  if (wasmPath === undefined) {
    process.stderr.write('usage: node run_node.js lorefix.wasm WORDS...\n');
    return 2;
  }
  const program = await Lorefix.load(fs.readFileSync(wasmPath));
  const opened = chosen(words[0]);
  const r = await program.run(opened && opened.file, words);
  if (opened) {
    if (r.wrote) writeBack(opened.fd, opened.file.bytes, r.bytes);
    fs.closeSync(opened.fd);
  }
  writeAll(1, r.console);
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
