// Runs lorefix.wasm: the one program module behind the page and the
// command-line runner for Node. Each service the program calls is made by a
// system, when the program calls it; two kinds of system serve it:
//
//   const program = await Lorefix.load(wasmBytes);
//   const code = await program.runOn(system, [name, start, end]);
//
// A system has open(nameBytes), seek(offset, origin), read(into),
// write(bytes), close(), console(bytes), errorLine(bytes), handleIs(which,
// nameBytes), consoleMode and, where the user can interrupt, interrupted();
// a console write that an interrupt ended says so with `interrupted: true`.
// Each failure is an error number in DOS's numbering (see the platform
// layer, platform_web.cpp). The runner's system is the real files and
// standard handles; the page's is one file held in memory:
//
//   const r = await program.run({ name, bytes }, [name, start, end]);
//   r.console   the console's bytes (UTF-8)      r.exitCode  as a process's
//   r.bytes     the file after the run           r.wrote     a byte was written
//   r.writes    each byte written, [position, value], in the order written
//   r.errors    the lines for standard error
//
// A file may come as { name, size, readAt(position, into) } instead, read
// only where the program reads; r.bytes is then null.
//   program.value(text)  the code START or END stands for, -1 if refused
//   program.glyph(code)  the character a DOS screen shows for a byte
//   program.patchMap     the build the program knows: its size and places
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
  // gives nothing, a write past the end makes it longer (the gap reads as
  // zeros), a seek may go past the end but not before the start.
  //
  // A file comes with its bytes, or with its size and readAt(position, into),
  // which fills `into` from that position: a file of any size is then read
  // only where the program reads it. What the program writes is kept apart,
  // byte by byte, in the order it wrote them.
  function openFile(file) {
    const name = file ? encoder.encode(file.name) : null;
    const source = !file
      ? { size: 0, readAt: () => {} }
      : file.bytes
        ? { size: file.bytes.length, readAt: (at, into) => into.set(file.bytes.subarray(at, at + into.length)) }
        : file;
    const original = source.size;
    const written = new Map();
    let size = original;
    let position = 0;
    let isOpen = false;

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
        const kept = Math.max(0, Math.min(n, original - position));
        if (kept > 0) source.readAt(position, into.subarray(0, kept));
        into.fill(0, kept, n);
        for (let i = 0; i < n; i++) {
          const b = written.get(position + i);
          if (b !== undefined) into[i] = b;
        }
        position += n;
        return { error: 0, done: n };
      },
      write(from) {
        if (!isOpen) return { error: InvalidHandle };
        for (let i = 0; i < from.length; i++) {
          written.delete(position + i);  // in the order of the last write
          written.set(position + i, from[i]);
        }
        position += from.length;
        size = Math.max(size, position);
        return { error: 0, done: from.length };
      },
      close() {
        if (!isOpen) return InvalidHandle;
        isOpen = false;
        return 0;
      },
      // The bytes after the run, where the file came with its bytes; every
      // byte written, as [position, value], in the order written.
      result() {
        let bytes = null;
        if (file && file.bytes) {
          bytes = new Uint8Array(size);
          bytes.set(file.bytes);
          for (const [at, b] of written) bytes[at] = b;
        }
        return { bytes, wrote: written.size > 0, writes: [...written] };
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

  // What the console of a system is: a device shows each statement at
  // once, a UTF-8 screen shows code page 437 as pictures.
  const ConsoleIsDevice = 1;
  const ConsoleIsUtf8 = 2;

  // The page's system: the chosen file in memory, and a console that is a
  // screen speaking UTF-8. Nothing can interrupt it, and it has no standard
  // handles that could be the file.
  function memorySystem(file) {
    const target = openFile(file);
    const shown = [];
    const said = [];
    return {
      open: (name) => target.open(name),
      seek: (offset, origin) => target.seek(offset, origin),
      read: (into) => target.read(into),
      write: (bytes) => target.write(bytes),
      close: () => target.close(),
      console: (bytes) => {
        shown.push(bytes);
        return { error: 0, done: bytes.length };
      },
      errorLine: (bytes) => said.push(bytes, encoder.encode('\n')),
      handleIs: () => 0,
      consoleMode: ConsoleIsDevice | ConsoleIsUtf8,
      result: () => ({ console: concat(shown), errors: concat(said), ...target.result() }),
    };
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

    // Runs the program once on `system`, each service made when the program
    // calls it; gives the exit code. A keyboard interrupt that the system
    // reports reaches the program in a service, as a signal reaches a
    // process on its way into or out of a system call: one that came before
    // the call, before it is made, and one that came while it was made, as
    // it returns. Every service is such a place, the console's too.
    async function runOn(system, words) {
      let exports = null;
      let delivered = false;
      const view = () => new DataView(exports.memory.buffer);
      const bytesAt = (p, n) => new Uint8Array(exports.memory.buffer, p, n);
      const answer = (r, at, value) => {
        if (r.error === 0) view().setUint32(at, value, true);
        return r.error;
      };
      // Ends the run here, unless a write-out is under way, which then ends
      // it as soon as it is done.
      const deliver = () => {
        if (delivered) return;
        delivered = true;
        exports.interrupt();
      };
      const interrupted = () => system.interrupted && system.interrupted();
      const service =
        (make) =>
        (...args) => {
          if (interrupted()) deliver();
          const answer = make(...args);
          if (interrupted()) deliver();
          return answer;
        };
      exports = (
        await instance({
          open: service((p, n) => system.open(bytesAt(p, n).slice())),
          seek: service((offset, origin, at) => {
            const r = system.seek(offset, origin);
            return answer(r, at, r.position);
          }),
          read: service((p, n, at) => {
            const into = new Uint8Array(n);
            const r = system.read(into);
            if (r.error === 0) bytesAt(p, n).set(into.subarray(0, r.done));
            return answer(r, at, r.done);
          }),
          write: service((p, n, at) => {
            const r = system.write(bytesAt(p, n).slice());
            return answer(r, at, r.done);
          }),
          close: service(() => system.close()),
          // A console write that waited may have been ended by an
          // interrupt, which is delivered there, as a signal is to a write
          // that waits.
          console: service((p, n, at) => {
            const r = system.console(bytesAt(p, n).slice());
            if (r.interrupted) deliver();
            return answer(r, at, r.done);
          }),
          console_mode: () => system.consoleMode,
          handle_is: service((which, p, n) => system.handleIs(which, bytesAt(p, n).slice())),
          error_line: (p, n) => system.errorLine(bytesAt(p, n).slice()),
          exit: (code) => {
            throw new Exit(code);
          },
        })
      ).exports;

      const three = [0, 1, 2].map((i) => (i < words.length ? words[i] : ''));
      try {
        exports.run(...layWords(exports, three));
      } catch (e) {
        if (!(e instanceof Exit)) throw e;
        return e.code;
      }
      return 0;
    }

    // A run on one file held in memory, for the page.
    async function run(file, words) {
      const system = memorySystem(file);
      const exitCode = await runOn(system, words);
      return { exitCode, ...system.result() };
    }

    // The program's pure rules, from one instance that never runs.
    const rules = (
      await instance({
        open: () => FileNotFound,
        seek: () => InvalidHandle,
        read: () => InvalidHandle,
        write: () => InvalidHandle,
        close: () => InvalidHandle,
        console: () => InvalidHandle,
        console_mode: () => 0,
        handle_is: () => 0,
        error_line: () => {},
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

    // The build the program knows, from its own patch map: the size, the
    // start and end delimiters' places (each in the order a listing visits
    // them), the video-mode byte's place and the value written there.
    const place = (k) => rules.place(k);
    const patchMap = Object.freeze({
      size: rules.known_size(),
      start: Object.freeze([0, 1, 2, 3, 4, 5, 6, 7].map(place)),
      end: Object.freeze([8, 9, 10, 11, 12, 13, 14, 15].map(place)),
      video: Object.freeze({ position: place(16), value: rules.video_byte() }),
    });

    return { run, runOn, value, glyph, patchMap };
  }

  // openFile too, so that its likeness to a file on disk can be tested.
  const api = { load, openFile, ConsoleIsDevice, ConsoleIsUtf8 };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.Lorefix = api;
})(this);
