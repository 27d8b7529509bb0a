#!/usr/bin/env python3
"""Checks a zelvorin-info --json document against its schema and against the
text form of the same run: writes the text form of each container from the
document (track lines unwrapped) and compares it, line by line, with the
text that zelvorin-info printed.

    info_json_agrees.py SCHEMA JSON [TEXT]
    info_json_agrees.py SCHEMA --each JSON...   (the schema only, of each)

Exit status 0 if the document is valid (and says what the text says), 1
with the first difference on standard error, 77 if python3-jsonschema is
missing.
"""
import json
import re
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed", file=sys.stderr)
    sys.exit(77)

MEDIA = {0x00: "2D", 0x10: "2DD", 0x20: "2HD", 0x30: "1D", 0x40: "1DD"}


def shown_name(raw):
    return "".join(chr(b) if 0x20 <= b <= 0x7E and b not in (0x22, 0x5C) else "\\x%02X" % b
                   for b in raw)


def runs(rs):
    parts, i = [], 0
    while i < len(rs):
        end = i
        while end + 1 < len(rs) and rs[end + 1] == rs[end] + 1:
            end += 1
        parts.append(str(rs[i]) if end == i else "%d-%d" % (rs[i], rs[end]))
        i = end + 1
    return ",".join(parts)


def track_line(track, records):
    total = track["count"]
    listed = records[:64]
    first = listed[0]
    regular = all(r["c"] == first["c"] and r["h"] == first["h"] and r["n"] == first["n"]
                  for r in listed)
    line = "  track %3d: %d sector%s, " % (track["index"], total, "" if total == 1 else "s")
    if regular:
        line += "C %d H %d N %d, R %s" % (first["c"], first["h"], first["n"],
                                         runs([r["r"] for r in listed]))
    else:
        line += "C/H/R/N " + " ".join("%d/%d/%d/%d" % (r["c"], r["h"], r["r"], r["n"])
                                     for r in listed)
    if total > len(listed):
        line += " (the first %d listed)" % len(listed)
    return line


def image_lines(image, by_index):
    i = image["index"]
    if not image["readable"]:
        return ["image %d: its header cannot be read" % i]
    if image["raw"]:
        lines = ["image %d: raw 2D image, %d bytes, 80 tracks" % (i, image["size"])]
    else:
        raw = bytes.fromhex(image["name_hex"])
        if image["name_escaped"]:
            assert image["name"] == shown_name(raw), image["name"]
        else:
            assert image["name"] == raw.decode("cp932"), image["name"]
        media = image["media"]
        line = 'image %d: "%s", ' % (i, shown_name(raw))
        line += ("media %s (0x%02X)" % (MEDIA[media], media) if media in MEDIA
                 else "media 0x%02X" % media)
        assert image["media_name"] == MEDIA.get(media)
        protect = image["write_protect"]
        line += ", not write-protected" if protect == 0 else ", write-protected (0x%02X)" % protect
        usable = image["usable_tracks"]
        line += ", %d bytes%s, %d usable track%s" % (
            image["size"], " (2^31 or more: the chain ends here)" if image["size_ends_chain"] else "",
            usable, "" if usable == 1 else "s")
        lines = [line]
        if image["one_sided"]:
            lines += ["  %s is one-sided: other tools index its track table by cylinder; zelvorin reads" % MEDIA[media],
                      "  track index 2 x C + H, as the records lie, not as a one-sided disk"]
    assert image["usable_tracks"] == len(image["tracks"])
    for track in image["tracks"]:
        if "records_of" in track:
            records = by_index[track["records_of"]]["records"]
        else:
            records = track["records"]
            assert len(records) == track["count"]
            by_index[track["index"]] = track
        lines.append(track_line(track, records))
    return lines


def fault_text(fault):
    if fault["missing"]:
        return "missing"
    return "short, %d of %d bytes" % (fault["bytes_read"], fault["bytes_wanted"])


def near_line(fault, indent):
    if not fault["near"]:
        return []
    items = ["%d/%d/%d/%d in track %d (%s)" % (n["c"], n["h"], n["r"], n["n"], n["track"], n["why"])
             for n in fault["near"]]
    return [indent + "near: " + ", ".join(items)]


def note_lines(note, indent):
    at = "%strack %d R %d: " % (indent, note["track"], note["r"])
    lines = []
    if note["read_error"]:
        meaning = note["status_meaning"]
        lines.append(at + "status 0x%02X%s: recorded with a read error, its bytes are suspect"
                     % (note["status"], " (%s)" % meaning if meaning else ""))
    if note["deleted"]:
        lines.append(at + "note: a deleted-data mark")
    if note["single_density"]:
        lines.append(at + "note: single density")
    if note["data_length"] > 256:
        lines.append(at + "note: %d data bytes for N 1: only the first 256 are read" % note["data_length"])
    if note["copies"] > 1:
        lines.append(at + "note: %d records with this ID, the first read; %s" % (
            note["copies"], "the others' data differ" if note["copies_differ"]
            else "the others hold the same data"))
    assert lines, note
    return lines


