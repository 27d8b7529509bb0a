// The page: runs the web modules of the programs on the files chosen, each
// run in a fresh module instance whose working directory holds those files
// under their own names, and shows what each run printed, byte for byte
// decoded, and the files it made. Nothing is sent anywhere.
'use strict';
(function () {
  const LIMIT = 256 * 1024 * 1024;
  const WORK = '/run';
  // The steps in the order of their sections: a program, and for
  // zelvorin-patch its mode.
  const STEPS = ['zelvorin-info', 'zelvorin', 'zelvorin-pack', 'zelvorin-patch:create', 'zelvorin-patch:apply'];
  const FACTORIES = {
    'zelvorin': 'Zelvorin',
    'zelvorin-info': 'ZelvorinInfo',
    'zelvorin-pack': 'ZelvorinPack',
    'zelvorin-patch': 'ZelvorinPatch',
  };
  const TITLES = {
    'zelvorin-info': 'Check and digests',
    'zelvorin': 'Extracted files',
    'zelvorin-pack': 'Edited files put back',
    'zelvorin-patch:create': 'Patch made',
    'zelvorin-patch:apply': 'Patch applied',
  };

  // The modules carry their WebAssembly inside; given fetch, they would
  // first try to fetch it from its data: URL. The page fetches nothing.
  window.fetch = undefined;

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

  // Blob URLs of each program's section, revoked when it is replaced.
  const urls = new Map();
  let generation = 0;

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

  // ---- one run in a fresh module instance.
  function collector() {
    const chunks = [];
    let current = [];
    const take = (byte) => {
      if (byte === null) return;
      current.push(byte & 0xff);
      if (current.length >= 65536) { chunks.push(Uint8Array.from(current)); current = []; }
    };
    take.bytes = () => {
      const last = Uint8Array.from(current);
      const total = chunks.reduce((sum, c) => sum + c.length, 0) + last.length;
      const bytes = new Uint8Array(total);
      let at = 0;
      for (const c of chunks.concat([last])) { bytes.set(c, at); at += c.length; }
      return bytes;
    };
    return take;
  }

  // files: [[path relative to the working directory, Uint8Array]]
  async function run(program, args, files) {
    const stdout = collector();
    const stderr = collector();
    let status = null;
    const factory = window[FACTORIES[program]];
    if (typeof factory !== 'function') {
      throw new Error(program + '.js is not loaded: it must lie next to this page');
    }
    const module = await factory({
      thisProgram: program,
      stdin: () => null,
      stdout,
      stderr,
      // Ending the program ends callMain, never the page.
      quit: (code, toThrow) => { throw toThrow; },
      onExit: (code) => { status = code; },
    });
    const FS = module.FS;
    FS.mkdir(WORK);
    for (const [path, data] of files) {
      const parts = path.split('/');
      let dir = WORK;
      for (const part of parts.slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile(WORK + '/' + path, data);
    }
    FS.chdir(WORK);
    const returned = module.callMain(args);
    if (status === null) status = returned;
    return { status, stdout: stdout.bytes(), stderr: stderr.bytes(), FS };
  }

  // Every file under DIR of the module's file system: [[relative name, bytes]].
  function listFiles(FS, dir, prefix) {
    const found = [];
    if (!FS.analyzePath(dir).exists) return found;
    for (const name of FS.readdir(dir).sort()) {
      if (name === '.' || name === '..') continue;
      const path = dir + '/' + name;
      const mode = FS.lstat(path).mode;
      if (FS.isDir(mode)) found.push(...listFiles(FS, path, prefix + name + '/'));
      else if (FS.isFile(mode)) found.push([prefix + name, FS.readFile(path)]);
    }
    return found;
  }

  // ---- sections.
  function element(tag, attributes, text) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, value);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // A step's section: section[data-program=PROGRAM], with data-mode for
  // zelvorin-patch's two.
  function sectionOf(step) {
    const [program, mode] = step.split(':');
    const selector = `section[data-program="${program}"]` + (mode ? `[data-mode="${mode}"]` : '');
    return runs.querySelector(selector);
  }

  function clearSection(step) {
    for (const url of urls.get(step) || []) URL.revokeObjectURL(url);
    urls.delete(step);
    const old = sectionOf(step);
    if (old) old.remove();
  }

  function blobLink(step, data, name, attributes) {
    const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    if (!urls.has(step)) urls.set(step, []);
    urls.get(step).push(url);
    const link = element('a', Object.assign({ href: url, download: name }, attributes || {}), name);
    return link;
  }

  function quote(arg) {
    return /^[A-Za-z0-9_./=-]+$/.test(arg) ? arg : "'" + arg.replace(/'/g, "'\\''") + "'";
  }

  // Places a section for STEP in the fixed order of the steps.
  function newSection(step, args) {
    clearSection(step);
    const [program, mode] = step.split(':');
    const attributes = { 'data-program': program, 'aria-busy': 'true' };
    if (mode) attributes['data-mode'] = mode;
    const section = element('section', attributes);
    section.dataset.step = step;
    section.append(element('h2', {}, TITLES[step]));
    section.append(element('p', { class: 'command' }, '$ ' + [program].concat(args).map(quote).join(' ')));
    const order = STEPS.indexOf(step);
    const after = Array.from(runs.children).find(
      (child) => STEPS.indexOf(child.dataset.step) > order);
    runs.insertBefore(section, after || null);
    return section;
  }

  function statusLine(section, status) {
    const line = element('p', { class: 'status-line ' + (status === 0 ? 'ok' : 'bad') });
    line.append('Exit status ');
    line.append(element('output', { class: 'status' }, String(status)));
    line.append(status === 0 ? ' (success)' : ' (see the messages)');
    section.append(line);
  }

  function streams(section, result, folded) {
    const stderrText = decode(result.stderr);
    const stdoutText = decode(result.stdout);
    const err = element('pre', { class: 'stderr', 'aria-label': 'messages (standard error)' }, stderrText);
    if (stderrText) section.append(element('h3', {}, 'Messages'));
    section.append(err);
    const out = element('pre', { class: 'stdout', 'aria-label': 'output (standard output)' }, stdoutText);
    if (folded) {
      const details = element('details');
      details.append(element('summary', {}, folded));
      details.append(out);
      section.append(details);
    } else {
      if (stdoutText) section.append(element('h3', {}, 'Output'));
      section.append(out);
    }
    return stdoutText;
  }

  function failure(section, error) {
    section.append(element('p', { class: 'bad' }, 'The run could not be made: ' + (error && error.message || error)));
  }

  function stemOf(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // The form is the user's choice, never guessed from the name: the same
  // option as on the command line, and outputs of the input's form.
  function formArgs(state) {
    return state.form === 'raw' ? ['-f', 'raw'] : [];
  }
  function outputName(state, what) {
    return stemOf(state.name) + '-' + what + (state.form === 'raw' ? '.2d' : '.d88');
  }

  // ---- the four runs.
  async function runInfo(state) {
    const args = ['--hash', ...formArgs(state), state.name];
    const section = newSection('zelvorin-info', args);
    try {
      const result = await run('zelvorin-info', args, [[state.name, state.bytes]]);
      if (state.generation !== generation) return;
      statusLine(section, result.status);
      const text = decode(result.stdout);
      const summary = element('ul', { class: 'summary' });
      for (const line of text.split('\n')) {
        if (line.startsWith('image') || line.startsWith('result:')) {
          const item = element('li', {}, line);
          if (line.startsWith('result:')) item.className = result.status === 0 ? 'ok' : 'bad';
          summary.append(item);
        }
      }
      if (summary.children.length) section.append(summary);
      streams(section, result, 'The full listing, with the digests');
    } catch (error) {
      failure(section, error);
    }
    section.removeAttribute('aria-busy');
  }

  async function runExtract(state) {
    const args = [...formArgs(state), '-i', state.image, '-d', 'out', state.name];
    const section = newSection('zelvorin', args);
    try {
      const result = await run('zelvorin', args, [[state.name, state.bytes]]);
      if (state.generation !== generation) return;
      statusLine(section, result.status);
      const files = listFiles(result.FS, WORK + '/out', '');
      if (files.length) {
        section.append(element('h3', {}, `The files of out/ (${files.length})`));
        const list = element('ul', { id: 'files' });
        for (const [name, data] of files) {
          const item = element('li');
          item.append(blobLink('zelvorin', data, name.replace(/\//g, '_')));
          item.append(element('span', { class: 'size' }, ` ${data.length} bytes`));
          list.append(item);
        }
        section.append(list);
        const zipName = stemOf(state.name) + '.zip';
        const zip = makeZip(files.map(([name, data]) => ({ name, data })));
        const line = element('p', { class: 'zip' });
        line.append('All of them as one ZIP: ');
        line.append(blobLink('zelvorin', zip, zipName, { id: 'zip' }));
        section.append(line);
      }
      streams(section, result);
    } catch (error) {
      failure(section, error);
    }
    section.removeAttribute('aria-busy');
  }

  function madeLink(step, section, result, name, what, id) {
    if (result.status !== 0) return;
    let data;
    try { data = result.FS.readFile(WORK + '/' + name); } catch (e) { return; }
    const line = element('p', { class: 'made' });
    line.append(what + ': ');
    line.append(blobLink(step, data, name, { id }));
    line.append(element('span', { class: 'size' }, ` ${data.length} bytes`));
    section.append(line);
  }

  function editedFiles(state) {
    const files = [[state.name, state.bytes]];
    for (const [name, data] of state.edited) files.push(['edited/' + name, data]);
    return files;
  }

  async function runPack(state) {
    const output = outputName(state, 'packed');
    const args = [...formArgs(state), '-i', state.image, '-d', 'edited', '-o', output, state.name];
    const section = newSection('zelvorin-pack', args);
    try {
      const result = await run('zelvorin-pack', args, editedFiles(state));
      if (state.generation !== generation) return;
      statusLine(section, result.status);
      if (result.status !== 0) {
        section.append(element('p', { class: 'bad' },
          'The edited files cannot be put back; the reasons are below.'));
      }
      madeLink('zelvorin-pack', section, result, output, 'The container with the edited files', 'packed');
      streams(section, result);
    } catch (error) {
      failure(section, error);
    }
    section.removeAttribute('aria-busy');
  }

  // The patch of the same edit, as zelvorin-patch --create writes it.
  async function runCreate(state) {
    const output = stemOf(state.name) + '-patch.zip';
    const args = ['--create', ...formArgs(state), '-i', state.image, '-d', 'edited', '-o', output, state.name];
    const section = newSection('zelvorin-patch:create', args);
    try {
      const result = await run('zelvorin-patch', args, editedFiles(state));
      if (state.generation !== generation) return;
      statusLine(section, result.status);
      if (result.status !== 0) {
        section.append(element('p', { class: 'bad' },
          'No patch can be made of the edited files; the reasons are below.'));
      }
      madeLink('zelvorin-patch:create', section, result, output, 'The patch, to share in place of the disk', 'made-patch');
      streams(section, result);
    } catch (error) {
      failure(section, error);
    }
    section.removeAttribute('aria-busy');
  }

  async function runApply(state) {
    const output = outputName(state, 'patched');
    const args = ['--apply', ...formArgs(state), '-i', state.image, '-o', output, state.patchName, state.name];
    const section = newSection('zelvorin-patch:apply', args);
    try {
      if (state.patchName === state.name) {
        throw new Error('the patch and the container have the same name; rename one of them');
      }
      const files = [[state.name, state.bytes], [state.patchName, state.patch]];
      const result = await run('zelvorin-patch', args, files);
      if (state.generation !== generation) return;
      statusLine(section, result.status);
      if (result.status !== 0) {
        section.append(element('p', { class: 'bad' },
          'The patch cannot be applied; the reasons are below.'));
      }
      madeLink('zelvorin-patch:apply', section, result, output, 'The patched container', 'patched');
      streams(section, result);
    } catch (error) {
      failure(section, error);
    }
    section.removeAttribute('aria-busy');
  }

  // ---- reading the inputs.
  async function readFile(file) {
    return new Uint8Array(await file.arrayBuffer());
  }

  function mib(size) {
    return (size / 1024 / 1024).toFixed(1) + ' MiB';
  }

  // Which runs an input starts: the container, its form or the image
  // number all that can run; the edited files the pack; the patch the patch.
  async function changed(which) {
    const mine = ++generation;
    document.body.removeAttribute('data-done');
    notice.textContent = '';
    try {
      const file = inputs.container.files[0];
      if (!file) {
        for (const step of STEPS) clearSection(step);
        notice.textContent = 'Choose a container first.';
        return;
      }
      if (file.size > LIMIT) {
        for (const step of STEPS) clearSection(step);
        notice.textContent = `${file.name} is ${mib(file.size)}: larger than 256 MiB, which the page does not open.`;
        return;
      }
      const state = {
        generation: mine,
        name: file.name,
        form: inputs.form.value === 'raw' ? 'raw' : 'd88',
        image: inputs.image.value.trim() || '0',
        bytes: await readFile(file),
      };
      const wanted = which === 'edited' ? ['zelvorin-pack', 'zelvorin-patch:create']
        : which === 'patch' ? ['zelvorin-patch:apply'] : STEPS;
      const tasks = [];
      if (wanted.includes('zelvorin-info')) tasks.push(runInfo);
      if (wanted.includes('zelvorin')) tasks.push(runExtract);
      if (wanted.includes('zelvorin-pack')) {
        if (inputs.edited.files.length) {
          state.edited = [];
          for (const edited of inputs.edited.files) state.edited.push([edited.name, await readFile(edited)]);
          tasks.push(runPack, runCreate);
        } else {
          clearSection('zelvorin-pack');
          clearSection('zelvorin-patch:create');
        }
      }
      if (wanted.includes('zelvorin-patch:apply')) {
        if (inputs.patch.files.length) {
          state.patchName = inputs.patch.files[0].name;
          state.patch = await readFile(inputs.patch.files[0]);
          tasks.push(runApply);
        } else {
          clearSection('zelvorin-patch:apply');
        }
      }
      // One after another: each run blocks the page while it runs.
      for (const task of tasks) {
        if (mine !== generation) return;
        await task(state);
      }
    } catch (error) {
      if (mine === generation) notice.textContent = 'The files could not be read: ' + (error && error.message || error);
    } finally {
      if (mine === generation) document.body.setAttribute('data-done', '');
    }
  }

  inputs.container.addEventListener('change', () => changed('container'));
  inputs.image.addEventListener('change', () => changed('image'));
  inputs.form.addEventListener('change', () => changed('form'));
  inputs.edited.addEventListener('change', () => changed('edited'));
  inputs.patch.addEventListener('change', () => changed('patch'));
  $('#choices').addEventListener('submit', (event) => event.preventDefault());

  // A container dropped anywhere on the page is the container chosen.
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
    const transfer = new DataTransfer();
    transfer.items.add(files[0]);
    inputs.container.files = transfer.files;
    changed('container');
  });
})();
