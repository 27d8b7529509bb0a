// How the page runs a program: each run in a fresh instance of its web
// module, in a Web Worker so that the page never blocks, or in the page
// where no worker can be had. ZelvorinRunner.start() gives the runner:
// run(job, progress) -> Promise of the result; cancel() ends the job under
// way.
'use strict';
(function () {
  // The modules carry their WebAssembly inside; given fetch, they would
  // first try to fetch it from its data: URL. The page fetches nothing.
  window.fetch = undefined;

  // ---- one run of a program in a fresh module instance.
  //
  // job: { program, args, inputs: [[path, Blob]], files: [[path, bytes]],
  //        collect: [path], language: 'ja' | 'en' }
  //   -> { status, stdout, stderr, outputs: [[path, bytes]] }
  // The inputs (the container, the patch) are read through the module's
  // file system as the program asks for their bytes; the files (the edited
  // ones) are written into it. Every file under each collected path comes
  // back. The program speaks the job's language, whatever the browser's:
  // Japanese with LANGUAGE=ja, English with none (a module takes its locale
  // as C.UTF-8, not from the LANG that Emscripten makes of the browser's
  // language). The same function runs in the worker and, where no worker
  // can be had, in the page.
  async function execute(job, factory, progress) {
    const WORK = '/run';
    const stdout = [];
    const stderr = [];
    const collector = (into) => {
      let current = new Uint8Array(65536);
      let used = 0;
      const take = (byte) => {
        if (byte === null) return;
        if (used === current.length) { into.push(current); current = new Uint8Array(65536); used = 0; }
        current[used++] = byte & 0xff;
      };
      // A write of the program's, whole: copied, as it lies in its memory.
      take.write = (bytes) => {
        if (used) { into.push(current.subarray(0, used)); current = new Uint8Array(65536); used = 0; }
        into.push(bytes.slice());
      };
      take.bytes = () => {
        into.push(current.subarray(0, used));
        const total = into.reduce((sum, c) => sum + c.length, 0);
        const bytes = new Uint8Array(total);
        let at = 0;
        for (const c of into) { bytes.set(c, at); at += c.length; }
        return bytes;
      };
      return take;
    };
    const out = collector(stdout);
    const err = collector(stderr);
    let status = null;
    const module = await factory({
      thisProgram: job.program,
      stdin: () => null,
      stdout: out,
      stderr: err,
      // Ending the program ends callMain, never the page.
      quit: (code, toThrow) => { throw toThrow; },
      onExit: (code) => { status = code; },
      preRun: [(instance) => {
        if (job.language === 'ja') instance.ENV.LANGUAGE = 'ja';
      }],
    });
    const FS = module.FS;
    // Standard output and error are taken a write at a time, not a byte at
    // a time through the module's terminal: a listing of megabytes (the
    // --json of a dense container) costs no more than its copy.
    for (const [fd, take] of [[1, out], [2, err]]) {
      const stream = FS.getStream(fd);
      if (!stream) continue;
      stream.stream_ops = Object.assign({}, stream.stream_ops, {
        write: (stream, buffer, offset, length) => {
          take.write(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
          return length;
        },
      });
    }
    const makeParents = (path) => {
      let dir = WORK;
      for (const part of path.split('/').slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
    };
    FS.mkdir(WORK);
    const WORKERFS = FS.filesystems && FS.filesystems.WORKERFS;
    if (WORKERFS && typeof FileReaderSync === 'function' && job.inputs.length) {
      // Each input read in pieces from the chosen file, never copied whole,
      // and linked into the working directory under its own name.
      // The program reads a few bytes at a time, here and there; each read
      // of the File costs a call into the browser, so it is read in pieces
      // of 1 MiB. The first 63 pieces read are kept, and the last one: a
      // file up to 64 MiB is read once, and of a larger one that the check
      // reads more than once (its walks and its digests), each later pass
      // reads only what lies past them.
      const PIECE = 1 << 20;
      const KEPT = 64;
      const reader = new FileReaderSync();
      let read = 0;
      const pieceOf = (node, index) => {
        if (!node.pieces) Object.assign(node, { pieces: new Map(), last: -1 });
        const kept = node.pieces.get(index);
        if (kept) return kept;
        const start = index * PIECE;
        const bytes = new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(start, Math.min(node.size, start + PIECE))));
        if (node.pieces.size >= KEPT) node.pieces.delete(node.last);
        node.pieces.set(index, bytes);
        node.last = index;
        return bytes;
      };
      WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
        const node = stream.node;
        const end = Math.min(position + length, node.size);
        let at = position;
        while (at < end) {
          const index = Math.floor(at / PIECE);
          const bytes = pieceOf(node, index);
          const from = at - index * PIECE;
          const count = Math.min(end - at, bytes.length - from);
          buffer.set(bytes.subarray(from, from + count), offset + (at - position));
          at += count;
        }
        if (end > position) {
          read += end - position;
          progress(end, node.size, read);
        }
        return Math.max(0, end - position);
      };
      FS.mkdir('/chosen');
      FS.mount(WORKERFS, { blobs: job.inputs.map(([, blob], index) => ({ name: String(index), data: blob })) }, '/chosen');
      job.inputs.forEach(([path], index) => {
        makeParents(path);
        FS.symlink('/chosen/' + index, WORK + '/' + path);
      });
    } else {
      for (const [path, blob] of job.inputs) {
        makeParents(path);
        FS.writeFile(WORK + '/' + path, new Uint8Array(await blob.arrayBuffer()));
      }
    }
    for (const [path, data] of job.files) {
      makeParents(path);
      FS.writeFile(WORK + '/' + path, data);
    }
    FS.chdir(WORK);
    const returned = module.callMain(job.args);
    if (status === null) status = returned;
    const outputs = [];
    const gather = (path, name) => {
      const found = FS.analyzePath(path);
      if (!found.exists) return;
      const mode = FS.lstat(path).mode;
      if (FS.isDir(mode)) {
        for (const entry of FS.readdir(path).sort()) {
          if (entry !== '.' && entry !== '..') gather(path + '/' + entry, name + '/' + entry);
        }
      } else if (FS.isFile(mode)) {
        outputs.push([name, FS.readFile(path)]);
      }
    };
    for (const path of job.collect) gather(WORK + '/' + path, path);
    return { status, stdout: out.bytes(), stderr: err.bytes(), outputs };
  }

  const FACTORIES = {
    'zelvorin': 'Zelvorin',
    'zelvorin-info': 'ZelvorinInfo',
    'zelvorin-pack': 'ZelvorinPack',
    'zelvorin-patch': 'ZelvorinPatch',
  };

  // The page's own runner: one job at a time, in the page.
  function pageRunner() {
    const { tr } = window.ZelvorinLanguage;
    return {
      run(job, progress) {
        const factory = window[FACTORIES[job.program]];
        if (typeof factory !== 'function') {
          return Promise.reject(new Error(tr('{program}.js is not loaded: it must lie next to this page', { program: job.program })));
        }
        return execute(job, factory, progress);
      },
      cancel() {},
    };
  }

  // The worker's own code: it runs one job at a time, reports the bytes it
  // has read, and sends back the results' bytes (moved, not copied).
  function workerMain() {
    const FACTORIES = {
      'zelvorin': 'Zelvorin',
      'zelvorin-info': 'ZelvorinInfo',
      'zelvorin-pack': 'ZelvorinPack',
      'zelvorin-patch': 'ZelvorinPatch',
    };
    // Each program's WebAssembly is compiled once, and each run makes a
    // fresh instance of it. The extraction's and the check's, which every
    // container runs, are compiled as soon as the worker starts, before a
    // file is chosen; the others at their first run.
    const compiled = new Map();
    const instantiate = WebAssembly.instantiate.bind(WebAssembly);
    // The same bytes, the same module: their length and FNV-1a hash.
    const keyOf = (bytes) => {
      let hash = 0x811c9dc5;
      for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193);
      return bytes.length + ':' + (hash >>> 0);
    };
    WebAssembly.instantiate = async (source, imports) => {
      if (source instanceof WebAssembly.Module) return instantiate(source, imports);
      const bytes = new Uint8Array(source.buffer || source, source.byteOffset || 0, source.byteLength);
      const key = keyOf(bytes);
      let module = compiled.get(key);
      if (!module) {
        module = await WebAssembly.compile(bytes);
        compiled.set(key, module);
      }
      return { module, instance: await instantiate(module, imports) };
    };
    (async () => {
      for (const name of [FACTORIES['zelvorin'], FACTORIES['zelvorin-info']]) {
        try { await self[name]({ print() {}, printErr() {} }); } catch (e) { /* compiled at its first run */ }
      }
    })();
    self.onmessage = async (event) => {
      const job = event.data;
      let last = 0;
      // Where in the file the program reads now, and how much it has read
      // in all (the check reads a file more than once).
      const progress = (at, size, read) => {
        const now = Date.now();
        if (now - last >= 50) {
          last = now;
          self.postMessage({ type: 'progress', at, size, read });
        }
      };
      try {
        /* global execute */
        const result = await execute(job, self[FACTORIES[job.program]], progress);
        const buffers = new Set([result.stdout.buffer, result.stderr.buffer]);
        for (const [, data] of result.outputs) buffers.add(data.buffer);
        self.postMessage({ type: 'result', result }, Array.from(buffers));
      } catch (error) {
        self.postMessage({ type: 'error', message: String(error && error.message || error) });
      }
    };
  }

  // The programs run in a Web Worker, so that the page never blocks. From
  // file:// a worker cannot load a script file (its origin is null), so it
  // is made from a blob: URL holding the modules' own source, which their
  // script elements gave the page, with the code above.
  function workerRunner() {
    const { tr } = window.ZelvorinLanguage;
    const parts = ['var _scriptDir;\nself.fetch = undefined;\n'];
    for (const name of Object.values(FACTORIES)) {
      if (typeof window[name] !== 'function') return null;
      parts.push('var ' + name + ' = (' + window[name].toString() + ');\n');
    }
    // (Joined, not template literals, which xgettext does not read.)
    parts.push('var execute = ' + execute.toString() + ';\n(' + workerMain.toString() + ')();\n');
    const url = URL.createObjectURL(new Blob(parts, { type: 'text/javascript' }));
    let worker = null;
    let pending = null;
    const start = () => {
      worker = new Worker(url);
      worker.onmessage = (event) => {
        const message = event.data;
        if (!pending) return;
        if (message.type === 'progress') {
          pending.progress(message.at, message.size, message.read);
          return;
        }
        const { resolve, reject } = pending;
        pending = null;
        if (message.type === 'result') resolve(message.result);
        else reject(new Error(message.message));
      };
      // A worker that failed (out of memory, say) is replaced.
      worker.onerror = (event) => {
        event.preventDefault();
        worker.terminate();
        start();
        if (!pending) return;
        const { reject } = pending;
        pending = null;
        // The browser's own words, if any, are for the curious: kept apart.
        const error = new Error(tr('The program stopped before it ended: the browser may have run out of memory. ' +
          'Choose the file again, or load the page again and choose it.'));
        error.detail = event.message || '';
        reject(error);
      };
    };
    try {
      start();
    } catch (error) {
      URL.revokeObjectURL(url);
      return null;
    }
    return {
      run(job, progress) {
        return new Promise((resolve, reject) => {
          pending = { resolve, reject, progress };
          worker.postMessage(job);
        });
      },
      // Stops the job under way: its worker is ended and another begun.
      cancel() {
        if (!pending) return;
        const { reject } = pending;
        pending = null;
        worker.terminate();
        start();
        reject(new Error('cancelled'));
      },
    };
  }

  window.ZelvorinRunner = { start: () => workerRunner() || pageRunner() };
})();
