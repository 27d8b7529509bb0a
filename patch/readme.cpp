/*
 * Builds a patch's read-me straight in the caller's buffer, with plain line feeds first and the
 * byte-order mark and carriage returns put in at the end. The Japanese part is written before the
 * English one because it decides how many changed files are listed, and that count is handed on as
 * the English part's limit. Both parts draw on the same facts and the same option string and file
 * extension, worked out once, so their example commands agree. The two translators are constant
 * tables; the one piece of changing state kept between calls is the line buffer in ListChanges.
 */
#include "patch/readme.h"

#include <cstdio>

#include "common/range_digests.h"
#include "common/text_writer.h"
#include "common/translation.h"

namespace {

// The pack's report lines in each part's language, the same in every build:
// the English and the Japanese of po/ja.po.
const Translator kEnglish(nullptr);
// Each Japanese format takes the same conversions in the same order as its English one, so one set
// of arguments fits both. Keep that when rewording.
const FixedWords kJapaneseWords[] = {
    {"%s: %d byte in %s", "%s: %d バイトを変更 (%s)"},
    {"track index %d R %d", "トラック番号 %d R %d"},
    {", ", "、"},
};
const Translator kJapanese(kJapaneseWords, sizeof kJapaneseWords / sizeof kJapaneseWords[0]);

// The changed files, a line each, until kReadmeChangesBytes of them or
// limit lines; then how many more there are, in more's words. Returns how
// many it listed.
int ListChanges(const ReadmeFacts& facts, const Translator& words, const char* more, int limit,
                TextWriter* text) {
  // One buffer serves every call and each file's line overwrites the last, so a line has to be
  // added to the text before the next is formatted, and two calls must not overlap.
  static char line[4096];
  const int changed = facts.changes->ChangedFiles();
  const int start = text->Length();
  for (int i = 0; i < changed; ++i) {
    // The size is tested before a line is added, so the list can run past the cap by part of its
    // last line: at 8,191 bytes one more file still goes in. The bytes are counted from start,
    // without the carriage returns that come later.
    if (i == limit || text->Length() - start >= kReadmeChangesBytes) {
      // more is used as a format and must hold exactly one %d. With 300 changed files and a stop
      // at i = 120, it says 180 and the function returns 120.
      text->Add(more, changed - i);
      return i;
    }
    facts.changes->FormatChange(i, line, sizeof line, words);
    // The line goes through %s rather than serving as the format itself, so a percent sign in a
    // file name stays plain text.
    text->Add("  %s\n", line);
  }
  return changed;
}

// "    crc32  ..." and the other three, as zelvorin-info --hash shows them.
void AddDigestLines(TextWriter* text, const platform::DigestText& hex) {
  text->Add("    crc32  %s\n    sha1   %s\n    sha256 %s\n    md5    %s\n", hex.crc32, hex.sha1,
            hex.sha256, hex.md5);
}

// Returns how many changed files it lists.
int WriteJapanese(const ReadmeFacts& facts, const char* options, const char* extension,
                  TextWriter* text) {
  const int n = facts.index;
  if (facts.raw) {
    text->Add(
        "これは zelvorin のパッチです。2D のベタイメージから zelvorin が取り出す\n"
        "ファイルのうち、次のファイルを変更します。\n\n");
  } else {
    text->Add(
        "これは zelvorin のパッチです。D88 ディスクイメージのイメージ %d から\n"
        "zelvorin が取り出すファイルのうち、次のファイルを変更します。\n\n",
        n);
  }
  // With the full count as the limit, only the byte cap can cut this list short. The number
  // returned becomes the English part's limit.
  const int listed = ListChanges(
      facts, kJapanese, "  ほか %d 個 (zelvorin-patch --list ですべてのファイルを表示できます)\n",
      facts.changes->ChangedFiles(), text);
  text->Add("\n作成元は ");
  text->AddShown(facts.name, false);
  if (facts.raw) {
    text->Add(" (2D のベタイメージ) です。\n");
  } else {
    text->Add(" のイメージ %d です。\n", n);
  }
  // The cast makes the argument match %lld on platforms where int64_t is long rather than long
  // long.
  text->Add("  コンテナ全体 (%lld バイト):\n", static_cast<long long>(facts.digests[0].bytes));
  AddDigestLines(text, facts.digests[0].hex);
  text->Add("  イメージ %d (%lld バイト):\n", n, static_cast<long long>(facts.digests[1].bytes));
  AddDigestLines(text, facts.digests[1].hex);
  text->Add("  zelvorin がイメージ %d から読み込むディスク (%lld バイト):\n", n,
            static_cast<long long>(facts.digests[2].bytes));
  AddDigestLines(text, facts.digests[2].hex);
  // The options fill the first %s and the extension the other two, so a raw image 0 gives "--apply
  // -f raw -i 0 -o patched.2d PATCH.zip your-disk.2d".
  text->Add(
      "\nこれらのダイジェストは参考のためのものです。コンテナとイメージの\n"
      "ダイジェストは、同じディスクでもダンプごとに違います。最後の、\n"
      "zelvorin が読み込むディスクのダイジェストは、そのディスクの完全な\n"
      "ダンプであればどれも同じです (自分のダンプのものは\n"
      "zelvorin-info --hash で表示できます)。このパッチは、変更するファイルが\n"
      "source.sha256 に書かれたバイトを持つ同じディスクのダンプであれば、\n"
      "ヘッダ、セクタの順序、ほかのイメージが違っていても当てられます。\n\n"
      "自分のディスクのコピーに zelvorin-patch で当てるには、\n"
      "次のように実行します。\n\n"
      "  zelvorin-patch --apply %s -o patched.%s PATCH.zip your-disk.%s\n\n",
      options, extension, extension);
  if (facts.raw) {
    text->Add(
        "-f raw は、パッチの作成元と同じく、ディスクを 2D のベタイメージ (D88 の\n"
        "ヘッダがない 327,680 バイトのファイル) として読みます。D88 のダンプに\n"
        "当てるときは指定しないでください。-i %d はイメージの番号で、\n"
        "ベタイメージのイメージは 1 つだけです。\n\n",
        n);
  } else {
    text->Add(
        "-i %d は、コンテナの中のディスクのイメージを 0 から数えた番号です。\n"
        "自分のコンテナでほかのイメージが前にある場合は、その番号を指定して\n"
        "ください。2D のベタイメージ (D88 のヘッダがない 327,680 バイトの\n"
        "ファイル) に当てるときは -f raw を加えてください。\n\n",
        n);
  }
  text->Add(
      "zelvorin のウェブページで、ディスクを選んでからこのパッチを選んでも\n"
      "当てられます。どの BPS パッチツールでも、ファイルごとに当てられます。\n"
      "このパッチを、ディスクと同じ場所の patch という名前のフォルダに展開し、\n"
      "ディスクのある場所で次のように実行します。\n\n"
      "  zelvorin %s -d files your-disk.%s\n"
      "  cd files && sha256sum -c ../patch/source.sha256\n"
      "  (patch フォルダの各 NAME.bps を、ファイル NAME に当てます)\n"
      "  sha256sum -c ../patch/target.sha256 && cd ..\n"
      "  zelvorin-pack %s -d files -o patched.%s your-disk.%s\n",
      options, extension, options, extension, extension);
  return listed;
}

// Lists the files the Japanese part lists (listed): its lines are the
// shorter.
void WriteEnglish(const ReadmeFacts& facts, const char* options, const char* extension, int listed,
                  TextWriter* text) {
  const int n = facts.index;
  text->Add(
      "This is a zelvorin patch. It changes these files that zelvorin extracts\n"
      "from image %d of a %s disk image:\n\n",
      n, facts.raw ? "raw 2D" : "D88");
  ListChanges(facts, kEnglish, "  and %d more (zelvorin-patch --list shows every file)\n", listed,
              text);
  // zelvorin-patch --list shows these lines, to the empty one after them.
  text->Add("\nIt was made from ");
  text->AddShown(facts.name, false);
  text->Add(", image %d%s:\n", n, facts.raw ? " (a raw 2D image)" : "");
  // Holds the longest label, 35 characters before the number, with any int: at most 46 characters
  // and the terminator. It is filled again for the second label once the first block has been
  // added.
  char what[64];
  AddDigestBlock(text, "the container", facts.digests[0].bytes, facts.digests[0].hex);
  std::snprintf(what, sizeof what, "image %d", n);
  AddDigestBlock(text, what, facts.digests[1].bytes, facts.digests[1].hex);
  std::snprintf(what, sizeof what, "the disk zelvorin loads from image %d", n);
  AddDigestBlock(text, what, facts.digests[2].bytes, facts.digests[2].hex);
  // The leading line feed makes the empty line that ends the block --list shows, so the digest
  // lines above must have no empty line among them.
  text->Add(
      "\nThese are for information only. The container's and the image's digests\n"
      "differ from one dump of a disk to the next; the last, of the disk zelvorin\n"
      "loads, is the same for every whole dump of it (zelvorin-info --hash shows\n"
      "it for yours). The patch applies to any dump of the same disk whose files\n"
      "it changes hold the bytes that source.sha256 names, whatever its header,\n"
      "sector order or other images.\n\n"
      "To apply it to your own copy of the disk, with zelvorin-patch:\n\n"
      "  zelvorin-patch --apply %s -o patched.%s PATCH.zip your-disk.%s\n\n",
      options, extension, extension);
  if (facts.raw) {
    text->Add(
        "-f raw reads your disk as a raw 2D dump (a file of 327,680 bytes with no\n"
        "D88 header), as the patch was made from one; leave it out for a D88 dump\n"
        "of the disk. -i %d is the image, which a raw dump has only one of.\n\n",
        n);
  } else {
    text->Add(
        "-i %d picks the disk's image in its container, counted from 0: give the\n"
        "number of yours where your container holds other images first. For a raw\n"
        "2D dump (a file of 327,680 bytes with no D88 header), add -f raw.\n\n",
        n);
  }
  // The same options go to both zelvorin and zelvorin-pack, so the files return to the image they
  // came from. The checks run inside files, hence the ../patch paths, and the closing cd .. is
  // needed for "-d files" to resolve again in the last command.
  text->Add(
      "Or choose your disk, then this patch, on the zelvorin web page. Or apply\n"
      "it with any BPS patcher, file by file: unzip this patch into a folder\n"
      "named patch beside your disk, and there run\n\n"
      "  zelvorin %s -d files your-disk.%s\n"
      "  cd files && sha256sum -c ../patch/source.sha256\n"
      "  (apply each NAME.bps of the patch folder to the file NAME)\n"
      "  sha256sum -c ../patch/target.sha256 && cd ..\n"
      "  zelvorin-pack %s -d files -o patched.%s your-disk.%s\n",
      options, extension, options, extension, extension);
}

// Puts the byte-order mark before the text (length bytes in out) and a CR
// before each LF, in place from the end; the new length, which fits size.
int ForNotepad(char* out, int length) {
  // The line feeds are counted first because the final length fixes where the last byte goes. For
  // "a\nb\n", 4 bytes with 2 line feeds, total is 3 + 4 + 2 = 9.
  int lineFeeds = 0;
  for (int i = 0; i < length; ++i) lineFeeds += out[i] == '\n';
  const int total = 3 + length + lineFeeds;
  int to = total;
  // Going backwards keeps to at least 3 ahead of from, so no byte is overwritten before it has
  // been read. When the loop ends, to is 3, just the gap the mark fills.
  for (int from = length - 1; from >= 0; --from) {
    out[--to] = out[from];
    if (out[from] == '\n') out[--to] = '\r';
  }
  out[0] = '\xEF';
  out[1] = '\xBB';
  out[2] = '\xBF';
  return total;
}

}  // namespace

// Returns the length after the conversion, which puts no terminating zero after the text, so a
// caller must go by the length. The halved room covers the worst case: a size of 1,003 leaves 500
// bytes, and 500 line feeds would grow to exactly 3 + 1,000.
int WriteReadmeText(const ReadmeFacts& facts, char* out, int size) {
  // Room for the mark and a CR before every LF, however many lines.
  TextWriter text(out, (size - 3) / 2);
  // The longest result, "-f raw -i " and an 11-character int, takes 21 characters and the
  // terminator.
  char options[32];
  std::snprintf(options, sizeof options, "%s-i %d", facts.raw ? "-f raw " : "", facts.index);
  const char* extension = facts.raw ? "2d" : "d88";
  const int listed = WriteJapanese(facts, options, extension, &text);
  text.Add("\n----------------------------------------------------------------------\n\n");
  WriteEnglish(facts, options, extension, listed, &text);
  // This has to come last: it moves the whole text within out, so anything added through the
  // writer afterwards would land in the wrong place.
  return ForNotepad(out, text.Length());
}
