// The page: runs the web modules of the programs on the files chosen, each
// run in a fresh module instance whose working directory holds those files
// under their own names, and shows what each run printed, byte for byte
// decoded, and the files it made. Nothing is sent anywhere.
//
// One state: every choice (container, form, image number, edited files,
// patch) starts one new run of each step that depends on it; until it ends,
// those steps' sections are marked out of date, and the result of a run
// that a later choice superseded is never shown.
'use strict';
(function () {
  const LIMIT = 256 * 1024 * 1024;
  const RAW_SIZE = 327680;
  // Each step: its program, for zelvorin-patch its mode, and the choices
  // whose change makes it run again. The sections stand in this order.
  const STEPS = ['zelvorin-info', 'zelvorin', 'zelvorin-pack', 'zelvorin-patch:create', 'zelvorin-patch:apply'];
  // The runs go in this order: the file links first, then the check with
  // its digests, which takes longest.
  const RUN_ORDER = ['zelvorin', 'zelvorin-info', 'zelvorin-pack', 'zelvorin-patch:create', 'zelvorin-patch:apply'];
  const DEPENDS = {
    'zelvorin-info': ['container'],
    'zelvorin': ['container'],
    'zelvorin-pack': ['container', 'edited'],
    'zelvorin-patch:create': ['container', 'edited'],
    'zelvorin-patch:apply': ['container', 'patch'],
  };
  const WORKING = {
    'zelvorin-info': 'Checking the disk and computing its digests',
    'zelvorin': 'Getting the files out',
    'zelvorin-pack': 'Putting the edited files back',
    'zelvorin-patch:create': 'Making the patch',
    'zelvorin-patch:apply': 'Applying the patch',
  };

  // The modules carry their WebAssembly inside; given fetch, they would
  // first try to fetch it from its data: URL. The page fetches nothing.
  window.fetch = undefined;

  const NOT_RUN = {
    'zelvorin-pack': 'Not put back',
    'zelvorin-patch:create': 'No patch made',
    'zelvorin-patch:apply': 'Patch not applied',
  };

  const $ = (selector) => document.querySelector(selector);
  const inputs = {
    container: $('#container'),
    form: $('#form'),
    image: $('#image'),
    edited: $('#edited'),
    patch: $('#patch'),
  };
  const runs = $('#runs');
  const notice = $('#notice');
  const announce = $('#announce');
  const notes = $('#notes');

  // ---- bytes to text: each line UTF-8 if it is, else Shift_JIS.
  const utf8 = new TextDecoder('utf-8', { fatal: true });
  let sjis = null;
  try { sjis = new TextDecoder('shift_jis'); } catch (e) { sjis = null; }
  const lenient = new TextDecoder('utf-8');
  function decode(bytes) {
    let text = '';
    let start = 0;
    while (start < bytes.length) {
      let end = bytes.indexOf(0x0a, start);
      end = end < 0 ? bytes.length : end + 1;
      const line = bytes.subarray(start, end);
      try {
        text += utf8.decode(line);
      } catch (e) {
        text += sjis ? sjis.decode(line) : lenient.decode(line);
      }
      start = end;
    }
    return text;
  }

  // ---- a ZIP of stored entries, each with its CRC32.
  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  // entries: [{ name, data: Uint8Array }] -> Uint8Array
  function makeZip(entries) {
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    // 1980-01-01 00:00, the earliest time a ZIP can say: the same files
    // make the same archive.
    const time = 0;
    const date = (0 << 9) | (1 << 5) | 1;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const ascii = name.every((b) => b < 0x80);
      const flags = ascii ? 0 : 0x0800;
      const crc = crc32(entry.data);
      const size = entry.data.length;
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, flags, true);
      local.setUint16(8, 0, true);
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, size, true);
      local.setUint32(22, size, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      parts.push(new Uint8Array(local.buffer), name, entry.data);
      const record = new DataView(new ArrayBuffer(46));
      record.setUint32(0, 0x02014b50, true);
      record.setUint16(4, 20, true);
      record.setUint16(6, 20, true);
      record.setUint16(8, flags, true);
      record.setUint16(10, 0, true);
      record.setUint16(12, time, true);
      record.setUint16(14, date, true);
      record.setUint32(16, crc, true);
      record.setUint32(20, size, true);
      record.setUint32(24, size, true);
      record.setUint16(28, name.length, true);
      record.setUint32(42, offset, true);
      central.push(new Uint8Array(record.buffer), name);
      offset += 30 + name.length + size;
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    const all = parts.concat(central, [new Uint8Array(end.buffer)]);
    const zip = new Uint8Array(offset + centralSize + 22);
    let at = 0;
    for (const part of all) { zip.set(part, at); at += part.length; }
    return zip;
  }

  // ---- one run of a program in a fresh module instance.
  //
  // job: { program, args, inputs: [[path, Blob]], files: [[path, bytes]],
  //        collect: [path] } -> { status, stdout, stderr, outputs: [[path, bytes]] }
  // The inputs (the container, the patch) are read through the module's
  // file system as the program asks for their bytes; the files (the edited
  // ones) are written into it. Every file under each collected path comes
  // back. The same function runs in the worker and, where no worker can be
  // had, in the page.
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
    });
    const FS = module.FS;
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
    return {
      run(job, progress) {
        const factory = window[FACTORIES[job.program]];
        if (typeof factory !== 'function') {
          return Promise.reject(new Error(job.program + '.js is not loaded: it must lie next to this page'));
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
    // fresh instance of it; the four are compiled as soon as the worker
    // starts, before a file is chosen.
    const compiled = new Map();
    const instantiate = WebAssembly.instantiate.bind(WebAssembly);
    WebAssembly.instantiate = async (source, imports) => {
      if (source instanceof WebAssembly.Module) return instantiate(source, imports);
      const bytes = new Uint8Array(source.buffer || source, source.byteOffset || 0, source.byteLength);
      let module = compiled.get(bytes.length);
      if (!module) {
        module = await WebAssembly.compile(bytes);
        compiled.set(bytes.length, module);
      }
      return { module, instance: await instantiate(module, imports) };
    };
    (async () => {
      for (const name of Object.values(FACTORIES)) {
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
    const parts = ['var _scriptDir;\nself.fetch = undefined;\n'];
    for (const name of Object.values(FACTORIES)) {
      if (typeof window[name] !== 'function') return null;
      parts.push(`var ${name} = (${window[name].toString()});\n`);
    }
    parts.push(`var execute = ${execute.toString()};\n(${workerMain.toString()})();\n`);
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
        reject(new Error(event.message || 'the worker stopped'));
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

  const runner = workerRunner() || pageRunner();

  // ---- the choices.
  const chosen = {
    container: null,   // File
    edited: [],        // [{ name (as the pack reads it), file }]
    patch: null,       // File
  };
  // A choice's number goes up with every choice, the same file again too.
  const versions = { container: 0, edited: 0, patch: 0 };
  function keyOf(step) {
    return DEPENDS[step].map((what) => versions[what]).join('.');
  }
  // What each section shows: the key of the choices it was made from.
  const shown = {};
  // The extraction's verdict for the current container: a disk or not.
  let verdict = null;

  function settings() {
    const form = inputs.form.value === 'raw' ? 'raw' : 'd88';
    return { form, image: inputs.image.value.trim() || '0' };
  }

  // ---- sections.
  function element(tag, attributes, text) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, value);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  const urls = new Map();
  function sectionOf(step) {
    const [program, mode] = step.split(':');
    const selector = `section[data-program="${program}"]` + (mode ? `[data-mode="${mode}"]` : '');
    return runs.querySelector(selector);
  }
  function revoke(step) {
    for (const url of urls.get(step) || []) URL.revokeObjectURL(url);
    urls.delete(step);
  }
  function removeSection(step) {
    revoke(step);
    const old = sectionOf(step);
    if (old) old.remove();
    delete shown[step];
  }

  function blobLink(step, data, name, attributes) {
    const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    if (!urls.has(step)) urls.set(step, []);
    urls.get(step).push(url);
    return element('a', Object.assign({ href: url, download: name }, attributes || {}), name);
  }

  function quote(arg) {
    return /^[A-Za-z0-9_./=-]+$/.test(arg) ? arg : "'" + arg.replace(/'/g, "'\\''") + "'";
  }

  // The section of STEP, made empty, in the fixed order of the steps.
  function freshSection(step) {
    revoke(step);
    let section = sectionOf(step);
    if (!section) {
      const [program, mode] = step.split(':');
      const attributes = { 'data-program': program, 'data-step': step };
      if (mode) attributes['data-mode'] = mode;
      section = element('section', attributes);
      const order = STEPS.indexOf(step);
      const after = Array.from(runs.children).find((child) => STEPS.indexOf(child.dataset.step) > order);
      runs.insertBefore(section, after || null);
    }
    section.replaceChildren();
    section.classList.remove('stale');
    section.removeAttribute('aria-busy');
    return section;
  }

  // Marks STEP's section out of date until its new run ends.
  function markStale(step) {
    let section = sectionOf(step);
    if (!section) {
      section = freshSection(step);
      section.append(element('h2', {}, WORKING[step] + '…'));
    }
    section.classList.add('stale');
    section.setAttribute('aria-busy', 'true');
    if (!section.querySelector('.working')) {
      section.prepend(element('p', { class: 'working' }, `working… ${WORKING[step].toLowerCase()}`));
    }
  }

  function heading(section, text, good) {
    section.append(element('h2', { class: good ? 'ok' : 'bad' }, text));
  }

  function commandLine(section, program, args) {
    section.append(element('p', { class: 'command' }, '$ ' + [program].concat(args).map(quote).join(' ')));
  }

  // REFUSED: the page refuses what the program did not.
  function statusLine(section, status, refused) {
    const line = element('p', { class: 'status-line ' + (status === 0 && !refused ? 'ok' : 'bad') });
    line.append('Exit status ');
    line.append(element('output', { class: 'status' }, String(status)));
    if (status === 0 && !refused) line.append(' (success)');
    section.append(line);
  }

  // The program's streams as it wrote them: folded under SUMMARY when
  // FOLDED, else shown where they are not empty.
  function streams(section, program, result, folded) {
    const stderrText = decode(result.stderr);
    const stdoutText = decode(result.stdout);
    const box = folded ? element('details') : section;
    if (folded) {
      box.append(element('summary', {}, folded));
      section.append(box);
    }
    if (stderrText) box.append(element('h3', {}, 'Messages'));
    box.append(element('pre', { class: 'stderr', tabindex: '0', 'aria-label': `${program}: messages (standard error)` }, stderrText));
    if (stdoutText) box.append(element('h3', {}, 'Output'));
    box.append(element('pre', { class: 'stdout', tabindex: '0', 'aria-label': `${program}: output (standard output)` }, stdoutText));
  }

  function plain(section, text, good) {
    section.append(element('p', { class: 'said ' + (good ? 'ok' : 'bad') }, text));
  }

  function stemOf(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // A name that none of TAKEN is: BASE, else BASE-2, BASE-3, ... before
  // its extension. The work folders and outputs never clash with the
  // names of the files chosen.
  function freeName(base, taken) {
    if (!taken.includes(base)) return base;
    const dot = base.lastIndexOf('.');
    const stem = dot > 0 ? base.slice(0, dot) : base;
    const extension = dot > 0 ? base.slice(dot) : '';
    for (let n = 2; ; n++) {
      const name = `${stem}-${n}${extension}`;
      if (!taken.includes(name)) return name;
    }
  }

  // The names of one run: the container's and the patch's own, the work
  // folders and the outputs, none the same as another.
  function namesFor(state) {
    const taken = [state.name];
    const extension = state.form === 'raw' ? '.2d' : '.d88';
    const stem = stemOf(state.name);
    const take = (base) => { const name = freeName(base, taken); taken.push(name); return name; };
    const names = { container: state.name };
    names.out = take('out');
    names.edited = take('edited');
    names.packed = take(stem + '-packed' + extension);
    names.patchZip = take(stem + '-patch.zip');
    names.patched = take(stem + '-patched' + extension);
    if (chosen.patch) {
      if (taken.includes(chosen.patch.name)) {
        names.patchDir = take('patch');
        names.patch = names.patchDir + '/' + chosen.patch.name;
      } else {
        names.patch = chosen.patch.name;
      }
    }
    return names;
  }

  function formArgs(state) {
    return state.form === 'raw' ? ['-f', 'raw'] : [];
  }

  // ---- the steps: each makes its job, and shows its result.
  //
  // A container holding none of the sectors zelvorin reads is no disk: the
  // extraction warns and every file it writes holds only zero bytes. The
  // page, where no option can be given, takes that as a refusal: no file
  // links, no ZIP, and nothing is packed or patched.
  function isNoDisk(result, files) {
    return result.status === 0 && result.stderr.length > 0 && files.length > 0 &&
      files.every(([, data]) => data.every((byte) => byte === 0));
  }

  const rawHint = (state) => state.form === 'd88' &&
    (state.size === RAW_SIZE || !state.looksD88);

  function rawButton(section) {
    const button = element('button', { type: 'button', class: 'raw-choice' }, "Read it as a raw 2D image (It is: 'raw')");
    button.addEventListener('click', () => {
      inputs.form.value = 'raw';
      inputs.form.dispatchEvent(new Event('change'));
    });
    section.append(button);
  }

  const steps = {
    'zelvorin': {
      job(state, names) {
        return {
          program: 'zelvorin',
          args: [...formArgs(state), '-i', state.image, '-d', names.out, state.name],
          inputs: [[state.name, chosen.container]],
          files: [],
          collect: [names.out],
        };
      },
      show(section, state, names, job, result) {
        const files = result.outputs.map(([name, data]) => [name.slice(names.out.length + 1), data]);
        const noDisk = isNoDisk(result, files);
        verdict = noDisk ? 'no disk' : result.status === 0 ? 'disk' : 'refused';
        if (noDisk) {
          heading(section, `Nothing extracted: ${state.name} holds none of the files`, false);
          plain(section, `In image ${state.image} of ${state.name}, the sectors that zelvorin reads are missing (and those ` +
            'found, if any, are blank), so every file would hold only zero bytes. It is no D88 disk image of this kind, ' +
            'or has no such image. ' +
            'Choose another file' + (rawHint(state) ? ', or, if this is a raw 2D image, choose \'raw\' under It is.' : '.'), false);
          if (rawHint(state)) rawButton(section);
        } else if (result.status === 0) {
          heading(section, `Files extracted: ${files.length} from ${state.name}`, true);
        } else {
          heading(section, `Nothing extracted: ${state.name} was refused`, false);
          plain(section, 'zelvorin could not read this file as a disk image; what it printed is folded below. ' +
            'Choose another file' + (rawHint(state) ? ', or, if this is a raw 2D image, choose \'raw\' under It is.' : '.'), false);
          if (rawHint(state)) rawButton(section);
        }
        commandLine(section, 'zelvorin', job.args);
        statusLine(section, result.status, noDisk);
        if (result.status === 0 && !noDisk && files.length) {
          if (result.stderr.length) {
            plain(section, 'Some sectors could not be read: what zelvorin printed, folded below, says which files hold zero or stale bytes ' +
              '(bytes left over from another sector) there. The check above names each sector.', false);
          }
          const list = element('ul', { id: 'files' });
          for (const [name, data] of files) {
            const item = element('li');
            item.append(blobLink('zelvorin', data, name.replace(/\//g, '_')));
            item.append(element('span', { class: 'size' }, ` ${data.length} bytes`));
            list.append(item);
          }
          section.append(element('h3', {}, `The files (${files.length})`));
          section.append(list);
          section.append(element('p', { class: 'hint' }, 'ZD000, ZD001, ... are the records: the pieces of data that ' +
            'zelvorin finds on the disk, in the order they lie; VOICE.BIN, DRIVER1.BIN to DRIVER3.BIN and ZV000 to ZV004 ' +
            'are cut from fixed places of it.'));
          const zip = makeZip(files.map(([name, data]) => ({ name, data })));
          const line = element('p', { class: 'zip' });
          line.append('All of them as one ZIP: ');
          line.append(blobLink('zelvorin', zip, stemOf(state.name) + '.zip', { id: 'zip' }));
          section.append(line);
        }
        streams(section, 'zelvorin', result, result.status === 0 && !noDisk ? 'What zelvorin printed: a line per file' : 'What zelvorin printed');
        return noDisk ? `nothing extracted from ${state.name}: no disk image`
          : result.status === 0 ? `${files.length} files extracted from ${state.name}` : `${state.name} refused`;
      },
    },
    'zelvorin-info': {
      job(state) {
        return {
          program: 'zelvorin-info',
          args: ['--hash', ...formArgs(state), state.name],
          inputs: [[state.name, chosen.container]],
          files: [],
          collect: [],
        };
      },
      show(section, state, names, job, result) {
        // Exit status 2: the check found sectors missing, short or with a
        // read error; 1: the file could not be read.
        const noDisk = result.status === 2 && verdict === 'no disk';
        heading(section, result.status === 0 ? `Checked: ${state.name} holds every sector zelvorin reads`
          : noDisk ? `Checked: ${state.name} holds none of the files zelvorin extracts`
            : result.status === 2 ? `Checked: sectors of ${state.name} are missing or damaged`
              : `Not checked: ${state.name} could not be read`, result.status === 0);
        if (noDisk) {
          plain(section, 'The sectors that the files are cut from are not in it: it is no D88 disk image of this kind ' +
            '(see below what to choose instead).', false);
        } else if (result.status === 2) {
          plain(section, 'Some sectors that the files are cut from are not in this file (missing), end early (short) or were ' +
            'recorded with a read error: the result line below names them. The files still come out; where a sector is missing ' +
            'they hold zero bytes or stale bytes (bytes left over from another sector) instead.', false);
        }
        commandLine(section, 'zelvorin-info', job.args);
        statusLine(section, result.status);
        const text = decode(result.stdout);
        const summary = element('ul', { class: 'summary' });
        for (const line of text.split('\n')) {
          if (line.startsWith('image') || line.startsWith('result:')) {
            summary.append(element('li', {}, line));
          }
        }
        if (summary.children.length) section.append(summary);
        streams(section, 'zelvorin-info', result, 'The full listing, with the digests');
        return result.status === 0 ? 'check done' : 'check refused';
      },
    },
    'zelvorin-pack': {
      job(state, names) {
        return {
          program: 'zelvorin-pack',
          args: [...formArgs(state), '-i', state.image, '-d', names.edited, '-o', names.packed, state.name],
          inputs: [[state.name, chosen.container]],
          files: state.edited.map(([name, data]) => [names.edited + '/' + name, data]),
          collect: [names.packed],
        };
      },
      show(section, state, names, job, result) {
        const made = result.status === 0 && result.outputs.find(([name]) => name === names.packed);
        heading(section, made ? 'Edited files put back' : 'Not put back: the edited files were refused', !!made);
        if (!made) {
          plain(section, 'No disk image was made. What zelvorin-pack printed, folded below, names each file and why it cannot go back ' +
            '(a file that grew or shrank, a change where the disk holds no sector, or a change that would alter another file). ' +
            'Put back the file as it came out, or change it within its own bytes, and choose the edited files again.', false);
        }
        commandLine(section, 'zelvorin-pack', job.args);
        statusLine(section, result.status);
        if (made) madeLine(section, 'zelvorin-pack', 'The disk image with the edited files', made, 'packed');
        streams(section, 'zelvorin-pack', result, made ? null : 'What zelvorin-pack printed');
        return made ? 'edited files put back' : 'edited files refused';
      },
    },
    'zelvorin-patch:create': {
      job(state, names) {
        return {
          program: 'zelvorin-patch',
          args: ['--create', ...formArgs(state), '-i', state.image, '-d', names.edited, '-o', names.patchZip, state.name],
          inputs: [[state.name, chosen.container]],
          files: state.edited.map(([name, data]) => [names.edited + '/' + name, data]),
          collect: [names.patchZip],
        };
      },
      show(section, state, names, job, result) {
        const made = result.status === 0 && result.outputs.find(([name]) => name === names.patchZip);
        heading(section, made ? 'Patch made' : 'No patch made: the edit was refused', !!made);
        if (made) {
          plain(section, 'Share the patch in place of the disk: anyone with their own copy of the same disk applies it (step 3).', true);
        } else {
          plain(section, 'No patch was made: what zelvorin-patch printed, folded below, says why (the edited files change nothing, or cannot be put back). ' +
            'Choose the edited files again once they are as you want them.', false);
        }
        commandLine(section, 'zelvorin-patch', job.args);
        statusLine(section, result.status);
        if (made) madeLine(section, 'zelvorin-patch:create', 'The patch', made, 'made-patch');
        streams(section, 'zelvorin-patch', result, made ? null : 'What zelvorin-patch printed');
        return made ? 'patch made' : 'no patch made';
      },
    },
    'zelvorin-patch:apply': {
      job(state, names) {
        return {
          program: 'zelvorin-patch',
          args: ['--apply', ...formArgs(state), '-i', state.image, '-o', names.patched, names.patch, state.name],
          inputs: [[state.name, chosen.container], [names.patch, chosen.patch]],
          files: [],
          collect: [names.patched],
        };
      },
      show(section, state, names, job, result) {
        const made = result.status === 0 && result.outputs.find(([name]) => name === names.patched);
        heading(section, made ? 'Patch applied' : `Patch refused: ${chosen.patch.name} does not apply to ${state.name}`, !!made);
        if (!made) {
          plain(section, 'Nothing was written. The patch applies only to a disk whose files it changes hold the bytes it was made from; ' +
            'what zelvorin-patch printed, folded below, says which file differs. Check that the disk and the patch are of the same game and version, ' +
            'and choose the right image number or form in step 1.', false);
        }
        commandLine(section, 'zelvorin-patch', job.args);
        statusLine(section, result.status);
        if (made) madeLine(section, 'zelvorin-patch:apply', 'The patched disk image', made, 'patched');
        streams(section, 'zelvorin-patch', result, made ? null : 'What zelvorin-patch printed');
        return made ? 'patch applied' : 'patch refused';
      },
    },
  };

  function madeLine(section, step, what, [name, data], id) {
    const line = element('p', { class: 'made' });
    line.append(what + ': ');
    line.append(blobLink(step, data, name, { id }));
    line.append(element('span', { class: 'size' }, ` ${data.length} bytes`));
    section.append(line);
  }

  // ---- the run of everything that is out of date.
  let pumping = false;
  let state = null;
  let running = null;

  // Which steps the choices ask for now.
  function wantedSteps() {
    if (!chosen.container || chosen.container.size > LIMIT) return [];
    const wanted = ['zelvorin-info', 'zelvorin'];
    if (chosen.edited.length) wanted.push('zelvorin-pack', 'zelvorin-patch:create');
    if (chosen.patch) wanted.push('zelvorin-patch:apply');
    return wanted;
  }

  function schedule() {
    document.body.removeAttribute('data-done');
    const wanted = wantedSteps();
    if (!chosen.container && (chosen.edited.length || chosen.patch)) {
      notice.textContent = 'Choose the disk image in step 1 first.';
    }
    for (const step of STEPS) {
      if (!wanted.includes(step)) removeSection(step);
      else if (shown[step] !== keyOf(step)) markStale(step);
    }
    // The job under way is ended at once when a choice made it out of date.
    if (running && (keyOf(running.step) !== running.key || versions.container !== running.containerKey)) {
      runner.cancel();
    }
    if (!pumping) pump();
  }

  async function pump() {
    pumping = true;
    const said = [];
    try {
      for (;;) {
        const wanted = wantedSteps();
        const step = RUN_ORDER.find((s) => wanted.includes(s) && shown[s] !== keyOf(s));
        if (!step) break;
        const key = keyOf(step);
        const containerKey = versions.container;
        if (!state || state.key !== containerKey) {
          verdict = null;
          state = { key: containerKey, name: chosen.container.name, size: chosen.container.size, ...settings() };
          // Wanted only for the words of a refusal: read beside the run.
          state.header = looksLikeD88(chosen.container);
        }
        const current = state;
        if (step !== 'zelvorin' && step !== 'zelvorin-info' && verdict === 'no disk') {
          const section = freshSection(step);
          heading(section, NOT_RUN[step] + ': the disk chosen in 1 holds none of the files', false);
          plain(section, 'Choose a disk image in step 1 first: the one chosen holds none of the sectors zelvorin reads.', false);
          shown[step] = key;
          continue;
        }
        let edited = [];
        if (DEPENDS[step].includes('edited')) {
          edited = await Promise.all(chosen.edited.map(async ({ name, file }) => [name, new Uint8Array(await file.arrayBuffer())]));
        }
        if (keyOf(step) !== key) continue;
        current.edited = edited;
        const names = namesFor(current);
        const job = steps[step].job(current, names);
        let result = null;
        let failure = null;
        const began = performance.now();
        running = { step, key, containerKey };
        try {
          result = await runner.run(job, (at, size, read) => {
            if (performance.now() - began > 500) progressOf(step, at, size, read);
          });
        } catch (error) {
          failure = error;
        } finally {
          running = null;
        }
        current.looksD88 = await current.header.catch(() => false);
        // A later choice made this run out of date: its result is dropped.
        if (keyOf(step) !== key || versions.container !== containerKey) continue;
        const section = freshSection(step);
        if (failure) {
          heading(section, 'The run could not be made', false);
          plain(section, String(failure && failure.message || failure), false);
          said.push('a run failed');
        } else {
          said.push(steps[step].show(section, current, names, job, result));
        }
        shown[step] = key;
      }
    } finally {
      pumping = false;
    }
    if (said.length) announce.textContent = said.join('; ') + '.';
    // Files still being sorted start a run of their own when they are.
    if (!sortsUnderWay) document.body.setAttribute('data-done', '');
  }

  function progressOf(step, at, size, read) {
    const section = sectionOf(step);
    const working = section && section.querySelector('.working');
    if (!working) return;
    let bar = section.querySelector('progress');
    if (!bar) {
      bar = element('progress', { 'aria-label': `${WORKING[step]}: where in the file it reads` });
      working.after(bar);
    }
    bar.max = size;
    bar.value = at;
    working.textContent = `working… ${WORKING[step].toLowerCase()}: ${mib(read)} read`;
  }

  // ---- what a file is.
  async function looksLikeD88(file) {
    if (file.size < 0x20) return false;
    const head = new Uint8Array(await file.slice(0, 0x20).arrayBuffer());
    const media = head[0x1b];
    const size = head[0x1c] | (head[0x1d] << 8) | (head[0x1e] << 16) | (head[0x1f] << 24) >>> 0;
    return [0x00, 0x10, 0x20, 0x30, 0x40].includes(media) && (head[0x1a] === 0 || head[0x1a] === 0x10) && size >= 0x20;
  }

  function mib(size) {
    return (size / 1024 / 1024).toFixed(1) + ' MiB';
  }

  // ---- the inputs.
  function containerChosen() {
    say({ sorted: [], edited: notesSaid.edited });
    const file = inputs.container.files[0] || null;
    chosen.container = file;
    versions.container++;
    notice.textContent = '';
    if (file && file.size > LIMIT) {
      notice.textContent = `${file.name} is ${mib(file.size)}: larger than 256 MiB, which the page does not open.`;
    }
    schedule();
  }

  function settingsChanged() {
    versions.container++;
    schedule();
  }

  // The names zelvorin writes: ZD000 on, VOICE.BIN, DRIVER1-3.BIN, ZV000-ZV004.
  const OUTPUT_NAME = /^(ZD\d{3,}|VOICE\.BIN|DRIVER[123]\.BIN|ZV00[0-4])$/;
  // A name as zelvorin wrote it, else as a browser renames a download
  // that exists ("VOICE (1).BIN"), else null.
  function outputNameOf(name) {
    if (OUTPUT_NAME.test(name)) return name;
    const renamed = /^(.*?) \(\d+\)(\.[^.]*)?$/.exec(name);
    if (renamed) {
      const original = renamed[1] + (renamed[2] || '');
      if (OUTPUT_NAME.test(original)) return original;
    }
    return null;
  }

  // The edited files by the name the pack reads; what is said of them.
  function sortEdited(files) {
    const byName = new Map();
    const said = [];
    for (const file of files) {
      const name = outputNameOf(file.name);
      if (!name) {
        said.push(`${file.name} is left out: it is not named as a file zelvorin extracts (ZD000, VOICE.BIN, DRIVER1.BIN, ZV000, ...).`);
        continue;
      }
      if (!byName.has(name)) byName.set(name, []);
      byName.get(name).push(file);
    }
    const edited = [];
    for (const [name, same] of byName) {
      if (same.length > 1) {
        said.push(`${same.map((f) => f.name).join(' and ')} are both ${name}: neither is used. Choose only the one you edited.`);
        continue;
      }
      if (same[0].name !== name) said.push(`${same[0].name} is used as ${name} (the browser renamed it when it was saved).`);
      edited.push({ name, file: same[0] });
    }
    return { edited, said };
  }

  // ---- ZIP archives: the names they hold, and an entry's bytes.
  const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
  const u32 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
  const ZIP_LIMIT = 64 * 1024 * 1024;

  // [{ name, method, compressed, size, offset }], or null if FILE is no ZIP.
  async function zipEntries(file) {
    if (file.size < 22 || file.size > ZIP_LIMIT) return null;
    const tailStart = Math.max(0, file.size - 65557);
    const tail = new Uint8Array(await file.slice(tailStart).arrayBuffer());
    let end = -1;
    for (let at = tail.length - 22; at >= 0; at--) {
      if (u32(tail, at) === 0x06054b50) { end = at; break; }
    }
    if (end < 0) return null;
    const count = u16(tail, end + 10);
    const size = u32(tail, end + 12);
    const offset = u32(tail, end + 16);
    if (offset + size > file.size) return null;
    const directory = new Uint8Array(await file.slice(offset, offset + size).arrayBuffer());
    const names = new TextDecoder();
    const entries = [];
    let at = 0;
    for (let n = 0; n < count; n++) {
      if (at + 46 > directory.length || u32(directory, at) !== 0x02014b50) return null;
      const nameLength = u16(directory, at + 28);
      const extra = u16(directory, at + 30);
      const comment = u16(directory, at + 32);
      entries.push({
        name: names.decode(directory.subarray(at + 46, at + 46 + nameLength)),
        method: u16(directory, at + 10),
        compressed: u32(directory, at + 20),
        size: u32(directory, at + 24),
        offset: u32(directory, at + 42),
      });
      at += 46 + nameLength + extra + comment;
    }
    return entries;
  }

  async function zipEntryBytes(file, entry) {
    const local = new Uint8Array(await file.slice(entry.offset, entry.offset + 30).arrayBuffer());
    if (local.length < 30 || u32(local, 0) !== 0x04034b50) throw new Error('damaged');
    const start = entry.offset + 30 + u16(local, 26) + u16(local, 28);
    const data = file.slice(start, start + entry.compressed);
    if (entry.method === 0) return new Uint8Array(await data.arrayBuffer());
    if (entry.method !== 8) throw new Error('packed in a way the page does not read');
    const stream = data.stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  const baseName = (name) => name.slice(name.lastIndexOf('/') + 1);
  const CONTAINER_NAME = /\.(d88|d77|2d)$/i;

  // Sorts FILES by what they are: containers, edited files (each file
  // named as an output, with a browser's " (1)" too, or a ZIP of such
  // files), patches (a ZIP that holds .bps files); anything else is left
  // out, with the reason.
  async function sortFiles(files) {
    const sorted = { containers: [], edited: [], patches: [], left: [] };
    for (const file of files) {
      const entries = /\.zip$/i.test(file.name) || !CONTAINER_NAME.test(file.name) ? await zipEntries(file).catch(() => null) : null;
      if (entries) {
        const members = entries.filter((e) => !e.name.endsWith('/') && !e.name.startsWith('__MACOSX/') && !baseName(e.name).startsWith('._'));
        if (members.some((e) => /\.bps$/i.test(e.name))) {
          sorted.patches.push(file);
        } else if (members.length && members.every((e) => outputNameOf(baseName(e.name)))) {
          try {
            for (const entry of members) {
              const bytes = await zipEntryBytes(file, entry);
              sorted.edited.push(new File([bytes], baseName(entry.name)));
            }
          } catch (error) {
            sorted.left.push(`${file.name} is left out: a file in it cannot be read (${error.message}).`);
          }
        } else {
          sorted.left.push(`${file.name} is left out: a ZIP that holds neither a patch (.bps files) nor files named as zelvorin writes them.`);
        }
      } else if (outputNameOf(file.name)) {
        sorted.edited.push(file);
      } else if (CONTAINER_NAME.test(file.name) || await looksLikeD88(file).catch(() => false)) {
        sorted.containers.push(file);
      } else {
        sorted.left.push(`${file.name} is left out: it is no disk image (.d88, .d77, .2d, or a D88 header), ` +
          'no patch and no file named as zelvorin writes them.');
      }
    }
    return sorted;
  }

  const setFiles = (input, files) => {
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(file);
    input.files = transfer.files;
  };

  // Files dropped on the page or chosen as edited files, sorted and used.
  let sorting = 0;
  let sortsUnderWay = 0;
  async function filesGiven(files, asEdited) {
    const mine = ++sorting;
    document.body.removeAttribute('data-done');
    let sorted;
    sortsUnderWay++;
    try {
      sorted = await sortFiles(files);
    } finally {
      sortsUnderWay--;
    }
    if (mine !== sorting) return;
    const said = sorted.left.slice();
    let editedSaid = notesSaid.edited;
    if (sorted.containers.length) {
      const [used, ...others] = sorted.containers;
      for (const other of others) said.push(`${other.name} is left out: one disk image at a time; ${used.name} is used.`);
      setFiles(inputs.container, [used]);
      chosen.container = used;
      versions.container++;
      notice.textContent = used.size > LIMIT ? `${used.name} is ${mib(used.size)}: larger than 256 MiB, which the page does not open.` : '';
    }
    if (sorted.patches.length) {
      const [used, ...others] = sorted.patches;
      for (const other of others) said.push(`${other.name} is left out: one patch at a time; ${used.name} is used.`);
      setFiles(inputs.patch, [used]);
      chosen.patch = used;
      versions.patch++;
    }
    if (sorted.edited.length || asEdited) {
      const { edited, said: namesSaid } = sortEdited(sorted.edited);
      editedSaid = namesSaid;
      if (!asEdited) setFiles(inputs.edited, sorted.edited);
      chosen.edited = edited;
      versions.edited++;
    }
    say({ sorted: said, edited: editedSaid });
    schedule();
  }

  // What the page said of the files it was given: of the last files
  // sorted, and of the edited files in use.
  let notesSaid = { sorted: [], edited: [] };
  function say(said) {
    notesSaid = said;
    notes.replaceChildren(...said.sorted.concat(said.edited).map((line) => element('li', {}, line)));
  }

  function editedChosen() {
    filesGiven(Array.from(inputs.edited.files), true);
  }

  function patchChosen() {
    say({ sorted: [], edited: notesSaid.edited });
    chosen.patch = inputs.patch.files[0] || null;
    versions.patch++;
    schedule();
  }

  inputs.container.addEventListener('change', containerChosen);
  inputs.image.addEventListener('change', settingsChanged);
  inputs.form.addEventListener('change', settingsChanged);
  inputs.edited.addEventListener('change', editedChosen);
  inputs.patch.addEventListener('change', patchChosen);
  $('#choices').addEventListener('submit', (event) => event.preventDefault());

  // Choosing the same file again runs again: the input forgets its file
  // when it is opened (so that the same file is a change), and takes it
  // back when the choice is cancelled.
  for (const input of [inputs.container, inputs.edited, inputs.patch]) {
    let before = null;
    input.addEventListener('click', () => {
      before = input.files;
      input.value = '';
    });
    input.addEventListener('cancel', () => {
      if (before) input.files = before;
    });
  }

  // Files dropped anywhere on the page are sorted by what they are.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (!files || !files.length) return;
    filesGiven(Array.from(files), false);
  });

  if (!inputs.container.files.length) document.body.setAttribute('data-done', '');
})();
