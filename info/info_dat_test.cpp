// zelvorin-info --dat as a process: the datafile on standard output, the
// refusals before it, and what a container that cannot be read leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

// Runs zelvorin-info in a scratch directory and compares its exit status, its messages and its
// whole output with text put together from kHeader, Game and kEnd. DatTest prepares two tiny
// containers whose digests are known, and its Dat puts --dat before the arguments. Paths are
// mostly relative to that directory, because messages repeat them as given. Tests that need
// strace, a shell or XML and checksum tools are skipped where these are not found. The last test
// checks the output against a document type kept here and against what the system's tools say of
// the same files.
const std::string kHeader = std::string(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management "
                                "Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">\n"
                                "<datafile>\n"
                                "\t<header>\n"
                                "\t\t<name>zelvorin</name>\n"
                                "\t\t<description>zelvorin-info --dat</description>\n"
                                "\t\t<version>") +
                            ZELVORIN_VERSION +
                            "</version>\n"
                            "\t\t<author>zelvorin-info</author>\n"
                            "\t</header>\n";
const char kEnd[] = "</datafile>\n";

// The game of a rom: its digests as --hash prints them for the container.
std::string Game(const std::string& game, const std::string& rom, const std::string& size,
                 const std::string& crc, const std::string& md5, const std::string& sha1) {
  // Names go in as they are, without escaping, so callers must pass names free of XML's five
  // special characters. The game name stands twice, as attribute and as description.
  return "\t<game name=\"" + game + "\">\n\t\t<description>" + game +
         "</description>\n\t\t<rom name=\"" + rom + "\" size=\"" + size + "\" crc=\"" + crc +
         "\" md5=\"" + md5 + "\" sha1=\"" + sha1 + "\"/>\n\t</game>\n";
}

