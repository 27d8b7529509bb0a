// The page's test: opens BUILD_DIR/web/index.html from file:// in headless
// Chromium (Debian's, found on PATH) and compares every run's streams,
// status and files with the native programs' of BUILD_DIR run with the same
// arguments in a scratch directory.
//
//   node web/page-test.mjs BUILD_DIR
//
// Screenshots of each state go to BUILD_DIR/web-test/.
import { chromium } from 'playwright-core';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const started = Date.now();
const build = process.argv[2];
if (!build) {
  process.stderr.write('usage: node web/page-test.mjs BUILD_DIR\n');
  process.exit(2);
}
const buildDir = path.resolve(build);
const pageFile = path.join(buildDir, 'web', 'index.html');
const shots = path.join(buildDir, 'web-test');
fs.rmSync(shots, { recursive: true, force: true });
fs.mkdirSync(shots, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvorin-page-'));

let passed = 0;
let failed = 0;
function check(ok, what, detail) {
  if (ok) {
    passed++;
  } else {
    failed++;
    process.stdout.write(`FAIL: ${what}${detail ? '\n' + detail : ''}\n`);
  }
}

function which(program) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, program);
    try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch (e) { /* next */ }
  }
  return null;
}

// The page's decoding: each line UTF-8 if it is, else Shift_JIS.
const utf8 = new TextDecoder('utf-8', { fatal: true });
const sjis = new TextDecoder('shift_jis');
function decode(bytes) {
  let text = '';
  let start = 0;
  while (start < bytes.length) {
    let end = bytes.indexOf(0x0a, start);
    end = end < 0 ? bytes.length : end + 1;
    const line = bytes.subarray(start, end);
    try { text += utf8.decode(line); } catch (e) { text += sjis.decode(line); }
    start = end;
  }
  return text;
}

// Runs a native program in a new scratch directory holding FILES
// ({ name: path or Buffer }); returns its streams, status and directory.
// In English (LC_ALL=C), or in Japanese as the page's modules run it:
// LANGUAGE=ja with the C.UTF-8 locale, no LC_* set.
let runs = 0;
function native(program, args, files, language) {
  const dir = path.join(scratch, `native-${++runs}`);
  fs.mkdirSync(dir);
  for (const [name, source] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), Buffer.isBuffer(source) ? source : fs.readFileSync(source));
  }
  const env = { ...process.env, LC_ALL: 'C' };
  if (language === 'ja') {
    for (const name of Object.keys(env)) if (name.startsWith('LC_')) delete env[name];
    Object.assign(env, { LANG: 'C.UTF-8', LANGUAGE: 'ja' });
  }
  const result = spawnSync(path.join(buildDir, program), args, {
    cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], env,
  });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr, dir };
}

// The raw form of a D88 container's first image of 80 standard tracks:
// the data of sector R of track index t at t * 4096 + (R - 1) * 256.
function rawOf(d88) {
  const raw = Buffer.alloc(327680);
  for (let t = 0; t < 80; t++) {
    let at = d88.readUInt32LE(0x20 + 4 * t);
    if (at === 0) continue;
    const records = d88.readUInt16LE(at + 4);
    for (let i = 0; i < records && at + 16 <= d88.length; i++) {
      const [c, h, r, n] = d88.subarray(at, at + 4);
      const length = d88.readUInt16LE(at + 14);
      if (c === t >> 1 && h === t % 2 && n === 1 && r >= 1 && r <= 16) {
        d88.copy(raw, t * 4096 + (r - 1) * 256, at + 16, at + 16 + Math.min(length, 256));
      }
      at += 16 + length;
    }
  }
  return raw;
}

// PROGRAM is a program's name, or zelvorin-patch:create / :apply.
function sectionSelector(program) {
  const [name, mode] = program.split(':');
  return `section[data-program="${name}"]` + (mode ? `[data-mode="${mode}"]` : '');
}

async function section(page, program) {
  return page.evaluate((selector) => {
    const node = document.querySelector(selector);
    if (!node) return null;
    const text = (selector) => {
      const found = node.querySelector(selector);
      return found ? found.textContent : null;
    };
    return { stdout: text('pre.stdout'), stderr: text('pre.stderr'), status: text('output.status') };
  }, sectionSelector(program));
}

async function compareSection(page, program, expected, what) {
  const shown = await section(page, program);
  if (!shown) { check(false, `${what}: no section for ${program}`); return; }
  check(shown.stdout === decode(expected.stdout), `${what}: standard output`,
    `page:\n${shown.stdout}\nnative:\n${decode(expected.stdout)}`);
  check(shown.stderr === decode(expected.stderr), `${what}: standard error`,
    `page:\n${shown.stderr}\nnative:\n${decode(expected.stderr)}`);
  check(shown.status === String(expected.status), `${what}: exit status`,
    `page ${shown.status}, native ${expected.status}`);
}

// Sets the files of an input and waits until the runs it started have ended.
async function choose(page, selector, files) {
  await page.evaluate(() => document.body.removeAttribute('data-done'));
  await page.setInputFiles(selector, files);
  await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
}

async function chooseForm(page, form) {
  await page.evaluate(() => document.body.removeAttribute('data-done'));
  await page.selectOption('select#form', form);
  await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
}

// Drops FILES ([name, path]) on the page, as a person drags them from a
// folder, and waits until the runs they started have ended.
async function drop(page, files) {
  const payload = files.map(([name, file]) => [name, fs.readFileSync(file).toString('base64')]);
  await page.evaluate(() => document.body.removeAttribute('data-done'));
  await page.evaluate((payload) => {
    const transfer = new DataTransfer();
    for (const [name, data] of payload) {
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    }
    document.querySelector('footer').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, payload);
  await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
}

async function download(page, selector) {
  if (process.env.DEBUG) process.stdout.write(`download ${selector}\n`);
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  const saved = await file.path();
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(saved) };
}

// axe-core's serious and critical violations of the page as it stands.
const axeSource = fs.readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');
async function accessible(page, what) {
  if (!await page.evaluate(() => typeof window.axe === 'object')) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'], preload: false });
    return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  check(violations.length === 0, `${what}: no serious or critical axe-core violation`, violations.join('\n'));
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(shots, name + '.png'), fullPage: true });
}

