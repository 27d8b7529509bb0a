// The page: runs the web modules of the programs on the files chosen, each
// run in a fresh module instance whose working directory holds those files
// under their own names, and shows what each run printed, byte for byte
// decoded, and the files it made. Nothing is sent anywhere. It speaks
// the language language.js chose, and so do the programs it runs; the
// reader's switch runs everything again in the other.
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
  const { tr, trPlural, parts } = window.ZelvorinLanguage;
  const language = window.ZelvorinLanguage.current;
  // What each step says while it runs: its heading, the line that says it
  // is under way (with how much it has read), and its progress bar's name.
  const WORKING = {
    'zelvorin-info': {
      heading: () => tr('Checking the disk and computing its digests…'),
      busy: () => tr('working… checking the disk and computing its digests'),
      read: (read) => tr('working… checking the disk and computing its digests: {read} read', { read }),
      bar: () => tr('Checking the disk and computing its digests: where in the file it reads'),
    },
    'zelvorin': {
      heading: () => tr('Getting the files out…'),
      busy: () => tr('working… getting the files out'),
      read: (read) => tr('working… getting the files out: {read} read', { read }),
      bar: () => tr('Getting the files out: where in the file it reads'),
    },
    'zelvorin-pack': {
      heading: () => tr('Putting the edited files back…'),
      busy: () => tr('working… putting the edited files back'),
      read: (read) => tr('working… putting the edited files back: {read} read', { read }),
      bar: () => tr('Putting the edited files back: where in the file it reads'),
    },
    'zelvorin-patch:create': {
      heading: () => tr('Making the patch…'),
      busy: () => tr('working… making the patch'),
      read: (read) => tr('working… making the patch: {read} read', { read }),
      bar: () => tr('Making the patch: where in the file it reads'),
    },
    'zelvorin-patch:apply': {
      heading: () => tr('Applying the patch…'),
      busy: () => tr('working… applying the patch'),
      read: (read) => tr('working… applying the patch: {read} read', { read }),
      bar: () => tr('Applying the patch: where in the file it reads'),
    },
  };

  // The heading of a step that does not run: the disk holds no files.
  const NOT_RUN = {
    'zelvorin-pack': () => tr('Not put back: the disk chosen in 1 holds none of the files'),
    'zelvorin-patch:create': () => tr('No patch made: the disk chosen in 1 holds none of the files'),
    'zelvorin-patch:apply': () => tr('Patch not applied: the disk chosen in 1 holds none of the files'),
  };
  // ... and where the image number chosen is not in the container.
  const NOT_THERE = {
    'zelvorin-pack': (values) => tr('Not put back: image {image} is not in {name}', values),
    'zelvorin-patch:create': (values) => tr('No patch made: image {image} is not in {name}', values),
    'zelvorin-patch:apply': (values) => tr('Patch not applied: image {image} is not in {name}', values),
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

  const runner = window.ZelvorinRunner.start();
  const { makeZip, zipEntries, zipEntryBytes, crc32 } = window.ZelvorinZip;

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
  // The extraction's verdict for the current container: a disk or not;
  // and for 'not there', the image number and how many it holds.
  let verdict = null;
  let absent = null;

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
    // (Split, not a regular expression with a quote in it, which xgettext
    // would read as the start of a string.)
    return /^[A-Za-z0-9_./=-]+$/.test(arg) ? arg : "'" + arg.split("'").join("'\\''") + "'";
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
      section.append(element('h2', {}, WORKING[step].heading()));
    }
    section.classList.add('stale');
    section.setAttribute('aria-busy', 'true');
    // Its files are of the choices before: no longer to be had.
    for (const link of section.querySelectorAll('a[href]')) link.removeAttribute('href');
    if (!section.querySelector('.working')) {
      section.prepend(element('p', { class: 'working' }, WORKING[step].busy()));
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
    const shown = element('output', { class: 'status' }, String(status));
    line.append(...parts(status === 0 && !refused ? tr('Exit status {status} (success)') : tr('Exit status {status}'),
      { status: shown }));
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
    if (stderrText) box.append(element('h3', {}, tr('Messages')));
    box.append(element('pre', { class: 'stderr', tabindex: '0', 'aria-label': tr('{program}: messages (standard error)', { program }) }, stderrText));
    if (stdoutText) box.append(element('h3', {}, tr('Output')));
    box.append(element('pre', { class: 'stdout', tabindex: '0', 'aria-label': tr('{program}: output (standard output)', { program }) }, stdoutText));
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
    const button = element('button', { type: 'button', class: 'raw-choice' }, tr("Read it as a raw 2D image (It is: 'raw')"));
    button.addEventListener('click', () => {
      inputs.form.value = 'raw';
      inputs.form.dispatchEvent(new Event('change'));
    });
    section.append(button);
  }

  // The container of zelvorin-info --json's document, or null where the
  // document cannot be read.
  function documentOf(result) {
    try {
      return JSON.parse(lenient.decode(result.stdout)).containers[0] || null;
    } catch (error) {
      return null;
    }
  }

  // The job of that document for the image chosen: the check's summary,
  // and where the extraction was refused, what it says why.
  function documentJob(state) {
    return {
      program: 'zelvorin-info',
      args: ['--json', ...formArgs(state), '-i', state.image, state.name],
      inputs: [[state.name, chosen.container]],
      files: [],
      collect: [],
    };
  }

  // What the check found wrong, from the document: sectors missing or
  // short, and sectors recorded with a read error (read all the same).
  function faultsOf(check) {
    const outputs = check.outputs || [];
    const load = check.load;
    return {
      missing: !load || load.sectors_read < load.sectors || outputs.some((output) => !output.read_whole),
      readError: !!load && load.notes.some((note) => note.read_error) || outputs.some((output) => output.read_error),
    };
  }

  // An image number that is not there: { image, count } of the images
  // CONTAINER holds, else null (also where it holds none: no disk). The
  // number is said as typed: the document's stops at 1000000.
  function notThere(container, typed) {
    const check = container && container.check;
    const count = container && (container.images || []).length;
    if (!check || check.there !== false || !count) return null;
    return { image: typed, count };
  }

  // An image number is a whole number from 0, as the programs take it.
  const WHOLE_NUMBER = /^[0-9]+$/;

  // No disk, by the document: none of the sectors zelvorin reads, or no
  // image at all (a file too short for one header).
  function noDiskIn(container) {
    return !!container && container.status === 2 && !!container.check &&
      (container.check.no_disk || !(container.images || []).length);
  }

  // What to choose instead of an image that is not there.
  function chooseImage(missing) {
    return missing.count > 1 ? tr('Choose an image number from 0 to {last} in step 1.', { last: missing.count - 1 })
      : tr('Choose image number 0 in step 1.');
  }

  // The check's summary, made of zelvorin-info --json's document: a line
  // for each image, for an incomplete check what was not read, and the
  // result last. None for a document that cannot be read.
  function summaryOf(container, name) {
    if (!container) return [];
    const hex = (byte) => byte.toString(16).toUpperCase().padStart(2, '0');
    const lines = [];
    const images = container.images || [];
    for (const image of images) {
      const index = image.index;
      if (!image.readable) {
        lines.push(tr('image {index}: its header cannot be read', { index }));
        continue;
      }
      const tracks = image.usable_tracks;
      if (image.raw) {
        lines.push(trPlural('image {index}: raw 2D image, {size} bytes, {count} track', 'image {index}: raw 2D image, {size} bytes, {count} tracks',
          tracks, { index, size: image.size }));
        continue;
      }
      // A list of what the header says, each part whole.
      const facts = [
        image.media_name ? tr('media {media} (0x{code})', { media: image.media_name, code: hex(image.media) })
          : tr('media 0x{code}', { code: hex(image.media) }),
        image.write_protect === 0 ? tr('not write-protected') : tr('write-protected (0x{code})', { code: hex(image.write_protect) }),
        image.size_ends_chain ? tr('{size} bytes (2^31 or more: the chain ends here)', { size: image.size })
          : trPlural('{count} byte', '{count} bytes', image.size),
        trPlural('{count} usable track', '{count} usable tracks', tracks),
      ];
      // TRANSLATORS: what stands between the parts of a list ("a, b, c").
      const comma = tr(', ');
      // TRANSLATORS: {facts} is what the image's header says (its media,
      // write protect, size and usable tracks, each a message of its own).
      lines.push(tr('image {index}: "{name}", {facts}', { index, name: image.name, facts: facts.join(comma) }));
    }
    const check = container.check;
    if (container.status === 1 || !check) return lines;
    if (!images.length) lines.push(tr('no image: the container holds no complete header'));
    const index = check.image;
    if (check.complete) {
      lines.push(tr('result: image {index} holds every sector zelvorin reads', { index }));
    } else if (check.no_disk && !images.length) {
      lines.push(tr('result: {name} holds no disk image (no complete header)', { name }));
    } else if (check.no_disk) {
      lines.push(tr('result: image {index} of {name} holds none of the sectors zelvorin reads: it is no disk image of this kind',
        { index, name }));
    } else if (!check.there) {
      lines.push(trPlural('result: image {index} is not there: the container holds {count} image',
        'result: image {index} is not there: the container holds {count} images', images.length, { index }));
    } else {
      if (check.selected === false) lines.push(tr('image {index} cannot be selected: zelvorin would write only zero bytes', { index }));
      if (check.load && check.load.sectors_read < check.load.sectors) {
        lines.push(trPlural('load: {read} of {count} sector read', 'load: {read} of {count} sectors read', check.load.sectors,
          { read: check.load.sectors_read }));
      }
      const readErrors = check.load ? check.load.notes.filter((note) => note.read_error).length : 0;
      if (readErrors) {
        lines.push(trPlural('load: {count} sector recorded with a read error', 'load: {count} sectors recorded with a read error',
          readErrors));
      }
      for (const output of check.outputs || []) {
        if (!output.read_whole) {
          lines.push(trPlural('{output}: {read} of {count} byte read', '{output}: {read} of {count} bytes read', output.bytes,
            { output: output.name, read: output.bytes_read }));
        } else if (output.read_error) {
          lines.push(tr('{output}: read whole, with a read error recorded', { output: output.name }));
        }
      }
      const faults = faultsOf(check);
      lines.push(faults.missing && faults.readError ? tr('result: sectors that zelvorin reads are missing, short or recorded with a read error')
        : faults.readError ? tr('result: sectors that zelvorin reads were recorded with a read error')
          : tr('result: sectors that zelvorin reads are missing or short'));
    }
    return lines;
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
      // Refused: the check's document says why (an image that is not
      // there, a file too short to be a disk); the check uses it again.
      next(state, names, [result]) {
        return result.status !== 0 ? documentJob(state) : null;
      },
      show(section, state, names, job, result, documentRun) {
        const files = result.outputs.map(([name, data]) => [name.slice(names.out.length + 1), data]);
        let container = null;
        if (documentRun) {
          state.document = documentRun;
          container = documentOf(documentRun.result);
        }
        const missing = result.status !== 0 ? notThere(container, state.image) : null;
        const noDisk = isNoDisk(result, files) || result.status !== 0 && noDiskIn(container);
        const name = state.name;
        verdict = noDisk ? 'no disk' : result.status === 0 ? 'disk' : missing ? 'not there' : 'refused';
        absent = missing;
        if (missing) {
          heading(section, missing.count > 1
            ? tr('Nothing extracted: image {image} is not in {name} (it holds images 0-{last})',
              { image: missing.image, name, last: missing.count - 1 })
            : tr('Nothing extracted: image {image} is not in {name} (it holds only image 0)', { image: missing.image, name }), false);
          plain(section, chooseImage(missing), false);
        } else if (noDisk) {
          heading(section, tr('Nothing extracted: {name} holds none of the files', { name }), false);
          plain(section, rawHint(state)
            ? tr('In image {image} of {name}, the sectors that zelvorin reads are missing (and those found, if any, ' +
              'are blank), so every file would hold only zero bytes. It is no D88 disk image of this kind, or has no ' +
              'such image. Choose another file, or, if this is a raw 2D image, choose \'raw\' under It is.', { image: state.image, name })
            : tr('In image {image} of {name}, the sectors that zelvorin reads are missing (and those found, if any, ' +
              'are blank), so every file would hold only zero bytes. It is no D88 disk image of this kind, or has no ' +
              'such image. Choose another file.', { image: state.image, name }), false);
          if (rawHint(state)) rawButton(section);
        } else if (result.status === 0) {
          heading(section, trPlural('Files extracted: {count} from {name}', 'Files extracted: {count} from {name}',
            files.length, { name }), true);
        } else {
          heading(section, tr('Nothing extracted: {name} was refused', { name }), false);
          plain(section, rawHint(state)
            ? tr('zelvorin could not read this file as a disk image; what it printed is folded below. ' +
              'Choose another file, or, if this is a raw 2D image, choose \'raw\' under It is.')
            : tr('zelvorin could not read this file as a disk image; what it printed is folded below. ' +
              'Choose another file.'), false);
          if (rawHint(state)) rawButton(section);
        }
        commandLine(section, 'zelvorin', job.args);
        statusLine(section, result.status, noDisk);
        if (result.status === 0 && !noDisk && files.length) {
          if (result.stderr.length) {
            plain(section, tr('Some sectors are missing, short or recorded with a read error: what zelvorin printed, folded below, ' +
              'says which files hold zero bytes, bytes left over from another sector, or bytes that may be wrong there. ' +
              'The check above names each sector.'), false);
          }
          const list = element('ul', { id: 'files' });
          for (const [file, data] of files) {
            const item = element('li');
            item.append(blobLink('zelvorin', data, file.replace(/\//g, '_')));
            item.append(sizeOf(data));
            list.append(item);
          }
          section.append(element('h3', {}, trPlural('The files ({count})', 'The files ({count})', files.length)));
          section.append(list);
          section.append(element('p', { class: 'hint' }, tr('ZD000, ZD001, ... are the records: the pieces of data that ' +
            'zelvorin finds on the disk, in the order they lie; VOICE.BIN, DRIVER1.BIN to DRIVER3.BIN and ZV000 to ZV004 ' +
            'are cut from fixed places of it.')));
          const zip = makeZip(files.map(([file, data]) => ({ name: file, data })));
          const line = element('p', { class: 'zip' });
          line.append(...parts(tr('All of them as one ZIP: {link}'),
            { link: blobLink('zelvorin', zip, stemOf(name) + '.zip', { id: 'zip' }) }));
          section.append(line);
        }
        streams(section, 'zelvorin', result, result.status === 0 && !noDisk ? tr('What zelvorin printed: a line per file')
          : tr('What zelvorin printed'));
        return noDisk ? tr('Nothing extracted from {name}: no disk image.', { name })
          : result.status === 0 ? trPlural('{count} file extracted from {name}.', '{count} files extracted from {name}.', files.length, { name })
            : missing ? tr('Nothing extracted: image {image} is not in {name}.', { image: missing.image, name })
              : tr('{name} refused.', { name });
      },
    },
    'zelvorin-info': {
      // Two runs: the document (--json) that the summary is made of, and
      // the listing with the digests, shown as the program wrote it.
      job(state) {
        const run = (args) => ({
          program: 'zelvorin-info',
          args,
          inputs: [[state.name, chosen.container]],
          files: [],
          collect: [],
        });
        const hash = run(['--hash', ...formArgs(state), '-i', state.image, state.name]);
        // The extraction, refused, may have run the document already.
        return state.document ? [hash] : [documentJob(state), hash];
      },
      show(section, state, names, jobs, results) {
        const [jsonJob, jsonResult] = jobs.length === 2 ? [jobs[0], results[0]] : [state.document.job, state.document.result];
        const job = jobs[jobs.length - 1];
        const result = results[results.length - 1];
        // Exit status 2: the check found sectors missing, short or with a
        // read error, or no image of that number; 1: the file could not be
        // read. The document tells which.
        const name = state.name;
        const container = documentOf(jsonResult);
        const check = result.status === 2 && container && container.check;
        const missing = check && notThere(container, state.image);
        const noDisk = !!check && !missing && (noDiskIn(container) || verdict === 'no disk');
        const faults = check && !missing && !noDisk ? faultsOf(check) : null;
        if (result.status === 0) {
          heading(section, tr('Checked: {name} holds every sector zelvorin reads', { name }), true);
        } else if (missing) {
          heading(section, missing.count > 1
            ? tr('Not checked: image {image} is not in {name} (it holds images 0-{last})',
              { image: missing.image, name, last: missing.count - 1 })
            : tr('Not checked: image {image} is not in {name} (it holds only image 0)', { image: missing.image, name }), false);
          plain(section, chooseImage(missing), false);
        } else if (noDisk) {
          heading(section, tr('Checked: {name} holds none of the files zelvorin extracts', { name }), false);
          plain(section, tr('The sectors that the files are cut from are not in it: it is no D88 disk image of this kind ' +
            '(see below what to choose instead).'), false);
        } else if (faults) {
          heading(section, faults.missing && faults.readError
            ? tr('Checked: sectors of {name} are missing or short, and others were recorded with a read error', { name })
            : faults.readError ? tr('Checked: sectors of {name} were recorded with a read error', { name })
              : tr('Checked: sectors of {name} are missing or short', { name }), false);
          if (faults.missing) {
            plain(section, tr('Some sectors that the files are cut from are not in this file (missing) or end early (short): ' +
              'the lines below and the full listing name them. The files still come out; there they hold zero bytes or ' +
              'bytes left over from another sector instead.'), false);
          }
          if (faults.readError) {
            plain(section, tr('Some sectors that the files are cut from were recorded with a read error when the disk was ' +
              'copied: the lines below and the full listing name them. The files still come out, but what they hold there ' +
              'may be wrong.'), false);
          }
        } else {
          heading(section, tr('Not checked: {name} could not be read', { name }), false);
        }
        commandLine(section, 'zelvorin-info', jsonJob.args);
        commandLine(section, 'zelvorin-info', job.args);
        statusLine(section, result.status);
        const summary = element('ul', { class: 'summary' });
        for (const line of summaryOf(container, name)) summary.append(element('li', {}, line));
        if (summary.children.length) section.append(summary);
        streams(section, 'zelvorin-info', result, tr('The full listing, with the digests'));
        return result.status === 0 ? tr('Check done.')
          : missing ? tr('Not checked: image {image} is not in {name}.', { image: missing.image, name })
            : check ? tr('The check found problems.') : tr('{name} could not be checked.', { name });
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
        heading(section, made ? tr('Edited files put back') : tr('Not put back: the edited files were refused'), !!made);
        if (!made) {
          plain(section, tr('No disk image was made. What zelvorin-pack printed, folded below, names each file and why it cannot go back ' +
            '(a file that grew or shrank, a change where the disk holds no sector, or a change that would alter another file). ' +
            'Put back the file as it came out, or change it within its own bytes, and choose the edited files again.'), false);
        }
        commandLine(section, 'zelvorin-pack', job.args);
        statusLine(section, result.status);
        if (made) madeLine(section, 'zelvorin-pack', tr('The disk image with the edited files: {link}'), made, 'packed');
        streams(section, 'zelvorin-pack', result, made ? null : tr('What zelvorin-pack printed'));
        return made ? tr('Edited files put back.') : tr('Edited files refused.');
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
        heading(section, made ? tr('Patch made') : tr('No patch made: the edit was refused'), !!made);
        if (made) {
          plain(section, tr('Share the patch in place of the disk: anyone with their own copy of the same disk applies it (step 3).'), true);
        } else {
          plain(section, tr('No patch was made: what zelvorin-patch printed, folded below, says why (the edited files change nothing, or cannot be put back). ' +
            'Choose the edited files again once they are as you want them.'), false);
        }
        commandLine(section, 'zelvorin-patch', job.args);
        statusLine(section, result.status);
        if (made) madeLine(section, 'zelvorin-patch:create', tr('The patch: {link}'), made, 'made-patch');
        streams(section, 'zelvorin-patch', result, made ? null : tr('What zelvorin-patch printed'));
        return made ? tr('Patch made.') : tr('No patch made.');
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
      // Refused: whether the patch file itself is damaged, for the words.
      async inspect([result]) {
        if (result.status !== 0) result.damaged = await patchDamaged(chosen.patch);
      },
      show(section, state, names, job, result) {
        const made = result.status === 0 && result.outputs.find(([name]) => name === names.patched);
        const patch = chosen.patch.name;
        heading(section, made ? tr('Patch applied')
          : result.damaged ? tr('Patch refused: {patch} is damaged or cut short', { patch })
            : tr('Patch refused: {patch} does not apply to {name}', { patch, name: state.name }), !!made);
        if (result.damaged) {
          plain(section, tr('Nothing was written. {patch} cannot be read whole (or is no patch): what zelvorin-patch printed, ' +
            'folded below, says where. Choose the patch file again, or download it again.', { patch }), false);
        } else if (!made) {
          plain(section, tr('Nothing was written. The patch applies only to a disk whose files it changes hold the bytes it was made from; ' +
            'what zelvorin-patch printed, folded below, says which file differs. Check that the disk and the patch are of the same game and version, ' +
            'and choose the right image number or form in step 1.'), false);
        }
        commandLine(section, 'zelvorin-patch', job.args);
        statusLine(section, result.status);
        if (made) madeLine(section, 'zelvorin-patch:apply', tr('The patched disk image: {link}'), made, 'patched');
        streams(section, 'zelvorin-patch', result, made ? null : tr('What zelvorin-patch printed'));
        return made ? tr('Patch applied.') : result.damaged ? tr('Patch refused: the patch file is damaged.') : tr('Patch refused.');
      },
    },
  };

  // WORDS name the link as {link}.
  function madeLine(section, step, words, [name, data], id) {
    const line = element('p', { class: 'made' });
    line.append(...parts(words, { link: blobLink(step, data, name, { id }) }));
    line.append(sizeOf(data));
    section.append(line);
  }

  function sizeOf(data) {
    return element('span', { class: 'size' }, ' ' + trPlural('{count} byte', '{count} bytes', data.length));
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
      tell(() => tr('Choose the disk image in step 1 first.'));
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
        if (!WHOLE_NUMBER.test(current.image)) {
          // Nothing runs: every program would refuse the number itself.
          const section = freshSection(step);
          heading(section, tr('Not done: the image number {image} is not a whole number', { image: current.image }), false);
          plain(section, tr('Type a whole number in step 1: 0 is the first image of the container.'), false);
          shown[step] = key;
          continue;
        }
        if (step !== 'zelvorin' && step !== 'zelvorin-info' && (verdict === 'no disk' || verdict === 'not there')) {
          const section = freshSection(step);
          if (verdict === 'no disk') {
            heading(section, NOT_RUN[step](), false);
            plain(section, tr('Choose a disk image in step 1 first: the one chosen holds none of the sectors zelvorin reads.'), false);
          } else {
            heading(section, NOT_THERE[step]({ image: absent.image, name: current.name }), false);
            plain(section, chooseImage(absent), false);
          }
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
        // A step's job, or its jobs, run one after another, each in the
        // language the page speaks.
        const made = steps[step].job(current, names);
        const jobs = [].concat(made);
        for (const job of jobs) job.language = language();
        const results = [];
        let failure = null;
        const began = performance.now();
        running = { step, key, containerKey };
        const progress = (at, size, read) => {
          if (performance.now() - began > 500) progressOf(step, at, size, read);
        };
        const upToDate = () => keyOf(step) === key && versions.container === containerKey;
        try {
          for (const job of jobs) {
            results.push(await runner.run(job, progress));
            if (!upToDate()) break;
          }
          // A step may ask for one more run, given what the first gave.
          const more = upToDate() && steps[step].next && steps[step].next(current, names, results);
          if (more) {
            more.language = language();
            jobs.push(more);
            results.push(await runner.run(more, progress));
          }
          // And may read what it needs for its words.
          if (upToDate() && steps[step].inspect) await steps[step].inspect(results);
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
          heading(section, tr('The run could not be made'), false);
          plain(section, String(failure && failure.message || failure), false);
          if (failure && failure.detail) section.append(element('p', { class: 'hint' }, failure.detail));
          said.push(tr('A run failed.'));
        } else {
          said.push(Array.isArray(made) ? steps[step].show(section, current, names, jobs, results)
            : steps[step].show(section, current, names, made, results[0], results[1] ? { job: jobs[1], result: results[1] } : null));
        }
        shown[step] = key;
      }
    } finally {
      pumping = false;
    }
    // TRANSLATORS: two sentences said one after the other (Japanese puts
    // no space after its full stop).
    if (said.length) announce.textContent = said.reduce((all, next) => tr('{said} {next}', { said: all, next }));
    // Files still being sorted start a run of their own when they are.
    if (!sortsUnderWay) document.body.setAttribute('data-done', '');
  }

  function progressOf(step, at, size, read) {
    const section = sectionOf(step);
    const working = section && section.querySelector('.working');
    if (!working) return;
    let bar = section.querySelector('progress');
    if (!bar) {
      bar = element('progress', { 'aria-label': WORKING[step].bar() });
      working.after(bar);
    }
    bar.max = size;
    bar.value = at;
    working.textContent = WORKING[step].read(mib(read));
  }

  // ---- what a file is.

  // Whether FILE, chosen as the patch, is damaged or cut short, or is no
  // patch: no ZIP the page can read, no .bps file in it, an entry whose
  // bytes are not those its CRC32 gives, or a .bps whose own CRC32 (its
  // last 4 bytes, of every byte before them) does not match.
  async function patchDamaged(file) {
    if (!file || file.size > 64 * 1024 * 1024) return false;  // refused as too large, not as damaged
    const entries = await zipEntries(file).catch(() => null);
    const patches = (entries || []).filter((entry) => /\.bps$/i.test(entry.name));
    if (!patches.length) return true;
    for (const entry of patches) {
      let bytes;
      try {
        bytes = await zipEntryBytes(file, entry);
      } catch (error) {
        if (error && error.message === 'packed in a way the page does not read') return false;
        return true;
      }
      if (bytes.length !== entry.size || crc32(bytes) !== entry.crc) return true;
      const n = bytes.length;
      if (n < 19 || String.fromCharCode(bytes[0], bytes[1], bytes[2], bytes[3]) !== 'BPS1') return true;
      const own = (bytes[n - 4] | (bytes[n - 3] << 8) | (bytes[n - 2] << 16) | (bytes[n - 1] << 24)) >>> 0;
      if (crc32(bytes.subarray(0, n - 4)) !== own) return true;
    }
    return false;
  }
  async function looksLikeD88(file) {
    if (file.size < 0x20) return false;
    const head = new Uint8Array(await file.slice(0, 0x20).arrayBuffer());
    const media = head[0x1b];
    const size = head[0x1c] | (head[0x1d] << 8) | (head[0x1e] << 16) | (head[0x1f] << 24) >>> 0;
    return [0x00, 0x10, 0x20, 0x30, 0x40].includes(media) && (head[0x1a] === 0 || head[0x1a] === 0x10) && size >= 0x20;
  }

  function mib(size) {
    return tr('{size} MiB', { size: (size / 1024 / 1024).toFixed(1) });
  }

  // ---- the inputs.
  function containerChosen() {
    say({ sorted: [], edited: notesSaid.edited });
    const file = inputs.container.files[0] || null;
    chosen.container = file;
    versions.container++;
    tell(file && file.size > LIMIT ? tooLarge(file) : null);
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
        said.push(() => tr('{name} is left out: it is not named as a file zelvorin extracts (ZD000, VOICE.BIN, DRIVER1.BIN, ZV000, ...).',
          { name: file.name }));
        continue;
      }
      if (!byName.has(name)) byName.set(name, []);
      byName.get(name).push(file);
    }
    const edited = [];
    for (const [name, same] of byName) {
      if (same.length > 1) {
        said.push(() => bothSaid(same.map((f) => f.name), name));
        continue;
      }
      if (same[0].name !== name) {
        const given = same[0].name;
        said.push(() => tr('{given} is used as {name} (the browser renamed it when it was saved).', { given, name }));
      }
      edited.push({ name, file: same[0] });
    }
    return { edited, said };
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
      // A file named as an output is one, whatever its bytes hold.
      const named = outputNameOf(file.name);
      const entries = !named && !CONTAINER_NAME.test(file.name) ? await zipEntries(file).catch(() => null) : null;
      if (named) {
        sorted.edited.push(file);
      } else if (entries) {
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
            sorted.left.push(unreadableZip(file.name, error));
          }
        } else {
          sorted.left.push(() => tr('{name} is left out: a ZIP that holds neither a patch (.bps files) nor files named as zelvorin writes them.',
            { name: file.name }));
        }
      } else if (CONTAINER_NAME.test(file.name) || await looksLikeD88(file).catch(() => false)) {
        sorted.containers.push(file);
      } else {
        sorted.left.push(() => tr('{name} is left out: it is no disk image (.d88, .d77, .2d, or a D88 header), ' +
          'no patch and no file named as zelvorin writes them.', { name: file.name }));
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
      for (const other of others) {
        said.push(() => tr('{name} is left out: one disk image at a time; {used} is used.', { name: other.name, used: used.name }));
      }
      setFiles(inputs.container, [used]);
      chosen.container = used;
      versions.container++;
      tell(used.size > LIMIT ? tooLarge(used) : null);
    }
    if (sorted.patches.length) {
      const [used, ...others] = sorted.patches;
      for (const other of others) {
        said.push(() => tr('{name} is left out: one patch at a time; {used} is used.', { name: other.name, used: used.name }));
      }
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
  // sorted, and of the edited files in use; each a function that gives
  // the words, so that they are said again in another language.
  let notesSaid = { sorted: [], edited: [] };
  function say(said) {
    notesSaid = said;
    notes.replaceChildren(...said.sorted.concat(said.edited).map((words) => element('li', {}, words())));
  }

  // The notice: WORDS (a function that gives them), or none.
  let noticeSaid = null;
  function tell(words) {
    noticeSaid = words;
    notice.textContent = words ? words() : '';
  }

  function tooLarge(file) {
    return () => tr('{name} is {size}: larger than 256 MiB, which the page does not open.', { name: file.name, size: mib(file.size) });
  }

  // Two or more files given for one NAME; "VOICE.BIN and VOICE (1).BIN".
  function bothSaid(given, name) {
    if (given.length === 2) {
      return tr('{first} and {second} are both {name}: neither is used. Choose only the one you edited.',
        { first: given[0], second: given[1], name });
    }
    return trPlural('{names} and {last} are all {name}: none is used. Choose only the one you edited.',
      '{names} and {last} are all {name}: none is used. Choose only the one you edited.', given.length,
      { names: given.slice(0, -1).join(tr(', ')), last: given[given.length - 1], name });
  }

  // A ZIP of edited files one of which zip.js cannot read.
  function unreadableZip(name, error) {
    const reason = error && error.message;
    if (reason === 'damaged') return () => tr('{name} is left out: a file in it cannot be read (damaged).', { name });
    if (reason === 'packed in a way the page does not read') {
      return () => tr('{name} is left out: a file in it cannot be read (packed in a way the page does not read).', { name });
    }
    return () => tr('{name} is left out: a file in it cannot be read ({reason}).', { name, reason });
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

  // Another language: what the page said is said again in it, and every
  // run is made again, the programs speaking it too. Until they end, each
  // section shows only that it is under way, in the new language.
  window.ZelvorinLanguage.onChange(() => {
    say(notesSaid);
    tell(noticeSaid);
    announce.textContent = '';
    for (const step of STEPS) removeSection(step);
    versions.container++;
    schedule();
  });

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