def check_lines(check, image_count):
    n = check["image"]
    if not check["there"]:
        held = ("no image" if image_count == 0 else "1 image (0)" if image_count == 1
                else "%d images (0-%d)" % (image_count, image_count - 1))
        return ["extraction check of image %d: the container holds %s" % (n, held)]
    lines = ["extraction check of image %d (sectors 1-16, N 1):" % n]
    if not check["selected"]:
        return lines + ["  image %d cannot be selected: zelvorin would write only zero bytes" % n]
    load = check["load"]
    lines.append("  load: %d of 1280 sectors read%s" % (
        load["sectors_read"], "" if load["sectors_read"] == 1280 else "; not read:"))
    not_read = 0
    for r in load["not_read"]:
        a, b, f = r["from"], r["to"], r["fault"]
        not_read += r["sectors"]
        if a["track"] != b["track"]:
            head = "    track %d R %d - track %d R %d (track %d R %d " % (
                a["track"], a["r"], b["track"], b["r"], a["track"], a["r"])
        elif a["r"] != b["r"]:
            head = "    track %d R %d-%d (R %d " % (a["track"], a["r"], b["r"], a["r"])
        else:
            head = "    track %d R %d (" % (a["track"], a["r"])
        lines.append(head + fault_text(f) + ")")
        lines += near_line(f, "      ")
    assert not_read == 1280 - load["sectors_read"]
    heading = load["sectors_read"] < 1280
    for note in load["notes"]:
        if heading:
            lines.append("  load: of the sectors read:")
            heading = False
        lines += note_lines(note, "    ")
    for out in check["outputs"]:
        if out["read_whole"]:
            lines.append("  %s: complete, %d bytes" % (out["name"], out["bytes"]))
        else:
            f = out["fault"]
            lines.append("  %s: %d of %d bytes; track %d (C %d H %d R %d) %s" % (
                out["name"], out["bytes_read"], out["bytes"], f["track"], f["c"], f["h"], f["r"],
                fault_text(f)))
            lines += near_line(f, "    ")
        for note in out["notes"]:
            lines += note_lines(note, "    ")
        assert out["read_error"] == any(note["read_error"] for note in out["notes"])
    return lines


def hash_lines(hashes):
    lines = ["hashes:"] if hashes else []
    for h in hashes:
        what = {"container": "the container", "image": "image %d" % h.get("image", -1),
                "loaded_disk": "the disk zelvorin loads from image %d" % h.get("image", -1)}[h["of"]]
        lines += ["  %s, %d bytes:" % (what, h["bytes"]), "    crc32  " + h["crc32"],
                  "    sha1   " + h["sha1"], "    sha256 " + h["sha256"], "    md5    " + h["md5"]]
    return lines


def no_disk_words(container, check, image_count):
    path = bytes.fromhex(container["path_hex"]).decode("utf-8")
    words = "image %d of " % check["image"] if image_count > 1 or check["image"] != 0 else ""
    words += "%s holds none of the sectors zelvorin reads: it is not a %s disk image of this kind" % (
        "standard input" if path == "-" else path, "raw" if container["form"] == "raw" else "D88")
    if container["form"] == "d88" and container["size"] == 327680:
        words += "; at 327,680 bytes it may be a raw disk image, which -f raw reads"
    return words


def text_of(container):
    if "images" not in container:
        return []
    images = container["images"]
    lines = [] if images else ["no image: the container holds no complete header"]
    for image in images:
        lines += image_lines(image, {})
    lines += hash_lines(container.get("hashes", []))
    if "check" not in container:
        return lines
    check = container["check"]
    lines += check_lines(check, len(images))
    if container["status"] == 1:
        return lines
    n = check["image"]
    if check["no_disk"] and not images:
        assert check["there"] and not check["complete"] and not check["selected"]
        path = bytes.fromhex(container["path_hex"]).decode("utf-8")
        lines.append("result: %s holds no disk image (no complete header)" % (
            "standard input" if path == "-" else path))
    elif check["no_disk"]:
        assert check["there"] and not check["complete"] and check["selected"]
        lines.append("result: " + no_disk_words(container, check, len(images)))
    elif check["complete"]:
        lines.append("result: image %d holds every sector zelvorin reads" % n)
    elif not check["there"]:
        lines.append(check_lines(check, len(images))[0].replace(
            "extraction check of image %d: the container" % n, "result: image %d is not there: the container" % n))
    else:
        lines.append("result: sectors that zelvorin reads are missing, short or recorded with a read error")
    return lines


def unwrapped(text):
    lines = []
    for line in text.split("\n"):
        if line.startswith("             ") and lines:
            sep = "" if lines[-1].endswith(",") else " "
            lines[-1] += sep + line.strip()
        else:
            lines.append(line)
    return lines


def valid(validator, path):
    document = json.loads(open(path, "rb").read().decode("utf-8"))
    validator.validate(document)
    for container in document["containers"]:
        assert (container["status"] == 1) == ("error" in container), container.get("error")
    return document


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    if sys.argv[2] == "--each":
        for path in sys.argv[3:]:
            try:
                valid(validator, path)
            except (AssertionError, ValueError, jsonschema.ValidationError) as e:
                print("%s: invalid: %s" % (path, e), file=sys.stderr)
                return 1
        return 0
    document = valid(validator, sys.argv[2])
    if len(sys.argv) > 3:
        text = open(sys.argv[3], "rb").read().decode("utf-8")
        want = []
        several = len(document["containers"]) > 1
        for container in document["containers"]:
            if "images" not in container:
                continue
            if several:
                if want:
                    want.append("")
                path = bytes.fromhex(container["path_hex"]).decode("utf-8")
                want.append("==> %s <==" % ("standard input" if path == "-" else path))
            want += text_of(container)
        got = unwrapped(text)
        if got and got[-1] == "":
            got.pop()
        for i, (w, g) in enumerate(zip(want, got)):
            if w != g:
                print("line %d differs:\n  json: %s\n  text: %s" % (i + 1, w, g), file=sys.stderr)
                return 1
        if len(want) != len(got):
            print("json gives %d lines, the text %d" % (len(want), len(got)), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (AssertionError, ValueError, jsonschema.ValidationError) as e:
        print("invalid: %s" % e, file=sys.stderr)
        sys.exit(1)
