// Makes the page's catalogs.js from the project's catalogs: of each
// po/LANG.po, the entries the page's own files use (a location in web/),
// translated and not fuzzy, with its Plural-Forms as a function.
//
//   node web/make-catalogs.mjs OUT.js po/ja.po...
//
// Fails, naming the entry, where a translation drops or adds a {name} of
// its message, or where Plural-Forms is not a plain formula of n.
import fs from 'node:fs';
import path from 'node:path';

const [out, ...pos] = process.argv.slice(2);
if (!out || !pos.length) {
  process.stderr.write('usage: node web/make-catalogs.mjs OUT.js LANG.po...\n');
  process.exit(2);
}

function unquote(line, file, number) {
  const match = /^"((?:[^"\\]|\\.)*)"\s*$/.exec(line);
  if (!match) throw new Error(`${file}:${number}: a quoted string is wanted`);
  return match[1].replace(/\\(.)/g, (whole, c) => ({ n: '\n', t: '\t', r: '\r', '"': '"', '\\': '\\' })[c] ?? whole);
}

// The entries of a .po file: { references, flags, msgid, msgidPlural, msgstr: [] }.
function entriesOf(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const entries = [];
  let entry = null;
  let field = null;
  const end = () => {
    if (entry && entry.msgid !== null) entries.push(entry);
    entry = null;
    field = null;
  };
  lines.forEach((line, index) => {
    const number = index + 1;
    if (line.startsWith('#~') || line.trim() === '') {
      if (line.trim() === '') end();
      return;
    }
    if (line.startsWith('#')) {
      if (entry && entry.msgid !== null) end();
      if (!entry) entry = { references: [], flags: [], msgid: null, msgidPlural: null, msgstr: [] };
      if (line.startsWith('#: ')) entry.references.push(...line.slice(3).trim().split(/\s+/));
      if (line.startsWith('#, ')) entry.flags.push(...line.slice(3).split(',').map((f) => f.trim()));
      return;
    }
    let match;
    if ((match = /^(msgctxt|msgid|msgid_plural|msgstr(?:\[(\d+)\])?)\s+(".*)$/.exec(line))) {
      if (match[1] === 'msgid' && entry && entry.msgid !== null) end();
      if (!entry) entry = { references: [], flags: [], msgid: null, msgidPlural: null, msgstr: [] };
      const text = unquote(match[3], file, number);
      if (match[1] === 'msgctxt') { entry.context = text; field = ['context']; }
      else if (match[1] === 'msgid') { entry.msgid = text; field = ['msgid']; }
      else if (match[1] === 'msgid_plural') { entry.msgidPlural = text; field = ['msgidPlural']; }
      else { const i = match[2] === undefined ? 0 : Number(match[2]); entry.msgstr[i] = text; field = ['msgstr', i]; }
      return;
    }
    if (line.startsWith('"')) {
      if (!entry || !field) throw new Error(`${file}:${number}: a string continues nothing`);
      const text = unquote(line, file, number);
      if (field[0] === 'msgstr') entry.msgstr[field[1]] += text;
      else entry[field[0]] += text;
      return;
    }
    throw new Error(`${file}:${number}: not a line of a .po file`);
  });
  end();
  return entries;
}

const names = (text) => (text.match(/\{[A-Za-z]+\}/g) || []).sort().join(' ');
const uniqueNames = (text) => [...new Set(text.match(/\{[A-Za-z]+\}/g) || [])].sort().join(' ');

const catalogs = {};
let failed = false;
for (const file of pos) {
  const language = path.basename(file, '.po');
  const entries = entriesOf(file);
  const header = entries.find((e) => e.msgid === '');
  const rule = header && /Plural-Forms:\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=\s*([^;\n]+);?/.exec(header.msgstr[0] || '');
  const nplurals = rule ? Number(rule[1]) : 2;
  const formula = rule ? rule[2].trim() : '(n != 1)';
  // A formula of n, numbers, C's operators and parentheses only: it is
  // written into the page's code.
  if (!/^[n0-9\s()?:<>=!&|%+\-*/]+$/.test(formula)) {
    process.stderr.write(`${file}: Plural-Forms is not a formula of n: ${formula}\n`);
    failed = true;
    continue;
  }
  const messages = {};
  for (const entry of entries) {
    if (entry.msgid === '' || entry.context !== undefined || entry.flags.includes('fuzzy')) continue;
    if (!entry.references.some((reference) => reference.startsWith('web/'))) continue;
    const forms = entry.msgidPlural === null ? [entry.msgstr[0]] : entry.msgstr;
    if (!forms.length || forms.some((form) => !form)) continue;
    // Every form names what the message names (a plural form may leave
    // out {count}: a language with one form for one says no number).
    const wanted = entry.msgidPlural === null ? names(entry.msgid) : uniqueNames(entry.msgid + entry.msgidPlural);
    for (const form of forms) {
      const got = entry.msgidPlural === null ? names(form) : uniqueNames(form);
      const withoutCount = wanted.split(' ').filter((name) => name !== '{count}').join(' ');
      if (got !== wanted && !(entry.msgidPlural !== null && got === withoutCount)) {
        process.stderr.write(`${file}: the translation of "${entry.msgid}" names ${got || 'nothing'}, not ${wanted}\n`);
        failed = true;
      }
    }
    if (entry.msgidPlural !== null && forms.length !== nplurals) {
      process.stderr.write(`${file}: "${entry.msgid}" has ${forms.length} forms, not ${nplurals}\n`);
      failed = true;
    }
    messages[entry.msgid] = entry.msgidPlural === null ? forms[0] : forms;
  }
  catalogs[language] = { formula, messages };
}
if (failed) process.exit(1);

let code = '// Made by web/make-catalogs.mjs from ' + pos.map((p) => path.basename(p)).join(', ') + ': do not edit.\n' +
  "'use strict';\nwindow.ZelvorinCatalogs = {\n";
for (const [language, { formula, messages }] of Object.entries(catalogs)) {
  code += `  ${JSON.stringify(language)}: {\n    plural: function (n) { return Number(${formula}); },\n` +
    `    messages: ${JSON.stringify(messages, null, 2).replace(/\n/g, '\n    ')},\n  },\n`;
}
code += '};\n';
fs.writeFileSync(out, code);