async function main() {
  const executablePath = which('chromium');
  if (!executablePath) throw new Error('chromium is not on PATH (apt-get install chromium)');
  if (!fs.existsSync(pageFile)) throw new Error(`${pageFile} is missing: cmake --build ${build} --target web`);

  // The inputs: the sample, its files with 5 bytes of VOICE.BIN changed, a
  // patch of that edit, a file that cannot be put back, and a container
  // whose image name is markup.
  const inputs = path.join(scratch, 'inputs');
  fs.mkdirSync(inputs);
  const sample = path.join(inputs, 'sample.d88');
  spawnSync(path.join(buildDir, 'make_d88'), ['sample', sample], { stdio: 'inherit' });
  const extracted = native('zelvorin', ['-i', '0', '-d', 'out', 'sample.d88'], { 'sample.d88': sample });
  const editedDir = path.join(inputs, 'edited');
  fs.mkdirSync(editedDir);
  const voice = fs.readFileSync(path.join(extracted.dir, 'out', 'VOICE.BIN'));
  Buffer.from('EDITS').copy(voice, 100);
  const edited = path.join(editedDir, 'VOICE.BIN');
  fs.writeFileSync(edited, voice);
  const made = native('zelvorin-patch', ['--create', '-d', 'edited', '-o', 'fix.zip', 'sample.d88'],
    { 'sample.d88': sample, 'edited/VOICE.BIN': edited });
  check(made.status === 0, 'the native patch is made', decode(made.stderr));
  const patch = path.join(inputs, 'fix.zip');
  fs.copyFileSync(path.join(made.dir, 'fix.zip'), patch);
  const shortDir = path.join(inputs, 'short');
  fs.mkdirSync(shortDir);
  const short = path.join(shortDir, 'VOICE.BIN');
  fs.writeFileSync(short, voice.subarray(0, 10));
  const evil = path.join(inputs, 'evil.d88');
  const evilBytes = fs.readFileSync(sample);
  evilBytes.fill(0, 0, 17);
  Buffer.from('<script>alert(1)').copy(evilBytes, 0);
  fs.writeFileSync(evil, evilBytes);
  // The sample's disk as a raw image: the 327,680 bytes zelvorin loads
  // (the sample holds every sector).
  const raw = path.join(inputs, 'sample.2d');
  const loaded = native('zelvorin-info', ['--hash', 'sample.d88'], { 'sample.d88': sample });
  check(/the disk zelvorin loads from image 0, 327680 bytes/.test(decode(loaded.stdout)), 'the sample loads whole');
  fs.writeFileSync(raw, rawOf(fs.readFileSync(sample)));

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvorin-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    acceptDownloads: true,
    locale: 'en-US',
    viewport: { width: 1280, height: 900 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    const requests = [];
    const problems = [];
    page.on('request', (request) => requests.push(request.url()));
    page.on('pageerror', (error) => problems.push('page error: ' + error.message));
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warning') problems.push(`console ${message.type()}: ${message.text()}`);
    });
    page.on('dialog', (dialog) => { problems.push('dialog: ' + dialog.message()); dialog.dismiss(); });

    await page.goto(pathToFileURL(pageFile).href);
    await shot(page, '01-empty');
    check(await page.locator('input#image').inputValue() === '0', 'the image number is 0 at first');

    // The container: the check and the extraction.
    await choose(page, 'input#container', [sample]);
    await shot(page, '02-container');
    await compareSection(page, 'zelvorin-info',
      native('zelvorin-info', ['--hash', 'sample.d88'], { 'sample.d88': sample }), 'zelvorin-info --hash');
    const summary = await page.$$eval('section[data-program="zelvorin-info"] .summary li', (items) => items.map((i) => i.textContent));
    check(summary.length >= 2 && summary[0].startsWith('image 0:') && summary.at(-1).startsWith('result:'),
      'the check shows each image and its verdict first', JSON.stringify(summary));
    await compareSection(page, 'zelvorin', extracted, 'zelvorin -i 0 -d out');

    const nativeFiles = fs.readdirSync(path.join(extracted.dir, 'out')).sort();
    const links = await page.$$eval('#files a[download]', (as) => as.map((a) => a.getAttribute('download')));
    check(JSON.stringify(links.slice().sort()) === JSON.stringify(nativeFiles), 'one link per extracted file',
      `page ${links}\nnative ${nativeFiles}`);
    // Chromium asks before the eleventh download of a page: the page is
    // loaded again for every few.
    for (const [index, name] of links.entries()) {
      if (index > 0 && index % 6 === 0) {
        await page.reload();
        await choose(page, 'input#container', [sample]);
      }
      const got = await download(page, `#files a[download="${name}"]`);
      const want = path.join(extracted.dir, 'out', name);
      check(got.name === name && fs.existsSync(want) && got.bytes.equals(fs.readFileSync(want)), `download ${name}`);
    }
    const zip = await download(page, 'a#zip');
    check(zip.name === 'sample.zip', 'the ZIP is named after the container', zip.name);
    const zipFile = path.join(scratch, 'sample.zip');
    fs.writeFileSync(zipFile, zip.bytes);
    const tested = spawnSync('unzip', ['-t', zipFile], { encoding: 'utf8' });
    check(tested.status === 0, 'unzip -t accepts the ZIP', tested.stdout + tested.stderr);
    const listed = spawnSync('unzip', ['-Z1', zipFile], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean).sort();
    check(JSON.stringify(listed) === JSON.stringify(nativeFiles), 'the ZIP holds exactly the files', listed.join(' '));
    const unzipped = path.join(scratch, 'unzipped');
    spawnSync('unzip', ['-q', '-d', unzipped, zipFile]);
    for (const name of nativeFiles) {
      const inside = path.join(unzipped, name);
      check(fs.existsSync(inside) && fs.readFileSync(inside).equals(fs.readFileSync(path.join(extracted.dir, 'out', name))),
        `the ZIP's ${name}`);
    }

    // A pack round trip.
    await choose(page, 'input#edited', [edited]);
    await shot(page, '03-packed');
    const packed = native('zelvorin-pack', ['-i', '0', '-d', 'edited', '-o', 'sample-packed.d88', 'sample.d88'],
      { 'sample.d88': sample, 'edited/VOICE.BIN': edited });
    check(packed.status === 0, 'the native pack is made', decode(packed.stderr));
    await compareSection(page, 'zelvorin-pack', packed, 'zelvorin-pack');
    const container = await download(page, 'section[data-program="zelvorin-pack"] a#packed');
    check(container.name === 'sample-packed.d88' &&
      container.bytes.equals(fs.readFileSync(path.join(packed.dir, 'sample-packed.d88'))),
    'the packed container is the native pack\'s');
    // The same choice made the patch, as zelvorin-patch --create does.
    const created = native('zelvorin-patch', ['--create', '-i', '0', '-d', 'edited', '-o', 'sample-patch.zip', 'sample.d88'],
      { 'sample.d88': sample, 'edited/VOICE.BIN': edited });
    check(created.status === 0, 'the native patch is made for the page', decode(created.stderr));
    await compareSection(page, 'zelvorin-patch:create', created, 'zelvorin-patch --create');
    const madePatch = await download(page, 'section[data-program="zelvorin-patch"][data-mode="create"] a#made-patch');
    check(madePatch.name === 'sample-patch.zip' &&
      madePatch.bytes.equals(fs.readFileSync(path.join(created.dir, 'sample-patch.zip'))),
    'the patch made in the page is zelvorin-patch --create\'s', madePatch.name);
    const appliedMade = native('zelvorin-patch', ['--apply', '-o', 'fixed.d88', 'made.zip', 'sample.d88'],
      { 'sample.d88': sample, 'made.zip': madePatch.bytes });
    check(appliedMade.status === 0 &&
      fs.readFileSync(path.join(appliedMade.dir, 'fixed.d88')).equals(container.bytes),
    'the patch made in the page applies natively and gives the packed container', decode(appliedMade.stderr));

    // A patch applied.
    await choose(page, 'input#patch', [patch]);
    await shot(page, '04-patched');
    const applied = native('zelvorin-patch', ['--apply', '-i', '0', '-o', 'sample-patched.d88', 'fix.zip', 'sample.d88'],
      { 'sample.d88': sample, 'fix.zip': patch });
    check(applied.status === 0, 'the native patch applies', decode(applied.stderr));
    await compareSection(page, 'zelvorin-patch:apply', applied, 'zelvorin-patch --apply');
    const patched = await download(page, 'section[data-program="zelvorin-patch"][data-mode="apply"] a#patched');
    check(patched.name === 'sample-patched.d88' &&
      patched.bytes.equals(fs.readFileSync(path.join(applied.dir, 'sample-patched.d88'))),
    'the patched container is the native one');

    // A pack that is refused shows its reasons and offers no container.
    await choose(page, 'input#edited', [short]);
    await shot(page, '05-refused');
    const refused = native('zelvorin-pack', ['-i', '0', '-d', 'edited', '-o', 'sample-packed.d88', 'sample.d88'],
      { 'sample.d88': sample, 'edited/VOICE.BIN': short });
    check(refused.status !== 0 && refused.stderr.length > 0, 'the native pack is refused');
    await compareSection(page, 'zelvorin-pack', refused, 'a refused zelvorin-pack');
    check(await page.locator('section[data-program="zelvorin-pack"] a#packed').count() === 0,
      'a refused pack offers no container');

    // An edited file the browser renamed is used as its own name, and said;
    // two files for one name are refused, naming both.
    const renamedDir = path.join(inputs, 'renamed');
    fs.mkdirSync(renamedDir);
    const renamed = path.join(renamedDir, 'VOICE (1).BIN');
    fs.copyFileSync(edited, renamed);
    await choose(page, 'input#edited', [renamed]);
    await compareSection(page, 'zelvorin-pack', packed, 'a renamed edited file');
    const renamedSaid = await page.textContent('#notes');
    check(renamedSaid.includes('VOICE (1).BIN is used as VOICE.BIN'), 'the renamed file is said', renamedSaid);
    await choose(page, 'input#edited', [edited, renamed]);
    const both = await page.textContent('#notes');
    check(both.includes('VOICE.BIN and VOICE (1).BIN'), 'two files for one name are named', both);
    check(await page.locator('section[data-program="zelvorin-pack"], section[data-mode="create"]').count() === 0,
      'two files for one name are not packed');
    await page.setInputFiles('input#patch', [patch]);
    await choose(page, 'input#edited', [edited]);
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of [1280, 390]) {
        await page.setViewportSize({ width, height: 900 });
        await page.click('section[data-program="zelvorin-info"] details summary');
        await accessible(page, `${width} px, ${scheme}`);
        await page.click('section[data-program="zelvorin-info"] details summary');
      }
    }
    await page.emulateMedia({ colorScheme: 'light' });
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.setInputFiles('input#patch', []);

    // An image number that is not there.
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.fill('input#image', '5');
    await page.press('input#image', 'Tab');
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    await compareSection(page, 'zelvorin',
      native('zelvorin', ['-i', '5', '-d', 'out', 'sample.d88'], { 'sample.d88': sample }), 'zelvorin -i 5');
    // The check is of the same image, and every step says it is not there.
    await compareSection(page, 'zelvorin-info',
      native('zelvorin-info', ['--hash', '-i', '5', 'sample.d88'], { 'sample.d88': sample }), 'zelvorin-info -i 5');
    const absentSaid = await page.evaluate(() => ({
      headings: Array.from(document.querySelectorAll('#runs h2'), (h) => h.textContent),
      announce: document.getElementById('announce').textContent,
    }));
    check(JSON.stringify(absentSaid) === JSON.stringify({
      headings: ['Not checked: image 5 is not in sample.d88 (it holds only image 0)',
        'Nothing extracted: image 5 is not in sample.d88 (it holds only image 0)',
        'Not put back: image 5 is not in sample.d88', 'No patch made: image 5 is not in sample.d88'],
      announce: 'Nothing extracted: image 5 is not in sample.d88. Not checked: image 5 is not in sample.d88.',
    }), 'an image that is not there is said so in every step', JSON.stringify(absentSaid));
    // A number that is no whole number runs nothing, and says so.
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.fill('input#image', '-1');
    await page.press('input#image', 'Tab');
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    const wrongSaid = await page.evaluate(() => Array.from(document.querySelectorAll('#runs h2'), (h) => h.textContent));
    check(wrongSaid.length === 4 && wrongSaid.every((h) => h === 'Not done: the image number -1 is not a whole number'),
      'an image number that is no whole number is said so in every step', JSON.stringify(wrongSaid));
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.fill('input#image', '0');
    await page.press('input#image', 'Tab');
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });

    // The same disk as a raw 2D image, read so when the form is chosen:
    // every run gets -f raw, and the outputs are raw images.
    // Loaded again: Chromium asks before a page's eleventh download.
    await page.reload();
    await chooseForm(page, 'raw');
    await choose(page, 'input#edited', [edited]);
    await choose(page, 'input#patch', [patch]);
    await choose(page, 'input#container', [raw]);
    await shot(page, '06-raw');
    await compareSection(page, 'zelvorin-info',
      native('zelvorin-info', ['--hash', '-f', 'raw', 'sample.2d'], { 'sample.2d': raw }), 'zelvorin-info -f raw');
    const rawExtracted = native('zelvorin', ['-f', 'raw', '-i', '0', '-d', 'out', 'sample.2d'], { 'sample.2d': raw });
    await compareSection(page, 'zelvorin', rawExtracted, 'zelvorin -f raw');
    check(decode(rawExtracted.stdout) === decode(extracted.stdout), 'the raw image gives the D88\'s lines');
    const rawPacked = native('zelvorin-pack', ['-f', 'raw', '-i', '0', '-d', 'edited', '-o', 'sample-packed.2d', 'sample.2d'],
      { 'sample.2d': raw, 'edited/VOICE.BIN': edited });
    check(rawPacked.status === 0, 'the native raw pack is made', decode(rawPacked.stderr));
    await compareSection(page, 'zelvorin-pack', rawPacked, 'zelvorin-pack -f raw');
    const rawContainer = await download(page, 'section[data-program="zelvorin-pack"] a#packed');
    check(rawContainer.name === 'sample-packed.2d' &&
      rawContainer.bytes.equals(fs.readFileSync(path.join(rawPacked.dir, 'sample-packed.2d'))),
    'the packed raw image is the native pack\'s', rawContainer.name);
    const rawApplied = native('zelvorin-patch', ['--apply', '-f', 'raw', '-i', '0', '-o', 'sample-patched.2d', 'fix.zip', 'sample.2d'],
      { 'sample.2d': raw, 'fix.zip': patch });
    check(rawApplied.status === 0, 'the native patch applies to the raw image', decode(rawApplied.stderr));
    await compareSection(page, 'zelvorin-patch:apply', rawApplied, 'zelvorin-patch --apply -f raw');
    const rawPatched = await download(page, 'section[data-program="zelvorin-patch"][data-mode="apply"] a#patched');
    check(rawPatched.name === 'sample-patched.2d' && rawPatched.bytes.equals(rawContainer.bytes),
      'the patched raw image is the packed one', rawPatched.name);
    await chooseForm(page, 'd88');

    // A name that is markup stays text.
    await choose(page, 'input#container', [evil]);
    await shot(page, '07-markup');
    await compareSection(page, 'zelvorin-info',
      native('zelvorin-info', ['--hash', 'evil.d88'], { 'evil.d88': evil }), 'zelvorin-info of a markup name');
    const scripts = await page.$$eval('#runs script, #runs *', (nodes) =>
      nodes.filter((node) => !['SECTION', 'H2', 'H3', 'P', 'OUTPUT', 'PRE', 'UL', 'LI', 'A', 'SPAN', 'DETAILS', 'SUMMARY', 'BUTTON', 'PROGRESS'].includes(node.tagName)).map((node) => node.tagName));
    check(scripts.length === 0, 'no element is made from program output', scripts.join(' '));
    const first = await page.$eval('section[data-program="zelvorin-info"] .summary li', (li) => li.textContent);
    check(first.includes('"<script>alert(1)"'), 'the markup name is shown as text', first);

    // One state: choices made while earlier runs go on leave only the
    // latest file's results, each section the native program's for it.
    const truncated = path.join(inputs, 'truncated.d88');
    fs.writeFileSync(truncated, fs.readFileSync(sample).subarray(0, 200000));
    const big = path.join(inputs, 'big.d88');
    fs.writeFileSync(big, Buffer.concat([fs.readFileSync(sample), Buffer.alloc(40 * 1024 * 1024, 0xe5)]));
    await page.reload();
    // From the choice of big.d88 on, no section that is not marked out of
    // date may show anything of an earlier run.
    const watchSuperseded = () => page.evaluate(() => {
      window.seen = [];
      window.watching = false;
      document.addEventListener('change', (event) => {
        const file = event.target.files && event.target.files[0];
        if (window.watching || !file || file.name !== 'big.d88') return;
        window.watching = true;
        new MutationObserver(() => {
          for (const node of document.querySelectorAll('#runs section:not(.stale)')) window.seen.push(node.textContent);
        }).observe(document.getElementById('runs'), { subtree: true, childList: true, characterData: true, attributes: true });
      }, true);
    });
    const nothingSuperseded = async (what, earlier) => {
      const seen = await page.evaluate(() => window.seen);
      const wrong = seen.filter((text) => text.includes(earlier) || text.includes('could not be made'));
      check(seen.length > 0 && wrong.length === 0, what + ': no result of a superseded run is shown', wrong.slice(0, 2).join('\n'));
    };
    await watchSuperseded();
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.setInputFiles('input#container', [truncated]);
    await page.setInputFiles('input#container', [big]);
    await page.setInputFiles('input#edited', [edited]);
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 60000 });
    await shot(page, '08-superseded');
    const latest = async (what) => {
      await compareSection(page, 'zelvorin-info', native('zelvorin-info', ['--hash', 'big.d88'], { 'big.d88': big }), what + ': the check');
      await compareSection(page, 'zelvorin', native('zelvorin', ['-i', '0', '-d', 'out', 'big.d88'], { 'big.d88': big }), what + ': the extraction');
      const stale = await page.$$eval('section[aria-busy], section.stale, .working', (nodes) => nodes.length);
      check(stale === 0, what + ': nothing is left marked out of date', String(stale));
      const texts = await page.$eval('#runs', (node) => node.textContent);
      check(!texts.includes('truncated.d88') && !texts.includes('sample.d88'), what + ': no earlier file is named', texts.slice(0, 300));
    };
    await latest('a container chosen while another runs');
    await nothingSuperseded('a container chosen while another runs', 'truncated.d88');
    await compareSection(page, 'zelvorin-pack',
      native('zelvorin-pack', ['-i', '0', '-d', 'edited', '-o', 'big-packed.d88', 'big.d88'], { 'big.d88': big, 'edited/VOICE.BIN': edited }),
      'edited files chosen while the container runs: the pack');
    await compareSection(page, 'zelvorin-patch:create',
      native('zelvorin-patch', ['--create', '-i', '0', '-d', 'edited', '-o', 'big-patch.zip', 'big.d88'], { 'big.d88': big, 'edited/VOICE.BIN': edited }),
      'edited files chosen while the container runs: the patch made');
    // The same with a patch: applied to the latest container only.
    await page.reload();
    await watchSuperseded();
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.setInputFiles('input#container', [sample]);
    await page.setInputFiles('input#patch', [patch]);
    await page.setInputFiles('input#container', [big]);
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 60000 });
    await latest('a patch chosen while the container runs');
    await nothingSuperseded('a patch chosen while the container runs', 'sample.d88');
    // While a new run goes on, the sections it replaces offer none of the
    // earlier files.
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.setInputFiles('input#container', [sample]);
    const staleNow = await page.$$eval('section.stale', (nodes) => nodes.map((node) => node.querySelectorAll('a[href]').length));
    check(staleNow.length >= 2 && staleNow.every((count) => count === 0), 'a section out of date offers none of its files', JSON.stringify(staleNow));
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 60000 });
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.setInputFiles('input#container', [big]);
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 60000 });
    await compareSection(page, 'zelvorin-patch:apply',
      native('zelvorin-patch', ['--apply', '-i', '0', '-o', 'big-patched.d88', 'fix.zip', 'big.d88'], { 'big.d88': big, 'fix.zip': patch }),
      'a patch chosen while the container runs: the patch applied');
    await choose(page, 'input#edited', [edited]);
    check(await page.locator('section[data-program="zelvorin-pack"]').count() === 1, 'edited files chosen are packed');
    await choose(page, 'input#edited', []);
    check(await page.locator('section[data-program="zelvorin-pack"], section[data-mode="create"]').count() === 0,
      'no pack or patch made is shown once the edited files are taken away');
    // The page never blocks: the programs run in a worker, and a long run
    // shows its progress. The 40 MiB of the big container take the check
    // well over half a second.
    await page.reload();
    await page.evaluate(() => {
      window.watched = { gap: 0, progress: false, stop: false };
      let last = performance.now();
      const tick = (now) => {
        window.watched.gap = Math.max(window.watched.gap, now - last);
        last = now;
        if (!window.watched.stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      new MutationObserver(() => {
        if (document.querySelector('section progress')) window.watched.progress = true;
      }).observe(document.body, { subtree: true, childList: true });
    });
    await choose(page, 'input#container', [big]);
    const watched = await page.evaluate(() => { window.watched.stop = true; return window.watched; });
    check(watched.gap < 200, 'no gap between animation frames reaches 200 ms during a long run', `${watched.gap.toFixed(0)} ms`);
    check(watched.progress, 'a long run shows a progress element');
    check(await page.locator('section progress, .working').count() === 0, 'the progress goes when the run ends');
    await page.setInputFiles('input#patch', [patch]);
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 60000 });

    // The same file again runs again.
    const before = await page.$eval('a#zip', (a) => a.href);
    // As a person does: the file dialogue opened again, the same file chosen.
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    const [dialogue] = await Promise.all([page.waitForEvent('filechooser'), page.click('input#container')]);
    await dialogue.setFiles([big]);
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    const after = await page.$eval('a#zip', (a) => a.href);
    check(before !== after, 'choosing the same file again runs again');
    await page.setInputFiles('input#patch', []);

    // A file that is no disk is refused: no file links, no ZIP, and no
    // pack; one of the raw size gets the raw form one click away.
    const notes = path.join(inputs, 'notes.txt');
    fs.writeFileSync(notes, 'These are notes, not a disk.\n'.repeat(40));
    await choose(page, 'input#edited', [edited]);
    await choose(page, 'input#container', [notes]);
    await shot(page, '09-no-disk');
    await compareSection(page, 'zelvorin', native('zelvorin', ['-i', '0', '-d', 'out', 'notes.txt'], { 'notes.txt': notes }), 'a file that is no disk');
    check(await page.locator('#files a, a#zip').count() === 0, 'a file that is no disk gives no file links and no ZIP');
    check(await page.locator('a#packed, a#made-patch').count() === 0, 'a file that is no disk is not packed or patched');
    await page.setInputFiles('input#edited', []);
    const rawAsD88 = path.join(inputs, 'sample-raw.d88');
    fs.copyFileSync(raw, rawAsD88);
    await choose(page, 'input#container', [rawAsD88]);
    check(await page.locator('#files a, a#zip').count() === 0, 'a raw image read as D88 gives no file links');
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.click('section[data-program="zelvorin"] button.raw-choice');
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    check(await page.locator('select#form').inputValue() === 'raw', 'the raw choice sets It is to raw');
    await compareSection(page, 'zelvorin',
      native('zelvorin', ['-f', 'raw', '-i', '0', '-d', 'out', 'sample-raw.d88'], { 'sample-raw.d88': raw }), 'the raw choice runs -f raw');
    check(await page.locator('#files a').count() === 12, 'the raw choice gives the file links');
    // A blank disk holds every sector: its files of zero bytes are its own.
    const blank = path.join(inputs, 'blank.2d');
    fs.writeFileSync(blank, Buffer.alloc(327680));
    await choose(page, 'input#container', [blank]);
    check(await page.locator('#files a').count() === 9 && await page.locator('a#zip').count() === 1,
      'a blank disk is no refusal: its files are there');
    await chooseForm(page, 'd88');

    // What the check says is what it found: sectors recorded with a read
    // error (all read) are no missing ones, and the notice says the check
    // found problems; a file too short for one image header is no disk.
    const headings = () => page.evaluate(() => ({
      check: document.querySelector('section[data-program="zelvorin-info"] h2').textContent,
      extraction: document.querySelector('section[data-program="zelvorin"] h2').textContent,
      announce: document.getElementById('announce').textContent,
    }));
    const damagedBytes = fs.readFileSync(sample);
    damagedBytes[damagedBytes.readUInt32LE(0x20 + 4 * 3) + 8] = 0xb0;  // track 3's first sector: a data CRC error
    const readErrors = path.join(inputs, 'damaged.d88');
    fs.writeFileSync(readErrors, damagedBytes);
    const cutShort = path.join(inputs, 'short.d88');
    fs.writeFileSync(cutShort, fs.readFileSync(sample).subarray(0, 687));
    for (const [file, want] of [
      [truncated, { check: 'Checked: sectors of truncated.d88 are missing or short',
        extraction: 'Files extracted: 12 from truncated.d88', announce: '12 files extracted from truncated.d88. The check found problems.' }],
      [readErrors, { check: 'Checked: sectors of damaged.d88 were recorded with a read error',
        extraction: 'Files extracted: 12 from damaged.d88', announce: '12 files extracted from damaged.d88. The check found problems.' }],
      [cutShort, { check: 'Checked: short.d88 holds none of the files zelvorin extracts',
        extraction: 'Nothing extracted: short.d88 holds none of the files', announce: 'Nothing extracted from short.d88: no disk image. The check found problems.' }],
    ]) {
      await choose(page, 'input#container', [file]);
      const got = await headings();
      check(JSON.stringify(got) === JSON.stringify(want), `${path.basename(file)}: what the check found`, JSON.stringify(got));
    }
    check(await page.locator('#files a, a#zip').count() === 0, 'a file too short for a header gives no file links');
    const shortResult = await page.$eval('section[data-program="zelvorin-info"] ul.summary li:last-child', (li) => li.textContent);
    check(shortResult === 'result: short.d88 holds no disk image (no complete header)',
      'a file too short for a header: the result line zelvorin-info gives', shortResult);

    // A patch that is damaged or cut short is said as such, not as one
    // that does not apply to this disk.
    await choose(page, 'input#container', [sample]);
    const patchBytes = fs.readFileSync(patch);
    const crcBroken = Buffer.from(patchBytes);
    for (let at = 0; at + 30 < crcBroken.length && crcBroken.readUInt32LE(at) === 0x04034b50;) {
      const nameLength = crcBroken.readUInt16LE(at + 26);
      const data = at + 30 + nameLength + crcBroken.readUInt16LE(at + 28);
      if (crcBroken.toString('latin1', at + 30, at + 30 + nameLength).endsWith('.bps')) { crcBroken[data + 2] ^= 0x55; break; }
      at = data + crcBroken.readUInt32LE(at + 18);
    }
    fs.mkdirSync(path.join(scratch, 'bad'));
    for (const [name, bytes] of [['crc.zip', crcBroken], ['cut.zip', patchBytes.subarray(0, 300)]]) {
      const bad = path.join(scratch, 'bad', name);
      fs.writeFileSync(bad, bytes);
      await choose(page, 'input#patch', [bad]);
      await compareSection(page, 'zelvorin-patch:apply',
        native('zelvorin-patch', ['--apply', '-i', '0', '-o', 'sample-patched.d88', name, 'sample.d88'], { 'sample.d88': sample, [name]: bad }),
        `a damaged patch ${name}`);
      const said = await page.$eval('section[data-mode="apply"] h2', (h) => h.textContent);
      check(said === `Patch refused: ${name} is damaged or cut short`, `a damaged patch ${name} is said as one`, said);
    }
    // A sound patch refused (applied before) is one that does not apply.
    const packedFile = path.join(scratch, 'bad', 'sample-packed.d88');
    fs.writeFileSync(packedFile, container.bytes);
    await choose(page, 'input#patch', [patch]);
    await choose(page, 'input#container', [packedFile]);
    const refusedSaid = await page.$eval('section[data-mode="apply"] h2', (h) => h.textContent);
    check(refusedSaid === 'Patch refused: fix.zip does not apply to sample-packed.d88', 'a sound patch refused does not apply', refusedSaid);
    await page.setInputFiles('input#patch', []);

    // Files dropped together are sorted by what they are: a disk image by
    // its name, a patch, a ZIP of edited files (deflated, under a folder),
    // and a file that is none of these, named and left out.
    await page.reload();
    const editedZip = path.join(scratch, 'edits.zip');
    fs.mkdirSync(path.join(scratch, 'zipped', 'mine'), { recursive: true });
    fs.copyFileSync(edited, path.join(scratch, 'zipped', 'mine', 'VOICE.BIN'));
    spawnSync('zip', ['-q', '-r', editedZip, 'mine'], { cwd: path.join(scratch, 'zipped') });
    await drop(page, [['fix.zip', patch], ['notes.txt', notes], ['edits.zip', editedZip], ['sample.d88', sample]]);
    await shot(page, '10-dropped');
    await compareSection(page, 'zelvorin', extracted, 'a dropped mix: the disk image');
    await compareSection(page, 'zelvorin-pack', packed, 'a dropped mix: the ZIP of edited files');
    await compareSection(page, 'zelvorin-patch:apply', applied, 'a dropped mix: the patch');
    const dropSaid = await page.textContent('#notes');
    check(/notes\.txt is left out: it is no disk image/.test(dropSaid), 'a dropped file that is none of these is named, with the reason', dropSaid);
    check(await page.$eval('input#container', (i) => i.files[0] && i.files[0].name) === 'sample.d88', 'the dropped disk image is the one chosen');
    // The page's own ZIP of the extracted files, dropped, is edited files.
    await drop(page, [['sample.zip', zipFile]]);
    const allFiles = {};
    for (const name of nativeFiles) allFiles['edited/' + name] = path.join(extracted.dir, 'out', name);
    await compareSection(page, 'zelvorin-pack',
      native('zelvorin-pack', ['-i', '0', '-d', 'edited', '-o', 'sample-packed.d88', 'sample.d88'], { 'sample.d88': sample, ...allFiles }),
      'the page\'s own ZIP dropped');
    // Two for one name are refused, naming both; a damaged container
    // without a disk image's name is known by its D88 header.
    await drop(page, [['VOICE.BIN', edited], ['VOICE (1).BIN', edited]]);
    const twoSaid = await page.textContent('#notes');
    check(twoSaid.includes('VOICE.BIN and VOICE (1).BIN'), 'two dropped files for one name are named', twoSaid);
    check(await page.locator('section[data-program="zelvorin-pack"]').count() === 0, 'two dropped files for one name are not packed');
    const damaged = path.join(inputs, 'damaged.img');
    fs.copyFileSync(truncated, damaged);
    await drop(page, [['damaged.img', damaged], ['sample.d88', sample]]);
    check(await page.$eval('input#container', (i) => i.files[0] && i.files[0].name) === 'damaged.img',
      'a dropped file with a D88 header is a disk image');
    check((await page.textContent('#notes')).includes('sample.d88 is left out: one disk image at a time'), 'a second disk image dropped is named');
    await compareSection(page, 'zelvorin', native('zelvorin', ['-i', '0', '-d', 'out', 'damaged.img'], { 'damaged.img': truncated }),
      'a dropped damaged container');
    await choose(page, 'input#container', [sample]);
    check(!(await page.textContent('#notes')).includes('one disk image at a time'), 'a disk image chosen ends what was said of the last drop');

    // Work folders never clash with the names of the files chosen: a
    // container named edited has its edited files in edited-2.
    fs.mkdirSync(path.join(inputs, 'clash'));
    const clash = path.join(inputs, 'clash', 'edited');
    fs.copyFileSync(sample, clash);
    await choose(page, 'input#container', [clash]);
    await choose(page, 'input#edited', [edited]);
    await compareSection(page, 'zelvorin-pack',
      native('zelvorin-pack', ['-i', '0', '-d', 'edited-2', '-o', 'edited-packed.d88', 'edited'],
        { 'edited': sample, 'edited-2/VOICE.BIN': edited }), 'a container named edited');
    check(await page.locator('a#packed').count() === 1, 'a container named edited is packed');
    const outClash = path.join(inputs, 'clash', 'out');
    fs.copyFileSync(sample, outClash);
    await choose(page, 'input#container', [outClash]);
    await compareSection(page, 'zelvorin', native('zelvorin', ['-i', '0', '-d', 'out-2', 'out'], { 'out': sample }), 'a container named out');
    check(await page.locator('#files a').count() === 12, 'a container named out gives its files');
    await page.setInputFiles('input#edited', []);

    // A container larger than 256 MiB is not opened (a sparse file).
    const large = path.join(inputs, 'large.d88');
    fs.closeSync(fs.openSync(large, 'w'));
    fs.truncateSync(large, 256 * 1024 * 1024 + 1);
    await choose(page, 'input#container', [large]);
    await shot(page, '10-too-large');
    const said = await page.textContent('#notice');
    check(/larger than 256 MiB/.test(said), 'a container over 256 MiB is refused', said);
    check(await page.locator('section[data-program]').count() === 0, 'a refused container runs nothing');

    // Narrow.
    await page.setViewportSize({ width: 360, height: 800 });
    await choose(page, 'input#container', [sample]);
    await shot(page, '11-narrow');
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth);
    check(overflow <= 360, 'nothing is wider than 360 px', `scroll width ${overflow}`);

    // Where no worker can be had, the page runs the programs itself.
    const plain = await context.newPage();
    plain.on('pageerror', (error) => problems.push('page error without a worker: ' + error.message));
    await plain.addInitScript(() => { delete window.Worker; });
    await plain.goto(pathToFileURL(pageFile).href);
    await choose(plain, 'input#container', [sample]);
    await compareSection(plain, 'zelvorin', extracted, 'without a worker: zelvorin -i 0 -d out');
    await choose(plain, 'input#edited', [edited]);
    await compareSection(plain, 'zelvorin-pack', packed, 'without a worker: zelvorin-pack');
    check(plain.workers().length === 0 && page.workers().length === 1, 'only the page with workers runs one');
    await plain.close();

    check(requests.some((url) => url.endsWith('/zelvorin-patch.js')), 'the requests are seen', requests.join('\n'));
    // blob: URLs are the page's own: the worker's code and the downloads.
    const foreign = requests.filter((url) => !url.startsWith('file://') && !url.startsWith('blob:'));
    check(foreign.length === 0, 'no request but file:// and blob: URLs', foreign.join('\n'));
    check(problems.length === 0, 'no error in the page', problems.join('\n'));
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  await inJapanese(executablePath, { sample, short, inputs });
}

