// The file that lorefix.js holds in memory behaves as a file on disk does:
// each step is made on a real file too, and both must agree.
//
//   node file.test.js      (LOREFIX_JS names lorefix.js)
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');

const { openFile } = require(process.env.LOREFIX_JS);

// A file on disk, through the same operations: a position of its own, and
// reads and writes at it.
function onDisk(bytes) {
  const name = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'lorefix-file-')), 'F');
  fs.writeFileSync(name, bytes);
  const fd = fs.openSync(name, 'r+');
  let position = 0;
  const size = () => fs.fstatSync(fd).size;
  return {
    seek(offset, origin) {
      const base = origin === 0 ? 0 : origin === 1 ? position : size();
      const reached = base + (origin === 0 ? offset >>> 0 : offset | 0);
      if (reached < 0) return { error: 162 };  // EINVAL, a general failure
      position = reached;
      return { error: 0, position: Math.min(reached, 0xffffffff) };
    },
    read(into) {
      const done = fs.readSync(fd, into, 0, into.length, position);
      position += done;
      return { error: 0, done };
    },
    write(from) {
      const done = fs.writeSync(fd, from, 0, from.length, position);
      position += done;
      return { error: 0, done };
    },
    bytes: () => new Uint8Array(fs.readFileSync(name)),
  };
}

// The same file given by its bytes, and given by its size and a way to read
// it where it is, as the runner gives a file on disk.
function asBytes(bytes) {
  return { name: 'F', bytes };
}
function readInPlace(bytes) {
  return { name: 'F', size: bytes.length, readAt: (at, into) => into.set(bytes.subarray(at, at + into.length)) };
}

for (const [how, given] of [['given its bytes', asBytes], ['read in place', readInPlace]])
test(`reads, writes and seeks at and past the end as on disk, ${how}`, () => {
  const start = Uint8Array.from([1, 2, 3, 4, 5]);
  const memory = openFile(given(start));
  const disk = onDisk(start);
  assert.strictEqual(memory.open(new TextEncoder().encode('F')), 0);
  const steps = [
    (f) => f.seek(3, 0),
    (f) => f.read(new Uint8Array(4)),  // two bytes, then the end
    (f) => f.read(new Uint8Array(1)),  // nothing at the end
    (f) => f.seek(0, 2),
    (f) => f.seek(4, 1),  // past the end
    (f) => f.read(new Uint8Array(1)),
    (f) => f.write(Uint8Array.from([9])),  // the gap fills with zeros
    (f) => f.seek(-2 >>> 0, 1),
    (f) => f.write(Uint8Array.from([7, 8])),
    (f) => f.seek(-100 >>> 0, 2),  // before the start
    (f) => f.seek(0, 1),
    (f) => f.seek(5, 0),
    // The gap reads as zeros, then 7 and 8, into a buffer that held other
    // bytes: each read gives the bytes it read too.
    (f) => {
      const into = new Uint8Array(5).fill(0xee);
      return [f.read(into), [...into]];
    },
  ];
  for (const [i, step] of steps.entries())
    assert.deepStrictEqual(step(memory), step(disk), `step ${i}`);
  const after = disk.bytes();
  if (given === asBytes) assert.deepStrictEqual(memory.result().bytes, after);
  // The writes, laid over the file as it was, make the file as it is now.
  const laid = new Uint8Array(after.length);
  laid.set(start);
  for (const [at, value] of memory.result().writes) laid[at] = value;
  assert.deepStrictEqual(laid, after);
  assert.strictEqual(memory.result().wrote, true);
  // 9 was written at 9 first, then 7 at 8 and 8 at 9: the byte written twice
  // stands at the place of its last write.
  assert.deepStrictEqual(memory.result().writes, [[8, 7], [9, 8]]);
});

test('a file read in place is read only where the program reads', () => {
  const asked = [];
  const memory = openFile({
    name: 'F',
    size: 3 * 2 ** 30,
    readAt: (at, into) => {
      asked.push([at, into.length]);
      into.fill(7);
    },
  });
  memory.open(new TextEncoder().encode('F'));
  assert.deepStrictEqual(memory.seek(0, 2), { error: 0, position: 3 * 2 ** 30 });
  memory.seek(10, 0);
  assert.deepStrictEqual(memory.read(new Uint8Array(1)), { error: 0, done: 1 });
  assert.deepStrictEqual(asked, [[10, 1]]);
  assert.strictEqual(memory.result().bytes, null);
});

test('only the chosen name opens, and only an open file answers', () => {
  const memory = openFile({ name: 'CAFÉ.EXE', bytes: new Uint8Array(3) });
  assert.strictEqual(memory.read(new Uint8Array(1)).error, 6);
  assert.strictEqual(memory.open(new TextEncoder().encode('CAFE.EXE')), 2);
  assert.strictEqual(memory.open(new TextEncoder().encode('CAFÉ.EXE')), 0);
  assert.strictEqual(memory.close(), 0);
  assert.strictEqual(memory.close(), 6);
  assert.strictEqual(openFile(null).open(new TextEncoder().encode('')), 2);
});
