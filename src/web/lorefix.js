// Runs lorefix.wasm on one file held in memory: the system side of the
// program in the browser, and in the command-line runner for Node, so that
// both run exactly the same code.
//
//   const program = await Lorefix.load(wasmBytes);
//   const r = await program.run({ name, bytes }, [name, start, end]);
//   r.console   the console's bytes (UTF-8)      r.exitCode  as a process's
//   r.bytes     the file after the run           r.wrote     a byte was written
//   program.value(text)  the code START or END stands for, -1 if refused
//   program.glyph(code)  the character a DOS screen shows for a byte
//
// The file is null when there is none; it then never opens. Each run gets
// an instance of its own, as each run of a program gets a process.
'use strict';

(function (root) {
  const encoder = new TextEncoder();

  // DOS's numbers, as the other systems give them.
  const FileNotFound = 2;
  const InvalidHandle = 6;
  const GeneralFailure = 162;

  // Thrown by the program's exit, so that the run ends where it is.
  class Exit {
    constructor(code) {
      this.code = code;
    }
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // The chosen file as a file on disk would behave: a read past the end
  // gives nothing, a write past the end makes it longer, a seek may go past
  // the end but not before the start.
  function openFile(file) {
    const name = file ? encoder.encode(file.name) : null;
    let data = file ? Uint8Array.from(file.bytes) : new Uint8Array(0);
    let size = data.length;
    let position = 0;
    let isOpen = false;
    let wrote = false;

    function room(end) {
      if (end <= data.length) return;
      const larger = new Uint8Array(Math.max(end, data.length * 2));
      larger.set(data.subarray(0, size));
      data = larger;
    }

    return {
      open(bytes) {
        if (name === null || !sameBytes(bytes, name)) return FileNotFound;
        isOpen = true;
        position = 0;
        return 0;
      },
      seek(offset, origin) {
        if (!isOpen) return { error: InvalidHandle };
        // From the start the offset is unsigned, from elsewhere signed.
        const base = origin === 0 ? 0 : origin === 1 ? position : size;
        const reached = base + (origin === 0 ? offset >>> 0 : offset | 0);
        if (reached < 0) return { error: GeneralFailure };
        position = reached;
        return { error: 0, position: Math.min(reached, 0xffffffff) };
      },
      read(into) {
        if (!isOpen) return { error: InvalidHandle };
        const n = Math.max(0, Math.min(into.length, size - position));
        into.set(data.subarray(position, position + n));
        position += n;
        return { error: 0, done: n };
      },
      write(from) {
        if (!isOpen) return { error: InvalidHandle };
        room(position + from.length);
        data.set(from, position);
        position += from.length;
        size = Math.max(size, position);
        if (from.length > 0) wrote = true;
        return { error: 0, done: from.length };
      },
      close() {
        if (!isOpen) return InvalidHandle;
        isOpen = false;
        return 0;
      },
      result() {
        return { bytes: file ? data.slice(0, size) : null, wrote };
      },
    };
  }

  function concat(chunks) {
    const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) {
      all.set(c, at);
      at += c.length;
    }
    return all;
  }

  async function load(wasmBytes) {
    const module = await WebAssembly.compile(wasmBytes);

    async function instance(imports) {
      return WebAssembly.instantiate(module, { lorefix: imports });
    }

    // Lays the words after the program's own data, where nothing of the
    // program lives, making room for them first.
    function layWords(exports, words) {
      const memory = exports.memory;
      const bytes = words.map((w) => (typeof w === 'string' ? encoder.encode(w) : w));
      let at = exports.__heap_base.value;
      const end = at + bytes.reduce((n, b) => n + b.length, 0);
      if (end > memory.buffer.byteLength)
        memory.grow(Math.ceil((end - memory.buffer.byteLength) / 65536));
      const laid = [];
      for (const b of bytes) {
        new Uint8Array(memory.buffer, at, b.length).set(b);
        laid.push(at, b.length);
        at += b.length;
      }
      return laid;
    }

    async function run(file, words) {
      const target = openFile(file);
      const shown = [];
      let exports = null;
      const view = () => new DataView(exports.memory.buffer);
      const bytesAt = (p, n) => new Uint8Array(exports.memory.buffer, p, n);
      const answer = (r, at, value) => {
        if (r.error === 0) view().setUint32(at, value, true);
        return r.error;
      };
      exports = (
        await instance({
          open: (p, n) => target.open(bytesAt(p, n)),
          seek: (offset, origin, at) => {
            const r = target.seek(offset, origin);
            return answer(r, at, r.position);
          },
          read: (p, n, at) => {
            const r = target.read(bytesAt(p, n));
            return answer(r, at, r.done);
          },
          write: (p, n, at) => {
            const r = target.write(bytesAt(p, n).slice());
            return answer(r, at, r.done);
          },
          close: () => target.close(),
          console: (p, n) => {
            shown.push(bytesAt(p, n).slice());
          },
          exit: (code) => {
            throw new Exit(code);
          },
        })
      ).exports;

      const three = [0, 1, 2].map((i) => (i < words.length ? words[i] : ''));
      let exitCode = 0;
      try {
        exports.run(...layWords(exports, three));
      } catch (e) {
        if (!(e instanceof Exit)) throw e;
        exitCode = e.code;
      }
      return { console: concat(shown), exitCode, ...target.result() };
    }

    // The program's pure rules, from one instance that never runs.
    const rules = (
      await instance({
        open: () => FileNotFound,
        seek: () => InvalidHandle,
        read: () => InvalidHandle,
        write: () => InvalidHandle,
        close: () => InvalidHandle,
        console: () => {},
        exit: (code) => {
          throw new Exit(code);
        },
      })
    ).exports;

    // The code that START or END stands for, by the program's own rule; -1
    // when the program would refuse the text.
    function value(text) {
      return rules.value(...layWords(rules, [text]));
    }

    // The character that a DOS screen shows for a byte, as a code point.
    function glyph(code) {
      return rules.glyph(code);
    }

    return { run, value, glyph };
  }

  // openFile too, so that its likeness to a file on disk can be tested.
  const api = { load, openFile };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.Lorefix = api;
})(this);