const JAPANESE = /[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]/;

// The page in Japanese: chosen from the browser's languages, switched and
// remembered, its words from the catalog and the programs' own output in
// Japanese, accessible with its lang set.
async function inJapanese(executablePath, { sample, short, inputs }) {
  catalogsChecked();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvorin-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    locale: 'ja-JP',
    viewport: { width: 1280, height: 900 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const problems = [];
  const watch = (page, what) => {
    page.on('pageerror', (error) => problems.push(`${what}: page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warning') problems.push(`${what}: console ${message.type()}: ${message.text()}`);
    });
  };
  try {
    const page = context.pages()[0] || await context.newPage();
    watch(page, 'in Japanese');
    await page.goto(pathToFileURL(pageFile).href);
    const words = () => page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      legend: document.getElementById('step-1').textContent,
      pressed: document.querySelector('#languages [aria-pressed="true"]').dataset.language,
    }));
    const japanese = { lang: 'ja', title: 'zelvorin: ブラウザで扱う D88 ディスクイメージ', legend: '1. ディスクからファイルを取り出す', pressed: 'ja' };
    const english = { lang: 'en', title: 'zelvorin: D88 disk images in the browser', legend: '1. Get the files out of a disk', pressed: 'en' };
    check(JSON.stringify(await words()) === JSON.stringify(japanese), 'navigator language ja: the page is in Japanese',
      JSON.stringify(await words()));

    // The programs speak Japanese: their output is the native programs'
    // in Japanese, which is not their English.
    const sampleFiles = { 'sample.d88': sample };
    // The edited file as a browser renames a second download: said in a note.
    fs.mkdirSync(path.join(scratch, 'ja'));
    const renamedShort = path.join(scratch, 'ja', 'VOICE (1).BIN');
    fs.copyFileSync(short, renamedShort);
    const noteSaid = {
      ja: 'VOICE (1).BIN を VOICE.BIN として使います (保存したときにブラウザが名前を変えたものです)。',
      en: 'VOICE (1).BIN is used as VOICE.BIN (the browser renamed it when it was saved).',
    };
    const infoJa = native('zelvorin-info', ['--hash', 'sample.d88'], sampleFiles, 'ja');
    const infoEn = native('zelvorin-info', ['--hash', 'sample.d88'], sampleFiles);
    check(decode(infoJa.stdout).includes('結果: ') && !infoJa.stdout.equals(infoEn.stdout), 'the native check speaks Japanese');
    const refusedFiles = { 'sample.d88': sample, 'edited/VOICE.BIN': short };
    const packArgs = ['-i', '0', '-d', 'edited', '-o', 'sample-packed.d88', 'sample.d88'];
    const refusedJa = native('zelvorin-pack', packArgs, refusedFiles, 'ja');
    const refusedEn = native('zelvorin-pack', packArgs, refusedFiles);
    check(JAPANESE.test(decode(refusedJa.stderr)) && !JAPANESE.test(decode(refusedEn.stderr)), 'the native refusal speaks Japanese');
    const inLanguage = async (expected, info, refused, what) => {
      check(JSON.stringify(await words()) === JSON.stringify(expected), `${what}: the page's words`, JSON.stringify(await words()));
      await compareSection(page, 'zelvorin-info', info, `${what}: zelvorin-info --hash`);
      await compareSection(page, 'zelvorin-pack', refused, `${what}: a refused zelvorin-pack`);
      const note = await page.textContent('#notes');
      check(note === noteSaid[expected.lang], `${what}: the note on the renamed file`, note);
      const shown = await page.evaluate(() => ({
        heading: document.querySelector('section[data-program="zelvorin-info"] h2').textContent,
        summary: Array.from(document.querySelectorAll('section[data-program="zelvorin-info"] .summary li'), (li) => li.textContent),
        // All the page says but the switch's own names.
        text: Array.from(document.body.children).filter((node) => node.tagName !== 'SCRIPT')
          .map((node) => node.innerText).join('\n').replace('日本語', ''),
      }));
      return shown;
    };
    await choose(page, 'input#container', [sample]);
    await choose(page, 'input#edited', [renamedShort]);
    let shown = await inLanguage(japanese, infoJa, refusedJa, 'in Japanese');
    check(shown.heading === '検査結果: sample.d88 には、zelvorin が読み込むセクタがすべて揃っています', 'in Japanese: the check\'s heading', shown.heading);
    check(shown.summary.length === 2 &&
      shown.summary[0] === 'イメージ 0: "SAMPLE DISK"、メディア種別 2D (0x00)、書き込み可、348848 バイト、使えるトラック 80 個' &&
      shown.summary[1] === '結果: イメージ 0 には、zelvorin が読み込むセクタがすべて揃っています', 'in Japanese: the check\'s summary, from --json',
    JSON.stringify(shown.summary));
    check(await page.locator('section[data-program="zelvorin-info"] .command').first().textContent() === '$ zelvorin-info --json -i 0 sample.d88',
      'the summary is made of zelvorin-info --json');
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.click('section[data-program="zelvorin-info"] details summary');
      await accessible(page, `in Japanese, ${scheme}`);
      await page.click('section[data-program="zelvorin-info"] details summary');
    }
    await page.emulateMedia({ colorScheme: 'light' });
    await shot(page, '12-japanese');

    // The switch: everything is said again in English, the programs run
    // again in English, and no Japanese is left shown meanwhile.
    await page.evaluate(() => {
      window.mixed = [];
      new MutationObserver(() => {
        const text = document.getElementById('runs').textContent + document.getElementById('notes').textContent;
        if (/[\u3040-\u30ff\u3400-\u9fff]/.test(text)) window.mixed.push(text.slice(0, 200));
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      document.body.removeAttribute('data-done');
    });
    await page.click('#languages button[data-language="en"]');
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    const mixed = await page.evaluate(() => window.mixed);
    check(mixed.length === 0, 'switched to English: no Japanese is shown meanwhile', mixed.slice(0, 2).join('\n'));
    shown = await inLanguage(english, infoEn, refusedEn, 'switched to English');
    check(!JAPANESE.test(shown.text), 'switched to English: no word of the page is Japanese', shown.text.match(/.*[\u3040-\u9fff].*/g));
    check(shown.heading === 'Checked: sample.d88 holds every sector zelvorin reads', 'switched to English: the check\'s heading', shown.heading);
    // Remembered over the browser's language.
    await page.reload();
    await choose(page, 'input#container', [sample]);
    await choose(page, 'input#edited', [renamedShort]);
    await inLanguage(english, infoEn, refusedEn, 'English, loaded again');
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.click('#languages button[data-language="ja"]');
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    await inLanguage(japanese, infoJa, refusedJa, 'switched back to Japanese');
    await page.reload();
    await choose(page, 'input#container', [sample]);
    await choose(page, 'input#edited', [renamedShort]);
    await inLanguage(japanese, infoJa, refusedJa, 'Japanese, loaded again');

    // An image that is not there, in every step; the notice's sentences
    // joined as Japanese joins them, with no space.
    const chain = path.join(inputs, 'chain.d88');
    fs.writeFileSync(chain, Buffer.concat([fs.readFileSync(sample), fs.readFileSync(sample)]));
    await page.evaluate(() => document.body.removeAttribute('data-done'));
    await page.fill('input#image', '3');
    await page.press('input#image', 'Tab');
    await page.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    await choose(page, 'input#container', [chain]);
    const absent = await page.evaluate(() => [
      Array.from(document.querySelectorAll('#runs h2'), (h) => h.textContent).slice(0, 3).join('\n'),
      document.getElementById('announce').textContent]);
    check(JSON.stringify(absent) === JSON.stringify([
      'chain.d88 にイメージ 3 がないため、検査していません (あるのはイメージ 0-1 です)\n' +
      'chain.d88 にイメージ 3 がないため、何も取り出していません (あるのはイメージ 0-1 です)\n' +
      'chain.d88 にイメージ 3 がないため、書き戻していません',
      'chain.d88 にイメージ 3 がないため、何も取り出していません。chain.d88 にイメージ 3 がないため、検査していません。']),
    'in Japanese: an image that is not there, and the notice', JSON.stringify(absent));

    // The first of Japanese and English the browser names, else English.
    const cases = [[['fr-FR', 'ja', 'en'], 'ja'], [['en-GB', 'ja-JP'], 'en'], [['de-DE', 'fr'], 'en'], [['JA_jp'], 'ja']];
    for (const [languages, want] of cases) {
      const other = await context.newPage();
      watch(other, `navigator.languages ${languages}`);
      await other.addInitScript((languages) => {
        window.localStorage.clear();
        Object.defineProperty(Navigator.prototype, 'languages', { get: () => languages });
      }, languages);
      await other.goto(pathToFileURL(pageFile).href);
      const got = await other.evaluate(() => document.documentElement.lang);
      check(got === want, `navigator.languages ${JSON.stringify(languages)}: ${want}`, got);
      await other.close();
    }

    // Run in the page (no worker), whose browser language is Japanese, a
    // module speaks the page's English all the same.
    const inPage = await context.newPage();
    watch(inPage, 'in Japanese without a worker');
    await inPage.addInitScript(() => { delete window.Worker; });
    await inPage.goto(pathToFileURL(pageFile).href);
    await inPage.click('#languages button[data-language="en"]');
    await choose(inPage, 'input#container', [sample]);
    check(await inPage.evaluate(() => navigator.languages[0]) === 'ja-JP' &&
      await inPage.$eval('section[data-program="zelvorin-info"] pre.stdout', (pre) => pre.textContent) === decode(infoEn.stdout),
    'a browser in Japanese, the page switched to English, no worker: the programs speak English');
    await inPage.click('#languages button[data-language="ja"]');
    await inPage.close();

    // Where localStorage cannot be had, the switch still works, for the visit.
    const denied = await context.newPage();
    watch(denied, 'without localStorage');
    await denied.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });
    });
    await denied.goto(pathToFileURL(pageFile).href);
    await choose(denied, 'input#container', [sample]);
    await denied.evaluate(() => document.body.removeAttribute('data-done'));
    await denied.click('#languages button[data-language="en"]');
    await denied.waitForSelector('body[data-done]', { state: 'attached', timeout: 30000 });
    const deniedSaid = await denied.evaluate(() => [document.documentElement.lang,
      document.querySelector('section[data-program="zelvorin-info"] pre.stdout').textContent]);
    check(deniedSaid[0] === 'en' && deniedSaid[1] === decode(infoEn.stdout), 'without localStorage: the switch works', deniedSaid[0]);
    await denied.close();
    check(problems.length === 0, 'in Japanese: no error in the page', problems.join('\n'));
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// The page's catalogs: catalogs.js holds every entry of the page's own
// files that po/ja.po translates, and the build refuses a translation that
// drops or adds a {name}.
function catalogsChecked() {
  const template = fs.readFileSync(new URL('../po/zelvorin.pot', import.meta.url), 'utf8');
  const pageEntries = template.split('\n\n').filter((entry) => /^#: .*\bweb\//m.test(entry)).length;
  const catalogs = {};
  new Function('window', fs.readFileSync(path.join(buildDir, 'web', 'catalogs.js'), 'utf8'))(catalogs);
  const ja = catalogs.ZelvorinCatalogs && catalogs.ZelvorinCatalogs.ja;
  check(ja && Object.keys(ja.messages).length === pageEntries && pageEntries > 100,
    'catalogs.js holds every entry of the page', `${ja && Object.keys(ja.messages).length} of ${pageEntries}`);
  check(ja && ja.plural(1) === 0 && ja.plural(5) === 0, 'Japanese has one plural form');
  const po = path.join(scratch, 'xx.po');
  const make = (entry) => {
    fs.writeFileSync(po, 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n' +
      '"Plural-Forms: nplurals=2; plural=(n != 1);\\n"\n\n' + entry);
    return spawnSync(process.execPath, [new URL('./make-catalogs.mjs', import.meta.url).pathname, path.join(scratch, 'xx.js'), po],
      { encoding: 'utf8' });
  };
  const good = make('#: web/page.js:1\nmsgid "{name} refused."\nmsgstr "{name} abgelehnt."\n\n' +
    '#: web/page.js:2\nmsgid "{count} file"\nmsgid_plural "{count} files"\nmsgstr[0] "eine Datei"\nmsgstr[1] "{count} Dateien"\n\n' +
    '#: info/info_main.cpp:1\nmsgid "not the page\\n"\nmsgstr "nicht die Seite\\n"\n');
  const made = {};
  if (good.status === 0) new Function('window', fs.readFileSync(path.join(scratch, 'xx.js'), 'utf8'))(made);
  const xx = made.ZelvorinCatalogs && made.ZelvorinCatalogs.xx;
  check(good.status === 0 && xx && JSON.stringify(Object.keys(xx.messages)) === '["{name} refused.","{count} file"]' &&
    xx.plural(1) === 0 && xx.plural(2) === 1, 'make-catalogs takes the page\'s entries and the plural formula', good.stderr);
  const dropped = make('#: web/page.js:1\nmsgid "{name} refused."\nmsgstr "abgelehnt."\n');
  check(dropped.status === 1 && dropped.stderr.includes('"{name} refused." names nothing, not {name}'),
    'make-catalogs refuses a translation that drops a {name}', dropped.stderr);
}

main().then(() => {
  fs.rmSync(scratch, { recursive: true, force: true });
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  process.stdout.write(`page test: ${seconds} s, screenshots in ${shots}\n`);
  process.stdout.write(`${passed} passed, ${failed} failed\n`);
  process.exitCode = failed ? 1 : 0;
}, (error) => {
  process.stderr.write(`page test: ${error && error.stack || error}\n`);
  process.exitCode = 1;
});
