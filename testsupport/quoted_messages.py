#!/usr/bin/env python3
"""quoted_messages.py SOURCE_DIR: whether the messages the Japanese manual
pages quote are the programs' own, as po/ja.po words them.

A quote is a line of an example block, or a bold text, of man/ja/*.1 that
holds Japanese (section names aside). Its Japanese must be the catalog's:
the quote is read as pieces of messages, each a line of a translation
whose directives (%s, %d, ...) stand for any text (a message quoted whole,
a message put into another's %s, a line built of several), with only text
that is not Japanese (names, numbers, PATH, REASON) between them; or it is
the start of a translation, ending in a colon ("zelvorin: 警告:").
Prints each quote that is not, and fails. So a message changed in the
catalog fails here until the page quotes it anew."""

import pathlib
import re
import sys

JAPANESE = re.compile(r"[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]")
DIRECTIVE = re.compile(r"%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|z|j|t)?[diouxXcsf]")


def catalog_lines(po_text):
    """Each line of each translation in a PO file, unescaped."""
    lines = []
    current = None
    for line in po_text.splitlines():
        match = re.match(r'(msgstr(?:\[\d+\])?|msgid(?:_plural)?|msgctxt) "(.*)"$', line)
        if match:
            if current is not None:
                lines.extend(current.split("\n"))
            current = bytes(match.group(2), "utf-8").decode("unicode_escape").encode(
                "latin-1").decode("utf-8") if match.group(1).startswith("msgstr") else None
            continue
        match = re.match(r'"(.*)"$', line)
        if match and current is not None:
            current += bytes(match.group(1), "utf-8").decode("unicode_escape").encode(
                "latin-1").decode("utf-8")
            continue
        if current is not None:
            lines.extend(current.split("\n"))
        current = None
    if current is not None:
        lines.extend(current.split("\n"))
    return [line for line in set(lines) if JAPANESE.search(line)]


def pattern(line):
    """A translation's line as a pattern: its directives stand for any text."""
    pieces = DIRECTIVE.split(line)
    return re.compile("(.*?)".join(re.escape(piece) for piece in pieces) + "(.*)$", re.S)


def covered(text, patterns, depth=0):
    """Whether text is pieces of translations with no other Japanese."""
    if not JAPANESE.search(text):
        return True
    if depth > 8:
        return False
    start = JAPANESE.search(text).start()
    # The piece may start before its first Japanese character ("%s: ..."),
    # but not before the text that is not Japanese in front of it.
    for offset in range(start, -1, -1):
        for compiled in patterns:
            match = compiled.match(text, offset)
            if not match:
                continue
            *inner, rest = match.groups()
            if all(covered(part, patterns, depth + 1) for part in inner) and covered(
                    rest, patterns, depth + 1):
                return True
    return False


def unescape(text):
    text = re.sub(r"\\f[BIRP]|\\c|\\&", "", text)
    text = text.replace(r"\-", "-").replace(r"\e", "\\").replace(r"\(aq", "'")
    return text.replace(r"\(dq", '"').replace(r"\(en", "\u2013").replace(r"\(mu", "\u00d7")


def quotes(page):
    """The quotes of a page: (line number, text)."""
    lines = page.read_text(encoding="utf-8").splitlines()
    sections = {unescape(line[4:]).strip('"') for line in lines if line.startswith(".SH ")}
    in_example = False
    for number, line in enumerate(lines, 1):
        if line.startswith(".EX"):
            in_example = True
            continue
        if line.startswith(".EE"):
            in_example = False
            continue
        found = []
        if in_example:
            found.append(line)
        else:
            found += re.findall(r"\\fB(.*?)\\f[PR]", line)
            match = re.match(r'\.(B|BR|RB) (.*)$', line)
            if match:
                arguments = re.findall(r'"((?:[^"\\]|\\.)*)"|(\S+)', match.group(2))
                arguments = [quoted or bare for quoted, bare in arguments]
                # .B is bold throughout, .BR from its first argument on, .RB
                # from its second, each alternating.
                first = {"B": 0, "BR": 0, "RB": 1}[match.group(1)]
                step = 1 if match.group(1) == "B" else 2
                found += arguments[first::step]
        for text in found:
            text = unescape(text)
            if JAPANESE.search(text) and text not in sections:
                yield number, text


def main():
    source = pathlib.Path(sys.argv[1])
    translations = catalog_lines((source / "po" / "ja.po").read_text(encoding="utf-8"))
    patterns = [pattern(line) for line in translations]
    failed = 0
    for page in sorted((source / "man" / "ja").glob("*.1")):
        for number, text in quotes(page):
            if text.endswith(":") and any(line.startswith(text) for line in translations):
                continue
            if not covered(text, patterns):
                print(f"man/ja/{page.name}:{number}: not a message of po/ja.po: {text}")
                failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