// The empty file's game, and that of "abc".
std::string EmptyGame(const std::string& game, const std::string& rom) {
  // Digests of no bytes at all: the CRC32 starts and ends at zero, while MD5 and SHA-1 still give
  // fixed values.
  return Game(game, rom, "0", "00000000", "d41d8cd98f00b204e9800998ecf8427e",
              "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}
std::string AbcGame(const std::string& game, const std::string& rom) {
  // Serves for any file that holds these three bytes, whatever its name. They are no disk image,
  // which --dat does not mind: it digests a file without looking at its format.
  return Game(game, rom, "3", "352441c2", "900150983cd24fb0d6963f7d28e17f72",
              "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Google Test makes a new fixture for each test, so the files one test adds cannot give another a
// duplicate game name. Within a test, "abc" and "empty" are already taken by the two files of
// SetUp.
class DatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the digest libraries one thing can be tested: the refusal. x.d88 does not exist, yet
    // the message is about the build, so that check must come before any container is opened. The
    // skip then leaves SetUp and keeps the test's body from running.
    if (!ZELVORIN_DIGESTS) {
      RunResult run = Dat({"x.d88"});
      EXPECT_EQ(1, run.exitStatus);
      EXPECT_EQ("zelvorin-info: --dat: this build has no digests (no zlib or Nettle)\n",
                run.err);
      GTEST_SKIP() << "built without zlib and Nettle";
    }
    WriteFile(dir_ / "empty.d88", Bytes{});
    WriteFile(dir_ / "abc.d88", Bytes{'a', 'b', 'c'});
  }
  // The arguments follow --dat unchanged, so a test may also pass an option among the paths.
  RunResult Dat(const std::vector<std::string>& paths, const RunOptions& options = {}) {
    std::vector<std::string> args = {"--dat"};
    args.insert(args.end(), paths.begin(), paths.end());
    return RunProgram(dir_.path(), ZELVORIN_INFO_PATH, args, options);
  }
  ScratchDir dir_;
};

TEST_F(DatTest, KnownAnswers) {
  RunResult run = Dat({"abc.d88", "empty.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(kHeader + AbcGame("abc", "abc.d88") + EmptyGame("empty", "empty.d88") + kEnd, run.out);
}

// Standard input is a rom named "-", from a file or through a pipe.
TEST_F(DatTest, StandardInput) {
  RunOptions fromFile;
  fromFile.stdinPath = dir_ / "abc.d88";
  RunOptions fromPipe;
  // A pipe has no size to ask for and cannot be rewound, so the size 3 can come only from counting
  // the bytes as they are digested, in one pass.
  fromPipe.stdinFromPipe = true;
  fromPipe.stdinData = "abc";
  for (const RunOptions& options : {fromFile, fromPipe}) {
    SCOPED_TRACE(options.stdinFromPipe);
    RunResult run = Dat({"empty.d88", "-"}, options);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ("", run.err);
    // Games keep the order of the arguments, although "-" comes before "empty" in byte order: the
    // sort that looks for duplicates must not touch the paths.
    EXPECT_EQ(kHeader + EmptyGame("empty", "empty.d88") + AbcGame("-", "-") + kEnd, run.out);
  }
}

// A container that cannot be opened has a message and no game; the others
// are there and the datafile is closed; the status is 1.
TEST_F(DatTest, ContainerThatCannotBeOpened) {
  MakeDirectory(dir_ / "adir");
  // The two failures take different ways on POSIX: missing.d88 fails in the open itself, while
  // adir opens and fails at its first read, which WriteGame reports as "cannot open" all the same.
  // empty.d88 comes last to show that the loop goes on after them.
  RunResult run = Dat({"abc.d88", "missing.d88", "adir", "empty.d88"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(
      "zelvorin-info: cannot open missing.d88: No such file or directory\n"
      "zelvorin-info: cannot open adir: Is a directory\n",
      run.err);
  EXPECT_EQ(kHeader + AbcGame("abc", "abc.d88") + EmptyGame("empty", "empty.d88") + kEnd, run.out);
}

// Each read of a container made to fail in turn: the first is its open's,
// the others leave out its game; the datafile is complete either way.
TEST_F(DatTest, ReadErrors) {
  // ReadFile gives nothing for a file that is not there, which serves here as the test for an
  // installed tool.
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  const std::string failing = dir_ / "failing.d88";
  // In chunks of 131,072 bytes the file takes 131,072 + 131,072 + 86,704. The third fread is still
  // short of a full chunk, so it reads once more and gets 0, the end: that is the fourth read.
  WriteFile(failing, Build(StandardDisk("FAILS")));  // 348,848 bytes: three reads and the end's
  const std::string rest = kHeader + AbcGame("abc", "abc.d88") + kEnd;
  struct Case {
    int read;
    std::string err;
  };
  // Read 1 fails while Digest still has *first true, hence "cannot open"; by read 2 a chunk has
  // been added and it is "cannot read". Reads 3 and 4 belong to the same fread, and a failure at
  // the very end must still drop the game, though every byte has been seen by then.
  const Case kCases[] = {
      {1, "zelvorin-info: cannot open " + failing + ": Input/output error\n"},
      {2, "zelvorin-info: cannot read " + failing + ": Input/output error\n"},
      {3, "zelvorin-info: cannot read " + failing + ": Input/output error\n"},
      {4, "zelvorin-info: cannot read " + failing + ": Input/output error\n"},
  };
  RunOptions traced;
  // Leak detection does not work in a process that is being traced, so an AddressSanitizer build
  // would fail here for that reason alone.
  traced.environment = {{"ASAN_OPTIONS", "halt_on_error=1:detect_leaks=0"}};
  // -P limits strace to calls on the failing file, so that when= counts its reads and not those of
  // abc.d88 or of the program's start. -qq and -o /dev/null keep strace's own output out of
  // standard error, which is compared whole.
  auto run = [&](int read) {
    return RunProgram(dir_.path(), "/usr/bin/strace",
                      {"-qq", "-o", "/dev/null", "-P", failing, "-e", "trace=read", "-e",
                       "inject=read:error=EIO:when=" + std::to_string(read), ZELVORIN_INFO_PATH,
                       "--dat", "abc.d88", failing},
                      traced);
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.read);
    RunResult failed = run(t.read);
    EXPECT_EQ(1, failed.exitStatus);
    EXPECT_EQ(t.err, failed.err);
    EXPECT_EQ(rest, failed.out);
  }
  // Past the last read: the whole datafile.
  RunResult whole = run(5);
  EXPECT_EQ(0, whole.exitStatus);
  EXPECT_EQ("", whole.err);
  // Only a part is compared, since this disk's digests are not written down here. The path given
  // was a full one; the rom has its base name alone.
  EXPECT_NE(std::string::npos, whole.out.find("<rom name=\"failing.d88\" size=\"348848\""));
}

TEST_F(DatTest, StandardOutputThatCannotBeWritten) {
  if (FullDevice().empty()) GTEST_SKIP() << "no /dev/full on Windows";
  // The lambda is called on the spot to build the options within the argument list.
  RunResult run = Dat({"abc.d88"}, [] {
    RunOptions options;
    options.stdoutPath = FullDevice();
    return options;
  }());
  // WriteDatafile leaves flushing to its caller, so its own status 0 is not enough: the program
  // must also notice that the output could not be written, and say so once.
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-info: cannot write standard output: No space left on device\n", run.err);
}

// Each container is closed before the next is opened: a collection larger
// than the process may hold open at once is one datafile.
TEST_F(DatTest, MoreContainersThanOpenFiles) {
  if (OnWindows() || ReadFile("/bin/sh").empty()) GTEST_SKIP() << "needs a POSIX shell";
  // After -c and the script, sh takes the next argument as $0, here the program, and the rest as
  // "$@", the containers. The limit set by ulimit passes on to the program through exec. With 16
  // descriptors, three of them the standard streams, a container left open each time would stop
  // the run well before the 40th.
  std::vector<std::string> args = {"-c", "ulimit -n 16 && exec \"$0\" --dat \"$@\"",
                                   ZELVORIN_INFO_PATH};
  std::string games;
  // All files have the same content, which is no conflict: only equal game names are refused.
  // games grows in the order of the arguments, as the output must.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "disk" + std::to_string(i);
    WriteFile(dir_ / (name + ".d88"), Bytes{'a', 'b', 'c'});
    args.push_back(name + ".d88");
    games += AbcGame(name, name + ".d88");
  }
  RunResult run = RunProgram(dir_.path(), "/bin/sh", args);
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(kHeader + games + kEnd, run.out);
}

// --dat takes no other option; each is a wrong command line.
TEST_F(DatTest, Options) {
  // Each row is a label, the arguments and the message wanted. The conflict reported is the first
  // on the command line, not one of a fixed rank: --version then --hash names --version, and the
  // other way round names --hash. An invalid option or value beats any conflict even when it comes
  // later, so all options must be parsed before a conflict is reported. --image is reported as -i,
  // and shortened names are reported in full.
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_INFO_PATH,
      {
          {"--hash",
           {"--dat", "--hash", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with --hash")},
          {"-i",
           {"-i", "1", "--dat", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with -i")},
          {"--image",
           {"--dat", "--image=0", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with -i")},
          {"--help",
           {"--dat", "--help"},
           UsageError("zelvorin-info", "--dat cannot be used with --help")},
          {"--version",
           {"--version", "--dat", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with --version")},
          {"the first of two",
           {"--dat", "--version", "--hash", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with --version")},
          {"the first of two, the other way",
           {"--dat", "--hash", "--version", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with --hash")},
          {"--version before --help",
           {"--version", "--help", "--dat", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with --version")},
          {"shortened, by its name",
           {"--da", "--ha", "abc.d88"},
           UsageError("zelvorin-info", "--dat cannot be used with --hash")},
          {"an unknown option first",
           {"--dat", "-x", "--hash", "abc.d88"},
           UsageError("zelvorin-info", "invalid option -- 'x'")},
          // A wrong option or value wins wherever it comes.
          {"an unknown option after",
           {"--dat", "--json", "-x", "abc.d88"},
           UsageError("zelvorin-info", "invalid option -- 'x'")},
          {"a wrong image number after",
           {"--dat", "--hash", "-i", "x", "abc.d88"},
           UsageError("zelvorin-info", "invalid image number 'x'")},
          {"no container", {"--dat", "--"}, UsageError("zelvorin-info", "missing container")},
      });
  RunResult run = Dat({"--dat", "abc.d88"});  // given twice, it is still --dat
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(kHeader + AbcGame("abc", "abc.d88") + kEnd, run.out);
}

// Two containers with one game name: both named, nothing written. Every
// fault is said in one run.
TEST_F(DatTest, DuplicateGameNames) {
  MakeDirectory(dir_ / "sub");
  // The contents differ from each other and from abc.d88, so what clashes is the name alone.
  WriteFile(dir_ / "sub/abc.d88", Bytes{'x'});
  WriteFile(dir_ / "abc.dsk", Bytes{'y'});
  // The container named first is the one that comes first in the arguments, not in the alphabet:
  // sub/abc.d88 stands before abc.dsk in both messages of the second row. Three with one name give
  // two messages, each against that first one. "sub/" has an empty base name, which is refused by
  // itself and clashes with nothing.
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_INFO_PATH,
      {
          {"two directories",
           {"--dat", "abc.d88", "empty.d88", "sub/abc.d88"},
           "zelvorin-info: --dat: abc.d88 and sub/abc.d88 have one game name, abc\n"},
          {"two extensions, three times",
           {"--dat", "sub/abc.d88", "abc.dsk", "empty.d88", "abc.d88"},
           "zelvorin-info: --dat: sub/abc.d88 and abc.dsk have one game name, abc\n"
           "zelvorin-info: --dat: sub/abc.d88 and abc.d88 have one game name, abc\n"},
          {"one path twice",
           {"--dat", "empty.d88", "empty.d88"},
           "zelvorin-info: --dat: empty.d88 and empty.d88 have one game name, empty\n"},
          {"standard input twice",
           {"--dat", "-", "-"},
           "zelvorin-info: --dat: standard input and standard input have one game name, -\n"},
          {"no file name",
           {"--dat", "abc.d88", "sub/"},
           "zelvorin-info: --dat: sub/ names no file\n"},
          {"an empty name", {"--dat", ""}, "zelvorin-info: --dat: an empty name names no file\n"},
      });
}

// Names a datafile cannot hold, as only POSIX file names can be.
TEST_F(DatTest, NamesRefused) {
  if (OnWindows()) GTEST_SKIP() << "Windows file names are UTF-16";
  // ESC [31m turns a terminal's text red, so a message that showed the name raw would change the
  // user's screen; U+009B is the one-character form of ESC [ and takes two bytes in UTF-8. The '['
  // also ends the \x1B escape in the source.
  const std::string latin1 = "caf\xE9.d88", control = "a\x1B[31mb.d88", c1 = "x\xC2\x9B.d88";
  // The files do exist, so a refusal can come only from the name and not from a failed open.
  for (const std::string& name : {latin1, control, c1}) WriteFile(dir_ / name, Bytes{'z'});
  // Only the base name goes into a datafile, so bad bytes in a directory's name are no fault. That
  // row needs a duplicate to fail at all, and its message shows that such bytes are still printed
  // as \xNN. In the last row the name faults come in the order of the arguments and the duplicate
  // after them, because WriteDatafile checks every name before it looks for equal ones.
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_INFO_PATH,
      {
          {"not UTF-8",
           {"--dat", "abc.d88", latin1},
           "zelvorin-info: --dat: caf\\xE9.d88 has a name that is not UTF-8\n"},
          {"a control character",
           {"--dat", control, "abc.d88"},
           "zelvorin-info: --dat: a\\x1B[31mb.d88 has a name with a control character\n"},
          {"a C1 control character",
           {"--dat", c1},
           "zelvorin-info: --dat: x\\xC2\\x9B.d88 has a name with a control character\n"},
          {"in a directory's name only",
           {"--dat", "abc.d88", "empty.d88", latin1 + "/../abc.d88"},
           "zelvorin-info: --dat: abc.d88 and caf\\xE9.d88/../abc.d88 have one game name, abc\n"},
          {"every fault at once",
           {"--dat", latin1, "abc.d88", control, "abc.d88"},
           "zelvorin-info: --dat: caf\\xE9.d88 has a name that is not UTF-8\n"
           "zelvorin-info: --dat: a\\x1B[31mb.d88 has a name with a control character\n"
           "zelvorin-info: --dat: abc.d88 and abc.d88 have one game name, abc\n"},
      });
}

}  // namespace

namespace {

// The datafile's document type as far as --dat writes it: the elements
// and attributes of the format it uses, in the format's order.
const char kDocumentType[] =
    "<!ELEMENT datafile (header, game*)>\n"
    "<!ELEMENT header (name, description, version, author)>\n"
    "<!ELEMENT name (#PCDATA)>\n"
    "<!ELEMENT description (#PCDATA)>\n"
    "<!ELEMENT version (#PCDATA)>\n"
    "<!ELEMENT author (#PCDATA)>\n"
    "<!ELEMENT game (description, rom)>\n"
    "<!ATTLIST game name CDATA #REQUIRED>\n"
    "<!ELEMENT rom EMPTY>\n"
    "<!ATTLIST rom name CDATA #REQUIRED size CDATA #REQUIRED crc CDATA #IMPLIED\n"
    "              md5 CDATA #IMPLIED sha1 CDATA #IMPLIED>\n";

// What a tool prints on standard output, or "" if it failed.
std::string Output(const std::string& dir, const std::string& program,
                   const std::vector<std::string>& args) {
  RunResult run = RunProgram(dir, program, args);
  EXPECT_EQ(0, run.exitStatus) << program << " " << run.err;
  // A failed tool is recorded with its name and messages, and the test goes on with "", so the
  // comparison that uses the result fails as well.
  return run.exitStatus == 0 ? run.out : "";
}

// A datafile that XML tools read, valid against the format's document
// type, whose every game parses back to its file's name, size and
// digests as stat, md5sum and sha1sum give them (and --hash: the CRC32,
// and its MD5 too); the same bytes on every run.
TEST_F(DatTest, ReadByXmlToolsAndMatchesTheFiles) {
  for (const char* tool : {"/usr/bin/xmllint", "/usr/bin/md5sum", "/usr/bin/sha1sum"}) {
    if (OnWindows() || ReadFile(tool).empty()) GTEST_SKIP() << "needs " << tool;
  }
  Image disk = StandardDisk("SAMPLE");
  PutRecord(disk, 5 * 4096, 700);
  Bytes tailed = Build(disk);
  // Four bytes after the end of the image: size and digests must cover the whole file, not just
  // the disk it holds.
  tailed.insert(tailed.end(), {'t', 'a', 'i', 'l'});
  MakeDirectory(dir_ / "sub.dir");
  // Each file has its own point: a plain name; no extension below a directory that has a dot, with
  // two images that make one game; all five characters XML escapes, with a tail; and a name in
  // Japanese with a space.
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"sample.d88", Build(disk)},
      {"sub.dir/chain", Build({disk, StandardDisk("SECOND")})},
      {"a&b<c>\"d'e.d88", tailed},
      {"\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF 1.d88", Build(StandardDisk("JP"))},
  };
  // The order of paths matters: game number i + 1 of the datafile is later compared with paths[i].
  std::vector<std::string> paths = {"abc.d88", "empty.d88"};
  for (const auto& file : files) {
    WriteFile(dir_ / file.first, file.second);
    paths.push_back(file.first);
  }
  for (const char* real : {"legacy89diskkit_phase2_test.d88", "legacy89diskkit_test_improved.d88",
                           "legacy89diskkit_test_truncated.d88"})
    paths.push_back(std::string(REALDISKS_DIR) + "/" + real);

  RunResult run = Dat(paths);
  ASSERT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(run.out, Dat(paths).out);  // no date, nothing of the run
  WriteFile(dir_ / "disks.dat", reinterpret_cast<const unsigned char*>(run.out.data()),
            run.out.size());
  // Less one, to leave out the string's terminating zero byte, which XML does not allow.
  WriteFile(dir_ / "datafile.dtd", reinterpret_cast<const unsigned char*>(kDocumentType),
            sizeof kDocumentType - 1);
  // Nothing is fetched: a catalogue points the document type's public
  // identifier at the test's own, against which --valid checks the file.
  WriteFile(dir_ / "catalog.xml", [] {
    // The relative uri is resolved from the catalogue's own place, so datafile.dtd has to lie
    // beside it.
    const std::string catalog =
        "<?xml version=\"1.0\"?>\n"
        "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
        "  <public publicId=\"-//Logiqx//DTD ROM Management Datafile//EN\" uri=\"datafile.dtd\"/>\n"
        "</catalog>\n";
    return Bytes(catalog.begin(), catalog.end());
  }());
  RunOptions catalogued;
  // Takes the place of the system's catalogues, so the result does not depend on what is installed
  // there.
  catalogued.environment = {{"XML_CATALOG_FILES", dir_ / "catalog.xml"}};
  // First for being well-formed, then for validity too. With --nonet a public identifier that did
  // not match the catalogue would make the second run fail instead of fetching the document type.
  for (std::vector<std::string> args : {std::vector<std::string>{"--nonet", "--noout", "disks.dat"},
                                        {"--nonet", "--noout", "--valid", "disks.dat"}}) {
    SCOPED_TRACE(args.size());
    RunResult lint = RunProgram(dir_.path(), "/usr/bin/xmllint", args, catalogued);
    EXPECT_EQ(0, lint.exitStatus);
    EXPECT_EQ("", lint.err);
  }
  // Two small files, four from the list and three real disks make "9" and a line end: no container
  // has lost its game and none has two.
  EXPECT_EQ(std::to_string(paths.size()) + "\n",
            Output(dir_.path(), "/usr/bin/xmllint",
                   {"--nonet", "--xpath", "count(//game)", "disks.dat"}));

  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    SCOPED_TRACE(path);
    // XPath counts from 1, so paths[0] is //game[1].
    const std::string game = "//game[" + std::to_string(i + 1) + "]";
    // Seven fields, one to a line. The parser undoes the escapes, so a name written with &amp;
    // comes back with its plain & and can be compared with the file's own name.
    std::string parsed =
        Output(dir_.path(), "/usr/bin/xmllint",
               {"--nonet", "--xpath",
                "concat(" + game + "/@name, '\n', " + game + "/description, '\n', " + game +
                    "/rom/@name, '\n', " + game + "/rom/@size, '\n', " + game +
                    "/rom/@crc, '\n', " + game + "/rom/@md5, '\n', " + game + "/rom/@sha1)",
                "disks.dat"});
    // Rom and game are worked out here again without NamesOf, so that a mistake there shows. The
    // simple rule of cutting at the last dot is enough because no name here has its only dot in
    // front: "sample.d88" gives "sample", and "chain" stays whole.
    std::string rom = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string name =
        rom.substr(0, rom.rfind('.') == std::string::npos ? rom.size() : rom.rfind('.'));
    // Keeps the line end that stat prints; it is cut off for crcAt and serves as the separator
    // after the size in the final comparison.
    std::string size = Output(dir_.path(), "/usr/bin/stat", {"-c", "%s", path});
    // Both tools print the digest in hex and then the file's name, so the first 32 characters are
    // the MD5 and the first 40 of sha1sum the SHA-1.
    std::string md5 = Output(dir_.path(), "/usr/bin/md5sum", {path}).substr(0, 32);
    std::string sha1 = Output(dir_.path(), "/usr/bin/sha1sum", {path}).substr(0, 40);
    // Run without Output, so the exit status is not checked: only the text counts here.
    std::string hashed = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", path}).out;
    // The container's heading with its size is part of what is searched for, so that a crc32 line
    // elsewhere in the report is not taken for this one.
    const std::string crcAt =
        "  the container, " + size.substr(0, size.size() - 1) + " bytes:\n    crc32  ";
    // Ends the test if the heading is missing, since the position computed from it on the next
    // line would be meaningless.
    ASSERT_NE(std::string::npos, hashed.find(crcAt)) << hashed;
    std::string crc = hashed.substr(hashed.find(crcAt) + crcAt.size(), 8);
    // No "\n" after size, which brings its own; crc, md5 and sha1 need one.
    EXPECT_EQ(name + "\n" + name + "\n" + rom + "\n" + size + crc + "\n" + md5 + "\n" + sha1 + "\n",
              parsed);
    // --hash gives the container's MD5 as md5sum does, after its SHA-256.
    size_t md5At = hashed.find("    md5    ", hashed.find(crcAt));
    ASSERT_NE(std::string::npos, md5At);
    // The label is 4 spaces, "md5" and 4 spaces, 11 characters, and the 32 hex digits follow it.
    EXPECT_EQ(md5, hashed.substr(md5At + 11, 32));
  }
}

}  // namespace
