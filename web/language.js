// The page's language: Japanese or English, the first of them that the
// browser's languages (navigator.languages) name, English otherwise, until
// the reader chooses one with the switch, which the page remembers
// (localStorage; where it cannot be had, the choice lasts the visit). The
// words are the project's catalogs (po/LANG.po), which the web build turns
// into catalogs.js; this file also puts the page's fixed texts into
// index.html, in the language chosen.
//
// ZelvorinLanguage: current() -> 'ja' | 'en'; tr(msgid, values);
// trPlural(singular, plural, n, values); parts(text, values) -> nodes;
// onChange(listener): called after the reader switched.
// A message names its values as {name}; a value is put in as it is, never
// read again for {names}.
'use strict';
(function () {
  const LANGUAGES = ['ja', 'en'];
  const KEY = 'zelvorin-language';
  const catalogs = window.ZelvorinCatalogs || {};

  function remembered() {
    try {
      const value = window.localStorage.getItem(KEY);
      return LANGUAGES.includes(value) ? value : null;
    } catch (e) {
      return null;
    }
  }
  function remember(value) {
    try { window.localStorage.setItem(KEY, value); } catch (e) { /* remembered for this visit only */ }
  }
  function fromBrowser() {
    const tags = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
    for (const tag of tags) {
      const primary = String(tag).toLowerCase().split(/[-_]/)[0];
      if (LANGUAGES.includes(primary)) return primary;
    }
    return 'en';
  }

  let language = remembered() || fromBrowser();

  function format(text, values) {
    if (!values) return text;
    return text.replace(/\{([A-Za-z]+)\}/g, (whole, name) =>
      Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole);
  }

  function tr(msgid, values) {
    const catalog = catalogs[language];
    const found = catalog && catalog.messages[msgid];
    return format(typeof found === 'string' ? found : msgid, values);
  }

  // N chooses the form by the catalog's Plural-Forms; the values get
  // {count} = N unless they name it.
  function trPlural(singular, plural, n, values) {
    const catalog = catalogs[language];
    const forms = catalog && catalog.messages[singular];
    const all = Object.assign({ count: n }, values || {});
    if (Array.isArray(forms)) {
      const text = forms[catalog.plural(n)];
      if (typeof text === 'string') return format(text, all);
    }
    return format(n === 1 ? singular : plural, all);
  }

  // TEXT with its {names} as the nodes (or texts) VALUES give, and
  // <dfn>...</dfn> as a dfn element: what goes into an element.
  function parts(text, values) {
    const nodes = [];
    const pattern = /<dfn>(.*?)<\/dfn>|\{([A-Za-z]+)\}/g;
    let at = 0;
    for (let match; (match = pattern.exec(text));) {
      if (match.index > at) nodes.push(text.slice(at, match.index));
      if (match[1] !== undefined) {
        const term = document.createElement('dfn');
        term.textContent = match[1];
        nodes.push(term);
      } else if (values && Object.prototype.hasOwnProperty.call(values, match[2])) {
        const value = values[match[2]];
        nodes.push(value instanceof Node ? value : String(value));
      } else {
        nodes.push(match[0]);
      }
      at = pattern.lastIndex;
    }
    if (at < text.length) nodes.push(text.slice(at));
    return nodes;
  }

  // The fixed texts of index.html, by element id.
  function fixedTexts() {
    return {
      'lead': tr('This page takes the files out of a D88 floppy-disk image, puts edited files back, and makes ' +
        'and applies patches of such an edit, all on this computer: nothing you choose leaves it.'),
      'privacy': tr('The page makes no network request, and works offline, opened from a folder.'),
      'step-1': tr('1. Get the files out of a disk'),
      'container-label': tr('The disk image (at most 256 MiB; choose it, or drop it anywhere on the page)'),
      'container-hint': tr('A <dfn>D88 container</dfn> (.d88, .d77) is a file that holds one or more <dfn>images</dfn>: ' +
        'each the copy of one floppy disk, sector by sector. A <dfn>raw 2D image</dfn> (.2d) is one disk\'s 1,280 ' +
        'sectors one after another, with no header: 327,680 bytes.'),
      'form-label': tr('It is'),
      'form-d88': tr('a D88 container (.d88, .d77)'),
      'form-raw': tr('a raw 2D image (.2d, 327,680 bytes)'),
      'image-label': tr('Image number (0 is the first image of the container)'),
      'step-2': tr('2. Put edited files back, or make a patch of them'),
      'edited-label': tr('Edited files (every file you changed, named as they came out, or a ZIP of them)'),
      'edited-hint': tr('The files keep their size: change bytes within them. Put back, they give a new disk image; ' +
        'as a patch, the edit alone, which you may share where the disk itself may not be.'),
      'step-3': tr('3. Apply a patch to my disk'),
      'patch-label': tr('A patch (a ZIP that holds .bps files), applied to the disk chosen in 1'),
      'about': tr('The programs are the same as on the command line, built as WebAssembly; each section shows the ' +
        'command it ran, what it printed and its exit status.'),
    };
  }

  function showFixedTexts() {
    document.documentElement.lang = language;
    document.title = tr('zelvorin: D88 disk images in the browser');
    for (const [id, text] of Object.entries(fixedTexts())) {
      const node = document.getElementById(id);
      if (node) node.replaceChildren(...parts(text));
    }
    const languages = document.getElementById('languages');
    if (languages) {
      languages.setAttribute('aria-label', tr('Language'));
      for (const button of languages.querySelectorAll('button[data-language]')) {
        button.setAttribute('aria-pressed', String(button.dataset.language === language));
      }
    }
  }

  const listeners = [];
  function choose(value) {
    if (!LANGUAGES.includes(value)) return;
    remember(value);
    if (value === language) return;
    language = value;
    showFixedTexts();
    for (const listener of listeners) listener(language);
  }

  showFixedTexts();
  const languages = document.getElementById('languages');
  if (languages) {
    for (const button of languages.querySelectorAll('button[data-language]')) {
      button.addEventListener('click', () => choose(button.dataset.language));
    }
  }

  window.ZelvorinLanguage = {
    current: () => language,
    tr,
    trPlural,
    parts,
    onChange: (listener) => listeners.push(listener),
  };
})();
