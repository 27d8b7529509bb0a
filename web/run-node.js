// Runs one web module of the programs under Node as the native program
// runs in a directory:
//
//   node web/run-node.js MODULE.js DIR [ARGUMENT...]
//
// The files under DIR (the directories too) are put, under the same names,
// into the working directory of the module's in-memory file system; the
// program runs with the arguments; its standard output and error go out
// byte for byte; DIR is then made to hold exactly what the working
// directory holds, every file written (and none removed) included; the
// exit status is the program's. Standard input is empty. LANGUAGE, LC_ALL
// and LC_MESSAGES, where Node's environment has them, are the module's
// too: they choose the language of its messages, as a page does.
'use strict';
const fs = require('fs');
const path = require('path');

const [modulePath, dir, ...args] = process.argv.slice(2);
if (modulePath === undefined || dir === undefined) {
  process.stderr.write('usage: node web/run-node.js MODULE.js DIR [ARGUMENT...]\n');
  process.exit(2);
}
const factory = require(path.resolve(modulePath));
const program = path.basename(modulePath, '.js');
const work = '/run';

// Bytes of a stream, one at a time as the module gives them (null: a flush).
function collector() {
  const bytes = [];
  const take = (byte) => { if (byte !== null) bytes.push(byte & 0xff); };
  take.bytes = () => Buffer.from(bytes);
  return take;
}

function copyIn(FS, from, to) {
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const source = path.join(from, entry.name);
    const target = to + '/' + entry.name;
    if (entry.isDirectory()) {
      FS.mkdir(target);
      copyIn(FS, source, target);
    } else if (entry.isFile()) {
      FS.writeFile(target, fs.readFileSync(source));
    }
  }
}

function copyOut(FS, from, to) {
  fs.mkdirSync(to, { recursive: true });
  for (const name of FS.readdir(from)) {
    if (name === '.' || name === '..') continue;
    const source = from + '/' + name;
    const target = path.join(to, name);
    const mode = FS.lstat(source).mode;
    if (FS.isDir(mode)) {
      copyOut(FS, source, target);
    } else if (FS.isFile(mode)) {
      fs.writeFileSync(target, FS.readFile(source));
    } else {
      throw new Error(`${source}: neither a file nor a directory`);
    }
  }
}

async function main() {
  const stdout = collector();
  const stderr = collector();
  let status = null;
  const module = await factory({
    thisProgram: program,
    stdin: () => null,
    stdout,
    stderr,
    // Ending the program ends callMain, never Node.
    quit: (code, toThrow) => { throw toThrow; },
    onExit: (code) => { status = code; },
    preRun: [(m) => {
      for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES']) {
        if (process.env[name] !== undefined) m.ENV[name] = process.env[name];
      }
    }],
  });
  const FS = module.FS;
  FS.mkdir(work);
  copyIn(FS, dir, work);
  FS.chdir(work);
  const returned = module.callMain(args);
  if (status === null) status = returned;
  for (const name of fs.readdirSync(dir)) {
    fs.rmSync(path.join(dir, name), { recursive: true, force: true });
  }
  copyOut(FS, work, dir);
  process.stdout.write(stdout.bytes());
  process.stderr.write(stderr.bytes());
  process.exitCode = status;
}

main().catch((error) => {
  process.stderr.write(`run-node: ${error && error.stack || error}\n`);
  process.exitCode = 125;
});
