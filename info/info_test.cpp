// zelvorin-info as a process: exact output and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

const char kAllComplete[] =
    "extraction check of image 0 (sectors 1-16, N 1):\n"
    "  load: 1280 of 1280 sectors read\n"
    "  VOICE.BIN: complete, 1024 bytes\n"
    "  DRIVER1.BIN: complete, 3072 bytes\n"
    "  DRIVER2.BIN: complete, 1024 bytes\n"
    "  DRIVER3.BIN: complete, 1792 bytes\n"
    "  ZV000-ZV004: complete, 120 bytes\n"
    "result: image 0 holds every sector zelvorin reads\n";

std::string StandardTrackLines(int from, int to) {
  std::string lines;
  for (int t = from; t < to; ++t) {
    char line[80];
    std::snprintf(line, sizeof line, "  track %3d: 16 sectors, C %d H %d N 1, R 1-16\n", t, t / 2,
                  t % 2);
    lines += line;
  }
  return lines;
}

class InfoTest : public ::testing::Test {
 protected:
  RunResult RunOn(const Bytes& container) {
    WriteFile(dir_ / "disk.d88", container);
    return RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"disk.d88"});
  }
  ScratchDir dir_;
};

TEST_F(InfoTest, WellFormedDisk) {
  Image image = StandardDisk("INFO DISK");
  image.mediaType = 0x10;
  Bytes bytes = Build(image);
  RunResult run = RunOn(bytes);
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("image 0: \"INFO DISK\", media 2DD (0x10), not write-protected, " + std::to_string(bytes.size()) +
                " bytes, 80 usable tracks\n" + StandardTrackLines(0, 80) + kAllComplete,
            run.out);
  EXPECT_EQ(1u, dir_.Files().size());  // writes no file
}

TEST_F(InfoTest, NamesWhatZelvorinCannotRead) {
  Image image = StandardDisk();
  At(image, 76, 4).r = 49;                                           // DRIVER1.BIN's first sector
  At(image, 77, 15).data.resize(100);                                // DRIVER2.BIN's third, short
  image.tracks[30].sectors.pop_back();                               // track index 30 lacks R 16
  image.tracks[31].sectors.clear();                                  // and 31 is absent
  image.tracks[32].sectors.erase(image.tracks[32].sectors.begin());  // 32 lacks R 1
  RunResult run = RunOn(Build(image));

  EXPECT_EQ(2, run.exitStatus);
  EXPECT_NE(std::string::npos,
            run.out.find("  track  76: 16 sectors, C 38 H 0 N 1, R 1-3,49,5-16\n"));
  EXPECT_NE(std::string::npos, run.out.find("  track  30: 15 sectors, C 15 H 0 N 1, R 1-15\n"
                                            "  track  32: 15 sectors, C 16 H 0 N 1, R 2-16\n"));
  const std::string check = run.out.substr(run.out.find("extraction check"));
  EXPECT_EQ(
      "extraction check of image 0 (sectors 1-16, N 1):\n"
      "  load: 1232 of 1280 sectors read; not read:\n"
      "    track 30 R 16 - track 32 R 16 (track 30 R 16 missing)\n"
      "    track 76 R 4-16 (R 4 missing)\n"
      "    track 77 R 15-16 (R 15 short, 100 of 256 bytes)\n"
      "  VOICE.BIN: complete, 1024 bytes\n"
      "  DRIVER1.BIN: 0 of 3072 bytes; track 76 (C 38 H 0 R 4) missing\n"
      "  DRIVER2.BIN: 512 of 1024 bytes; track 77 (C 38 H 1 R 15) short, 100 of 256 bytes\n"
      "  DRIVER3.BIN: complete, 1792 bytes\n"
      "  ZV000-ZV004: complete, 120 bytes\n"
      "result: sectors that zelvorin reads are missing, short or recorded with a read error\n",
      check);
}

TEST_F(InfoTest, ListsEveryImageOfAChain) {
  Image first = StandardDisk("FIRST");
  Image second;
  second.name = std::string("2ND \"DISK\"\x81\x40", 12);
  second.tracks.resize(3);
  for (int r = 1; r <= 16; ++r)  // C differs: each ID is listed whole
    second.tracks[2].sectors.push_back(MakeSector(100 + r, 1, 200 + r, 1, 16, 0));
  Bytes firstBytes = Build(first), secondBytes = Build(second);
  RunResult run = RunOn(Build({first, second}));

  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("image 0: \"FIRST\", media 2D (0x00), not write-protected, " + std::to_string(firstBytes.size()) +
                " bytes, 80 usable tracks\n" + StandardTrackLines(0, 80) +
                "image 1: \"2ND \\x22DISK\\x22\\x81@\", media 2D (0x00), not write-protected, " +
                std::to_string(secondBytes.size()) +
                " bytes, 1 usable track\n"
                "  track   2: 16 sectors, C/H/R/N 101/1/201/1 102/1/202/1 103/1/203/1 104/1/204/1"
                " 105/1/205/1\n"
                "             106/1/206/1 107/1/207/1 108/1/208/1 109/1/209/1 110/1/210/1"
                " 111/1/211/1 112/1/212/1\n"
                "             113/1/213/1 114/1/214/1 115/1/215/1 116/1/216/1\n" +
                kAllComplete,
            run.out);
}

TEST_F(InfoTest, CutsAndWrapsLongListings) {
  Image image;
  image.tracks.resize(4);
  // Tracks of 70, 64 and 65 records: all are counted, the first 64 listed.
  // The records of track index 3 go on from R 64, where 2's listing ends:
  // a run of R numbers ends with the listing.
  const int kRecords[] = {70, 0, 64, 65};
  for (int t : {0, 2, 3}) {
    for (int i = 0; i < kRecords[t]; ++i)
      image.tracks[t].sectors.push_back(MakeSector(0, 0, t == 3 ? 64 + i : i, 1, 0, 0));
  }
  for (int i = 0; i < 30; ++i)  // no runs: every number is listed
    image.tracks[1].sectors.push_back(MakeSector(0, 0, 250 - 2 * i, 1, 0, 0));
  RunResult run = RunOn(Build(image));
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_NE(std::string::npos,
            run.out.find("  track   0: 70 sectors, C 0 H 0 N 1, R 0-63 (the first 64 listed)\n"));
  EXPECT_NE(std::string::npos, run.out.find("  track   2: 64 sectors, C 0 H 0 N 1, R 0-63\n"));
  EXPECT_NE(std::string::npos,
            run.out.find("  track   3: 65 sectors, C 0 H 0 N 1, R 64-127 (the first 64 listed)\n"));
  EXPECT_NE(
      std::string::npos,
      run.out.find("  track   1: 30 sectors, C 0 H 0 N 1, R 250,248,246,244,242,240,238,236,234,"
                   "232,230,228,226,224,222,\n"
                   "             220,218,216,214,212,210,208,206,204,202,200,198,196,194,192\n"));
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;

  // R lists whose items end at every column near the edge (C of one to
  // three digits shifts them): some line, its comma included, ends at
  // column 100 exactly, and none goes past it.
  Image edges;
  edges.tracks.resize(12);
  for (int t = 0; t < 12; ++t) {
    const int kCylinders[] = {0, 10, 100};
    for (int i = 0; i < 20 + t / 3; ++i)
      edges.tracks[t].sectors.push_back(MakeSector(kCylinders[t % 3], 0, 250 - 2 * i, 1, 0, 0));
  }
  // A line after the first, indented, that ends at column 100 exactly:
  // the 46 R numbers 120, 118, ... 30.
  edges.tracks.resize(13);
  for (int i = 0; i < 46; ++i) edges.tracks[12].sectors.push_back(MakeSector(0, 0, 120 - 2 * i, 1, 0, 0));
  run = RunOn(Build(edges));
  size_t widest = 0, widestIndented = 0;
  std::istringstream edgeLines(run.out);
  for (std::string line; std::getline(edgeLines, line);) {
    widest = std::max(widest, line.size());
    if (line.size() > 13 && line.compare(0, 13, std::string(13, ' ')) == 0 && line[13] != ' ')
      widestIndented = std::max(widestIndented, line.size());
  }
  EXPECT_EQ(100u, widest);
  EXPECT_EQ(100u, widestIndented);
}

// Tracks beyond index 79 with one record, with IDs that differ only in N,
// and with lines that end exactly at column 100 or would end at 101; a name
// with bytes to escape; a media type with hex letters.
TEST_F(InfoTest, ListingEdges) {
  Image image = StandardDisk(std::string("A\\B\tC\x7F~"));
  image.mediaType = 0xAB;
  image.tracks.resize(104);
  image.tracks[100].sectors = {MakeSector(5, 0, 1, 3, 16, 0)};
  // Records (C, 0, R, 1), listed whole as C differs among them.
  auto ids = [](std::vector<std::pair<int, int>> cr) {
    Track track;
    for (auto [c, r] : cr) track.sectors.push_back(MakeSector(c, 0, r, 1, 0, 0));
    return track;
  };
  // The first listing ends at column 100; the second, with R 10 in front
  // instead of R 6 at the end of the six, would end at 101.
  image.tracks[101] = ids({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 100}, {10, 100}});
  image.tracks[102] = ids({{1, 10}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 100}, {10, 100}});
  image.tracks[103].sectors = {MakeSector(0, 0, 1, 1, 0, 0), MakeSector(0, 0, 2, 2, 0, 0)};
  Bytes bytes = Build(image);
  RunResult run = RunOn(bytes);
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("image 0: \"A\\x5CB\\x09C\\x7F~\", media 0xAB, not write-protected, " + std::to_string(bytes.size()) +
                " bytes, 84 usable tracks\n" + StandardTrackLines(0, 80) +
                "  track 100: 1 sector, C 5 H 0 N 3, R 1\n"
                "  track 101: 8 sectors, C/H/R/N 1/0/1/1 1/0/2/1 1/0/3/1 1/0/4/1 1/0/5/1 1/0/6/1"
                " 1/0/100/1 10/0/100/1\n"
                "  track 102: 8 sectors, C/H/R/N 1/0/10/1 1/0/1/1 1/0/2/1 1/0/3/1 1/0/4/1 1/0/5/1"
                " 1/0/100/1\n"
                "             10/0/100/1\n"
                "  track 103: 2 sectors, C/H/R/N 0/0/1/1 0/0/2/2\n" +
                kAllComplete,
            run.out);
}

// A fault in the load alone, one sector that no fixed extract reads, is
// still a disk zelvorin cannot read whole.
TEST_F(InfoTest, OneMissingSectorOfTheLoadFailsTheCheck) {
  Image image = StandardDisk();
  At(image, 10, 16).r = 17;
  RunResult run = RunOn(Build(image));
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("", run.err);
  const std::string check = run.out.substr(run.out.find("extraction check"));
  EXPECT_EQ(
      "extraction check of image 0 (sectors 1-16, N 1):\n"
      "  load: 1279 of 1280 sectors read; not read:\n"
      "    track 10 R 16 (missing)\n"
      "  VOICE.BIN: complete, 1024 bytes\n"
      "  DRIVER1.BIN: complete, 3072 bytes\n"
      "  DRIVER2.BIN: complete, 1024 bytes\n"
      "  DRIVER3.BIN: complete, 1792 bytes\n"
      "  ZV000-ZV004: complete, 120 bytes\n"
      "result: sectors that zelvorin reads are missing, short or recorded with a read error\n",
      check);
}

// What is told of sectors read (a read error) has a heading of its own
// after the list of sectors not read, so it is not taken for one of them;
// the short records' sector, not read, is 0 of the 120 bytes of its files.
TEST_F(InfoTest, ReadErrorsAreNotListedAsNotRead) {
  Image image = StandardDisk();
  At(image, 10, 5).status = 0xB0;
  At(image, 77, 5).r = 55;
  RunResult run = RunOn(Build(image));
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ(
      "extraction check of image 0 (sectors 1-16, N 1):\n"
      "  load: 1268 of 1280 sectors read; not read:\n"
      "    track 77 R 5-16 (R 5 missing)\n"
      "  load: of the sectors read:\n"
      "    track 10 R 5: status 0xB0 (data CRC error): recorded with a read error, its bytes "
      "are suspect\n"
      "  VOICE.BIN: complete, 1024 bytes\n"
      "  DRIVER1.BIN: complete, 3072 bytes\n"
      "  DRIVER2.BIN: complete, 1024 bytes\n"
      "  DRIVER3.BIN: complete, 1792 bytes\n"
      "  ZV000-ZV004: 0 of 120 bytes; track 77 (C 38 H 1 R 5) missing\n"
      "result: sectors that zelvorin reads are missing, short or recorded with a read error\n",
      run.out.substr(run.out.find("extraction check")));
}

// Header bytes 6-8 of each sector that zelvorin reads, at their literal
// offsets (the builder's), one flag a case: a recorded read error is a
// fault, the rest are notes.
TEST_F(InfoTest, SectorFlags) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
    int status;
    std::string lines;  // what the check prints between the load line and VOICE.BIN's
  } cases[] = {
      {"a data CRC error", [](Image& i) { At(i, 10, 5).status = 0xB0; }, 2,
       "    track 10 R 5: status 0xB0 (data CRC error): recorded with a read error, its bytes "
       "are suspect\n"},
      {"an ID CRC error", [](Image& i) { At(i, 0, 1).status = 0xA0; }, 2,
       "    track 0 R 1: status 0xA0 (ID CRC error): recorded with a read error, its bytes are "
       "suspect\n"},
      {"a data mark missing", [](Image& i) { At(i, 40, 9).status = 0xF0; }, 2,
       "    track 40 R 9: status 0xF0 (data mark missing): recorded with a read error, its bytes "
       "are suspect\n"},
      {"a status without a name", [](Image& i) { At(i, 79, 16).status = 0x01; }, 2,
       "    track 79 R 16: status 0x01: recorded with a read error, its bytes are suspect\n"},
      // Judged once, under its own track, not also as the sector after
      // the last one of the track before.
      {"a read error at a track's first sector", [](Image& i) { At(i, 11, 1).status = 0xB0; }, 2,
       "    track 11 R 1: status 0xB0 (data CRC error): recorded with a read error, its bytes "
       "are suspect\n"},
      {"deleted data is no read error", [](Image& i) { At(i, 10, 5).status = 0x10; }, 0, ""},
      {"a deleted-data mark", [](Image& i) { At(i, 10, 5).deleted = 0x10; }, 0,
       "    track 10 R 5: note: a deleted-data mark\n"},
      {"single density", [](Image& i) { At(i, 10, 5).density = 0x40; }, 0,
       "    track 10 R 5: note: single density\n"},
      {"a longer sector", [](Image& i) { At(i, 10, 5).data.resize(512, 0xE5); }, 0,
       "    track 10 R 5: note: 512 data bytes for N 1: only the first 256 are read\n"},
      {"a duplicate with other data",
       [](Image& i) { i.tracks[10].sectors.push_back(MakeSector(5, 0, 5, 1, 256, 0x77)); }, 0,
       "    track 10 R 5: note: 2 records with this ID, the first read; the others' data differ\n"},
      {"a duplicate of the track's first record",
       [](Image& i) { i.tracks[10].sectors.push_back(At(i, 10, 1)); }, 0,
       "    track 10 R 1: note: 2 records with this ID, the first read; the others hold the same "
       "data\n"},
      {"a duplicate with the same data",
       [](Image& i) { i.tracks[10].sectors.push_back(At(i, 10, 5)); }, 0,
       "    track 10 R 5: note: 2 records with this ID, the first read; the others hold the same "
       "data\n"},
      // Its first 256 bytes are the first record's, but the records hold
      // different data: a dump that read the sector otherwise.
      {"a longer duplicate that agrees as far as both go",
       [](Image& i) {
         Sector longer = At(i, 10, 5);
         longer.data.resize(512, 0x77);
         i.tracks[10].sectors.push_back(longer);
       },
       0,
       "    track 10 R 5: note: 2 records with this ID, the first read; the others' data differ\n"},
      {"two duplicates, the second with other data",
       [](Image& i) {
         i.tracks[10].sectors.push_back(At(i, 10, 5));
         i.tracks[10].sectors.push_back(MakeSector(5, 0, 5, 1, 256, 0x77));
       },
       0,
       "    track 10 R 5: note: 3 records with this ID, the first read; the others' data differ\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Image image = StandardDisk();
    t.damage(image);
    RunResult run = RunOn(Build(image));
    EXPECT_EQ(t.status, run.exitStatus);
    std::string check = run.out.substr(run.out.find("extraction check"));
    EXPECT_EQ("extraction check of image 0 (sectors 1-16, N 1):\n"
              "  load: 1280 of 1280 sectors read\n" + t.lines + "  VOICE.BIN: complete, 1024 bytes\n",
              check.substr(0, check.find("  DRIVER1.BIN")));
    EXPECT_EQ(t.status == 0 ? "result: image 0 holds every sector zelvorin reads\n"
                            : "result: sectors that zelvorin reads are missing, short or "
                              "recorded with a read error\n",
              run.out.substr(run.out.rfind("result:")));
  }
}

// A fault in a fixed extract's sector is told under the extract too.
TEST_F(InfoTest, SectorFlagsOfAFixedExtract) {
  Image image = StandardDisk();
  At(image, 77, 13).status = 0xE0;  // DRIVER2.BIN's first sector
  RunResult run = RunOn(Build(image));
  EXPECT_EQ(2, run.exitStatus);
  const std::string fault =
      "    track 77 R 13: status 0xE0 (address mark missing): recorded with a read error, its "
      "bytes are suspect\n";
  EXPECT_NE(std::string::npos,
            run.out.find("  DRIVER2.BIN: complete, 1024 bytes\n" + fault + "  DRIVER3.BIN"));
  EXPECT_NE(std::string::npos, run.out.find("sectors read\n" + fault + "  VOICE.BIN"));
}

// The last sector each fixed extract reads is judged as its first is.
TEST_F(InfoTest, SectorFlagsOfTheLastSectorOfEachExtract) {
  struct Case {
    const char* extract;
    int track, r;
    int bytes;
  } cases[] = {
      {"VOICE.BIN", 77, 3, 1024},   {"DRIVER1.BIN", 76, 15, 3072}, {"DRIVER2.BIN", 77, 16, 1024},
      {"DRIVER3.BIN", 75, 7, 1792}, {"ZV000-ZV004", 77, 5, 120},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.extract);
    Image image = StandardDisk();
    At(image, t.track, t.r).status = 0xB0;
    RunResult run = RunOn(Build(image));
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_NE(std::string::npos,
              run.out.find("  " + std::string(t.extract) + ": complete, " +
                           std::to_string(t.bytes) + " bytes\n    track " +
                           std::to_string(t.track) + " R " + std::to_string(t.r) +
                           ": status 0xB0 (data CRC error): recorded with a read error, its "
                           "bytes are suspect\n"))
        << run.out.substr(run.out.find("extraction check"));
  }
}

// Where a missing sector's ID is, when it is near: one case a kind.
TEST_F(InfoTest, NearIdsOfMissingSectors) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
    std::string near;
  } cases[] = {
      {"in another track",
       [](Image& i) {
         i.tracks[12].sectors.push_back(At(i, 10, 5));
         At(i, 10, 5).r = 99;
       },
       "      near: 5/0/5/1 in track 12 (another track)\n"},
      {"with another head", [](Image& i) { At(i, 10, 5).h = 1; },
       "      near: 5/1/5/1 in track 10 (another head)\n"},
      {"with another size code", [](Image& i) { At(i, 10, 5).n = 2; },
       "      near: 5/0/5/2 in track 10 (another size code)\n"},
      {"with another cylinder", [](Image& i) { At(i, 10, 5).c = 6; },
       "      near: 6/0/5/1 in track 10 (another cylinder)\n"},
      {"none", [](Image& i) { At(i, 10, 5).r = 99; }, ""},
      // Near is one field off: two are not.
      {"with another head and size code",
       [](Image& i) {
         At(i, 10, 5).h = 1;
         At(i, 10, 5).n = 2;
       },
       ""},
      {"with another cylinder and head",
       [](Image& i) {
         At(i, 10, 5).c = 6;
         At(i, 10, 5).h = 1;
       },
       ""},
      {"with another cylinder and size code",
       [](Image& i) {
         At(i, 10, 5).c = 6;
         At(i, 10, 5).n = 2;
       },
       ""},
      {"first in another track",
       [](Image& i) {
         i.tracks[12].sectors.insert(i.tracks[12].sectors.begin(), At(i, 10, 5));
         At(i, 10, 5).r = 99;
       },
       "      near: 5/0/5/1 in track 12 (another track)\n"},
      {"in track 0, the first searched",
       [](Image& i) {
         i.tracks[0].sectors.push_back(At(i, 10, 5));
         At(i, 10, 5).r = 99;
       },
       "      near: 5/0/5/1 in track 0 (another track)\n"},
      {"twice in another track, named once",
       [](Image& i) {
         i.tracks[12].sectors.push_back(At(i, 10, 5));
         i.tracks[12].sectors.push_back(At(i, 10, 5));
         At(i, 10, 5).r = 99;
       },
       "      near: 5/0/5/1 in track 12 (another track)\n"},
      {"in three tracks and its own: the first three",
       [](Image& i) {
         for (int t : {12, 14, 16}) i.tracks[t].sectors.push_back(At(i, 10, 5));
         At(i, 10, 5).h = 1;
       },
       "      near: 5/0/5/1 in track 12 (another track), 5/0/5/1 in track 14 (another track), "
       "5/0/5/1 in track 16 (another track)\n"},
      // The first 64 records of a track are searched: the 64th is, the
      // 65th is not.
      {"the 64th record of its track",
       [](Image& i) {
         Sector moved = At(i, 10, 5);
         moved.h = 1;
         std::vector<Sector>& sectors = i.tracks[10].sectors;
         sectors.erase(sectors.begin() + 4);
         while (sectors.size() < 63) sectors.push_back(MakeSector(5, 0, 100, 1, 0, 0));
         sectors.push_back(moved);
       },
       "      near: 5/1/5/1 in track 10 (another head)\n"},
      {"the 65th record of its track",
       [](Image& i) {
         Sector moved = At(i, 10, 5);
         moved.h = 1;
         std::vector<Sector>& sectors = i.tracks[10].sectors;
         sectors.erase(sectors.begin() + 4);
         while (sectors.size() < 64) sectors.push_back(MakeSector(5, 0, 100, 1, 0, 0));
         sectors.push_back(moved);
       },
       ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Image image = StandardDisk();
    t.damage(image);
    RunResult run = RunOn(Build(image));
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_NE(std::string::npos,
              run.out.find("not read:\n    track 10 R 5-16 (R 5 missing)\n" + t.near + "  VOICE"))
        << run.out.substr(run.out.find("extraction check"));
  }
  // A fixed extract names the near ID under its line.
  Image image = StandardDisk();
  At(image, 76, 4).h = 1;
  RunResult run = RunOn(Build(image));
  EXPECT_NE(std::string::npos,
            run.out.find("  DRIVER1.BIN: 0 of 3072 bytes; track 76 (C 38 H 0 R 4) missing\n"
                         "    near: 38/1/4/1 in track 76 (another head)\n"));
}

// The image line: the media type by name, the write-protect byte at 0x1A,
// and what a one-sided type means for the track index.
TEST_F(InfoTest, MediaTypesAndWriteProtect) {
  struct Case {
    int media, protect;
    std::string shown;
  } cases[] = {
      {0x00, 0x00, "media 2D (0x00), not write-protected"},
      {0x10, 0x10, "media 2DD (0x10), write-protected (0x10)"},
      {0x20, 0xFF, "media 2HD (0x20), write-protected (0xFF)"},
      {0x30, 0x01, "media 1D (0x30), write-protected (0x01)"},
      {0x40, 0x00, "media 1DD (0x40), not write-protected"},
      {0x50, 0x00, "media 0x50, not write-protected"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.shown);
    Image image = StandardDisk("M");
    image.mediaType = t.media;
    image.writeProtect = t.protect;
    Bytes bytes = Build(image);
    RunResult run = RunOn(bytes);
    std::string oneSided =
        t.media == 0x30 || t.media == 0x40
            ? std::string("  ") + (t.media == 0x30 ? "1D" : "1DD") +
                  " is one-sided: other tools index its track table by cylinder; zelvorin "
                  "reads\n  track index 2 x C + H, as the records lie, not as a one-sided disk\n"
            : "";
    EXPECT_EQ("image 0: \"M\", " + t.shown + ", " + std::to_string(bytes.size()) +
                  " bytes, 80 usable tracks\n" + oneSided + "  track   0:",
              run.out.substr(0, run.out.find("  track   0:") + 12));
  }
}

// The digests of --hash: known answers for the empty input and "abc",
// every image's bytes, and the loaded disk, which is the same for one disk
// in containers whose headers and track order differ.
TEST_F(InfoTest, Hashes) {
  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "-"});
  // A build with the libraries must make the digests; only one without
  // them may say it has none.
  if (!ZELVORIN_DIGESTS) {
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("zelvorin-info: --hash: this build has no digests (no zlib or Nettle)\n", run.err);
    GTEST_SKIP() << "built without zlib and Nettle";
  }
  auto hashes = [](const std::string& out) { return out.substr(0, out.find("extraction check")); };
  EXPECT_EQ("no image: the container holds no complete header\n"
            "hashes:\n"
            "  the container, 0 bytes:\n"
            "    crc32  00000000\n"
            "    sha1   da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            "    sha256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
            "    md5    d41d8cd98f00b204e9800998ecf8427e\n",
            hashes(run.out));
  WriteFile(dir_ / "abc", {'a', 'b', 'c'});
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "abc"});
  EXPECT_NE(std::string::npos,
            run.out.find("  the container, 3 bytes:\n"
                         "    crc32  352441c2\n"
                         "    sha1   a9993e364706816aba3e25717850c26c9cd0d89d\n"
                         "    sha256 "
                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
                         "    md5    900150983cd24fb0d6963f7d28e17f72\n"));

  // One disk in two containers: another name, its tracks in reverse order
  // in the file, and bytes after the image.
  Image disk = StandardDisk("ONE");
  PutRecord(disk, 5 * 4096, 700);
  Image reversed = disk;
  reversed.name = "OTHER";
  std::reverse(reversed.tracks.begin(), reversed.tracks.end());
  Bytes reversedBytes = Build(reversed);
  for (int t = 0; t < 80; ++t) {  // the table points each index at its track again
    size_t entry = 0x20 + 4 * (79 - t);
    int64_t offset = reversedBytes[entry] | reversedBytes[entry + 1] << 8 |
                     reversedBytes[entry + 2] << 16 | int64_t{reversedBytes[entry + 3]} << 24;
    reversed.trackOffsets.push_back({t, offset});
  }
  Bytes image = Build(disk), other = Build(reversed);
  Bytes withTail = image;
  withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
  WriteFile(dir_ / "image.d88", image);
  WriteFile(dir_ / "other.d88", other);
  WriteFile(dir_ / "tail.d88", withTail);
  std::string imageOut = hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "image.d88"}).out);
  std::string otherOut = hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "other.d88"}).out);
  std::string tailOut = hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "tail.d88"}).out);
  auto section = [](const std::string& out, const std::string& what) {
    size_t at = out.find("  " + what);
    if (at == std::string::npos) return std::string("(none)");
    size_t from = out.find('\n', at) + 1, to = from;
    for (int line = 0; line < 4; ++line) to = out.find('\n', to) + 1;
    return out.substr(from, to - from);
  };
  EXPECT_NE(section(imageOut, "the container"), section(otherOut, "the container"));
  EXPECT_EQ(section(imageOut, "the disk zelvorin loads"), section(otherOut, "the disk zelvorin loads"));
  // The loaded disk's digests are those of a file of exactly its bytes:
  // sectors 1-16 of tracks 0-79 in order.
  Bytes loaded;
  for (int t = 0; t < 80; ++t) {
    for (int r = 1; r <= 16; ++r) {
      const Bytes& data = At(disk, t, r).data;
      loaded.insert(loaded.end(), data.begin(), data.end());
    }
  }
  WriteFile(dir_ / "loaded.bin", loaded);
  std::string loadedOut =
      hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "loaded.bin"}).out);
  EXPECT_NE(std::string::npos, imageOut.find("  the disk zelvorin loads from image 0, 327680 bytes:\n"));
  EXPECT_EQ(section(loadedOut, "the container"), section(imageOut, "the disk zelvorin loads"));
  // In a chain, the disk loaded is that of the image asked for, not the
  // last one hashed.
  WriteFile(dir_ / "chain.d88", Build({disk, StandardDisk("LAST")}));
  EXPECT_EQ(section(imageOut, "the disk zelvorin loads"),
            section(hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "chain.d88"}).out),
                    "the disk zelvorin loads"));
  // A sector that is not read is zeros in the loaded disk, as at the start
  // of a run.
  Image holed = disk;
  holed.tracks[10].sectors.pop_back();  // R 16
  Bytes holedLoaded = loaded;
  std::fill(holedLoaded.begin() + 10 * 4096 + 15 * 256, holedLoaded.begin() + 11 * 4096, 0);
  WriteFile(dir_ / "holed.d88", Build(holed));
  WriteFile(dir_ / "holed.bin", holedLoaded);
  EXPECT_EQ(
      section(hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "holed.bin"}).out),
              "the container"),
      section(hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "holed.d88"}).out),
              "the disk zelvorin loads"));
  // The image is cut where its size ends: the tail is the container's only.
  EXPECT_EQ(section(imageOut, "the container"), section(tailOut, "image 0"));
  EXPECT_NE(section(tailOut, "the container"), section(tailOut, "image 0"));

  // An image of size 0 holds no byte: the empty input's digests.
  Image zero = StandardDisk("ZERO");
  zero.imageSize = 0;
  WriteFile(dir_ / "zero.d88", Build(zero));
  std::string zeroOut = hashes(RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "zero.d88"}).out);
  EXPECT_NE(std::string::npos,
            zeroOut.find("  image 63, 0 bytes:\n    crc32  00000000\n    sha1   "
                         "da39a3ee5e6b4b0d3255bfef95601890afd80709\n"));
}

// Every read of the first of two containers made to fail in turn under
// --hash: its report ends with the reason, holding only digests of bytes
// that were read (those a good run prints, whole), never one after the
// failure nor the check; the second report is the one it has alone.
TEST_F(InfoTest, HashesStopAtAReadError) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (!ZELVORIN_DIGESTS) GTEST_SKIP() << "built without zlib and Nettle";
  Image disk = StandardDisk("FAILS");
  PutRecord(disk, 5 * 4096, 700);
  const std::string first = dir_ / "first.d88";
  WriteFile(first, Build(disk));
  WriteFile(dir_ / "second.d88", Build(StandardDisk("SECOND")));
  const std::string good =
      RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", first}).out;
  const std::string second =
      RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "second.d88"}).out;
  const size_t hashesAt = good.find("hashes:\n");
  const size_t checkAt = good.find("extraction check");
  ASSERT_NE(std::string::npos, hashesAt);
  const std::string listing = good.substr(0, hashesAt);
  const std::string hashes = good.substr(hashesAt, checkAt - hashesAt);
  // Where a report may stop in the digests: before the heading, or after
  // the container's, image 0's or the loaded disk's.
  std::vector<size_t> ends = {0};
  for (const char* item : {"  image 0,", "  the disk zelvorin loads"})
    ends.push_back(hashes.find(item));
  ends.push_back(hashes.size());
  std::vector<bool> seen(ends.size(), false);
  const std::string secondSection = "\n==> second.d88 <==\n" + second;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 100);
    RunOptions traced;
    traced.environment = {{"ASAN_OPTIONS", "halt_on_error=1:detect_leaks=0"}};
    RunResult run = RunProgram(
        dir_.path(), "/usr/bin/strace",
        {"-qq", "-o", "/dev/null", "-P", first, "-e", "trace=read", "-e",
         "inject=read:error=EIO:when=" + std::to_string(n), ZELVORIN_INFO_PATH, "--hash", first,
         "second.d88"},
        traced);
    if (run.exitStatus == 0) {  // past the last read of the first container
      EXPECT_EQ("==> " + first + " <==\n" + good + secondSection, run.out);
      break;
    }
    EXPECT_EQ(1, run.exitStatus);
    if (run.err.find("cannot open") != std::string::npos) {  // the open's reads: no section
      EXPECT_EQ("zelvorin-info: cannot open " + first + ": Input/output error\n", run.err);
      EXPECT_EQ(secondSection.substr(1), run.out);
      continue;
    }
    EXPECT_EQ("zelvorin-info: cannot read " + first + ": Input/output error\n", run.err);
    size_t cut = run.out.find(secondSection);
    ASSERT_NE(std::string::npos, cut) << run.out;
    EXPECT_EQ(cut + secondSection.size(), run.out.size());
    std::string report = run.out.substr(0, cut);
    size_t at = report.find("hashes:\n");
    if (at == std::string::npos) {  // the listing's read or the container's
      EXPECT_EQ(std::string::npos, report.find("extraction check")) << report;
      seen[0] = true;
      continue;
    }
    std::string printed = report.substr(at);
    if (printed.compare(0, hashes.size(), hashes) == 0) {  // the check's read
      seen.back() = true;
      continue;
    }
    EXPECT_EQ("==> " + first + " <==\n" + listing, report.substr(0, at));
    auto end = std::find(ends.begin(), ends.end(), printed.size());
    ASSERT_NE(ends.end(), end) << printed;
    EXPECT_EQ(hashes.substr(0, printed.size()), printed);
    seen[end - ends.begin()] = true;
  }
  // Failures fell before the digests, after each of them, and in the check.
  EXPECT_EQ(std::vector<bool>(ends.size(), true), seen);
}

// An image size field of 0 keeps the chain at offset 0 for all 64 images,
// none of whose tracks lies within it; records that differ only in H are
// listed one by one.
TEST_F(InfoTest, ZeroSizeChainAndHeadsThatDiffer) {
  Image zero = StandardDisk("ZERO");
  zero.imageSize = 0;
  RunResult run = RunOn(Build(zero));
  EXPECT_EQ(2, run.exitStatus);
  size_t images = 0;
  for (size_t at = run.out.find("image "); at != std::string::npos; at = run.out.find("\nimage ", at + 1))
    ++images;
  EXPECT_EQ(64u, images);
  EXPECT_NE(std::string::npos,
            run.out.find("image 63: \"ZERO\", media 2D (0x00), not write-protected, 0 bytes, 0 "
                         "usable tracks\n"));

  Image heads = StandardDisk("HEADS");
  At(heads, 5, 4).h = 0;  // track index 5 is C 2 H 1
  run = RunOn(Build(heads));
  EXPECT_NE(std::string::npos,
            run.out.find("  track   5: 16 sectors, C/H/R/N 2/1/1/1 2/1/2/1 2/1/3/1 2/0/4/1 "));
}

// A sector one byte long is short, not missing; one a byte short of 256 is
// not complete.
TEST_F(InfoTest, ShortSectorsAtTheirEdges) {
  for (int length : {1, 255}) {
    SCOPED_TRACE(length);
    Image image = StandardDisk();
    At(image, 77, 15).data.resize(length);  // DRIVER2.BIN's third sector
    RunResult run = RunOn(Build(image));
    EXPECT_EQ(2, run.exitStatus);
    const std::string shortSector = "short, " + std::to_string(length) + " of 256 bytes";
    EXPECT_NE(std::string::npos, run.out.find("    track 77 R 15-16 (R 15 " + shortSector + ")\n"));
    EXPECT_NE(std::string::npos,
              run.out.find("  DRIVER2.BIN: 512 of 1024 bytes; track 77 (C 38 H 1 R 15) " +
                           shortSector + "\n"));
  }
}

TEST_F(InfoTest, EmptyContainer) {
  RunResult run = RunOn({});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ(
      "no image: the container holds no complete header\n"
      "extraction check of image 0 (sectors 1-16, N 1):\n"
      "  image 0 cannot be selected: zelvorin would write only zero bytes\n"
      "result: disk.d88 holds no disk image (no complete header)\n",
      run.out);
}

TEST_F(InfoTest, Failures) {
  MakeDirectory(dir_ / "adir");
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_INFO_PATH,
      {
          {"no argument", {}, UsageError("zelvorin-info", "missing container")},
          {"an unknown option", {"-x", "a"}, UsageError("zelvorin-info", "invalid option -- 'x'")},
          {"an unknown long option", {"--bogus", "a"},
           UsageError("zelvorin-info", "unrecognized option '--bogus'")},
          {"an option without its value", {"a", "-i"},
           UsageError("zelvorin-info", "option requires an argument -- 'i'")},
          // Checked before anything is opened, in the words zelvorin uses.
          {"an image that is not a number", {"-i", "1x", "missing.d88"},
           UsageError("zelvorin-info", "invalid image number '1x'")},
          {"an empty image number", {"-i", "", "missing.d88"},
           UsageError("zelvorin-info", "invalid image number ''")},
          {"options but no container", {"-i", "1"}, UsageError("zelvorin-info", "missing container")},
          {"the first of two faults", {"-i", "1x", "-x", "--bogus", "a"},
           UsageError("zelvorin-info", "invalid image number '1x'")},
          {"the first of two faults, the other way", {"-x", "-i", "1x", "a"},
           UsageError("zelvorin-info", "invalid option -- 'x'")},
          {"a wrong image number given again", {"-i", "x", "-i", "1", "a"},
           UsageError("zelvorin-info", "invalid image number 'x'")},
          {"an option after --", {"--", "--help"},
           "zelvorin-info: cannot open --help: No such file or directory\n"},
          {"missing",
           {"missing.d88"},
           "zelvorin-info: cannot open missing.d88: No such file or directory\n"},
          {"a directory", {"adir"}, "zelvorin-info: cannot open adir: Is a directory\n"},
      });
}

TEST_F(InfoTest, HelpAndVersion) {
  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--help"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("Usage: zelvorin-info [OPTION]... CONTAINER...\n",
            run.out.substr(0, run.out.find('\n') + 1));
  EXPECT_NE(std::string::npos, run.out.find("--hash"));
  EXPECT_NE(std::string::npos, run.out.find("md5sum"));
  EXPECT_NE(std::string::npos, run.out.find("\n  or:  zelvorin-info --dat [-f FORM] CONTAINER...\n"));
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--version"});
  EXPECT_EQ(VersionText("zelvorin-info"), run.out);
  // Help wins over the version in either order; a wrong command line wins
  // over both.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help", "--version"},
                                        {"--version", "--help", "x.d88"}}) {
    SCOPED_TRACE(args[0]);
    run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, args);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ("Usage: zelvorin-info [OPTION]... CONTAINER...\n",
              run.out.substr(0, run.out.find('\n') + 1));
  }
  ExpectCommandFailures(dir_.path(), ZELVORIN_INFO_PATH,
                        {{"help, then a wrong option", {"--help", "-x"},
                          UsageError("zelvorin-info", "invalid option -- 'x'")},
                         {"the version, then a wrong image", {"--version", "-i", "x"},
                          UsageError("zelvorin-info", "invalid image number 'x'")}});
}

TEST_F(InfoTest, StandardOutputThatCannotBeWritten) {
  if (FullDevice().empty()) GTEST_SKIP() << "no /dev/full on Windows";
  WriteFile(dir_ / "disk.d88", Build(StandardDisk()));
  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"disk.d88"}, FullDevice());
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-info: cannot write standard output: No space left on device\n", run.err);
}

// Standard input copied under a file-size limit: every program says that
// the copy failed, and why, and ends with status 1 (not by SIGXFSZ).
TEST_F(InfoTest, AFileSizeLimitFailsTheCopyOfStandardInput) {
  if (OnWindows()) GTEST_SKIP() << "no file-size limit on Windows";
  const Bytes disk = Build(StandardDisk());
  ScratchDir tmp;
  RunOptions limited;
  limited.stdinFromPipe = true;
  limited.stdinData = Text(disk);
  limited.fileSizeLimit = 100000;  // the copy is 348,848 bytes
  limited.environment = {{"TMPDIR", tmp.path()}};
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"zelvorin-info", ZELVORIN_INFO_PATH, {"-"}},
      {"zelvorin", ZELVORIN_PATH, {"-t", "-"}},
      {"zelvorin-pack", ZELVORIN_PACK_PATH, {"-n", "-"}},
      {"zelvorin-patch", ZELVORIN_PATCH_PATH, {"--create", "-o", "p.zip", "-"}},
      {"zelvorin-convert", ZELVORIN_CONVERT_PATH, {"--from=d88", "-", "out.2d"}},
  };
  for (const Case& t : cases) {
    if (ReadFile(t.program).empty()) continue;  // not built
    SCOPED_TRACE(t.name);
    RunResult run = RunProgram(dir_.path(), t.program, t.args, limited);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(0, run.signal);
    const std::string want = std::string(t.name) +
                             ": cannot copy standard input to a temporary file in " + tmp.path() +
                             ": File too large\n";
    // zelvorin says first, as ever, that the file cannot be opened.
    ASSERT_GE(run.err.size(), want.size()) << run.err;
    EXPECT_EQ(want, run.err.substr(run.err.size() - want.size()));
    EXPECT_EQ(0u, dir_.Files().size());
  }
  EXPECT_EQ(0u, tmp.Files().size());
}

// Each report is the one-container report under a line naming it; the
// status is the worst of them.
TEST_F(InfoTest, SeveralContainers) {
  Image damaged = StandardDisk();
  At(damaged, 76, 4).r = 49;
  WriteFile(dir_ / "good.d88", Build(StandardDisk()));
  WriteFile(dir_ / "damaged.d88", Build(damaged));
  RunResult good = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"good.d88"});
  RunResult bad = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"damaged.d88"});
  ASSERT_EQ(0, good.exitStatus);
  ASSERT_EQ(2, bad.exitStatus);

  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"good.d88", "damaged.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("==> good.d88 <==\n" + good.out + "\n==> damaged.d88 <==\n" + bad.out, run.out);

  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"damaged.d88", "missing.d88", "good.d88"});
  EXPECT_EQ(1, run.exitStatus);
  // As head(1) lays them out: a container that cannot be opened has its
  // message and no section.
  EXPECT_EQ("==> damaged.d88 <==\n" + bad.out + "\n==> good.d88 <==\n" + good.out, run.out);
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"missing.d88", "good.d88"});
  EXPECT_EQ("==> good.d88 <==\n" + good.out, run.out);
  EXPECT_EQ("zelvorin-info: cannot open missing.d88: No such file or directory\n", run.err);
  // Both streams into one file: the message after the report before it.
  RunOptions merged;
  merged.stderrToStdout = true;
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"good.d88", "missing.d88", "good.d88"}, merged);
  EXPECT_EQ("==> good.d88 <==\n" + good.out +
                "zelvorin-info: cannot open missing.d88: No such file or directory\n"
                "\n==> good.d88 <==\n" + good.out,
            run.out);

  // A report after one with near IDs and notes is its own whole, also when
  // its image cannot be selected.
  Image near = StandardDisk();
  At(near, 10, 5).h = 1;
  At(near, 20, 3).status = 0xB0;
  near.tracks[30].sectors.push_back(At(near, 30, 2));
  WriteFile(dir_ / "near.d88", Build(near));
  WriteFile(dir_ / "empty.d88", {});
  RunResult nearOut = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"near.d88"});
  RunResult emptyOut = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"empty.d88"});
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"near.d88", "empty.d88", "damaged.d88", "good.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("==> near.d88 <==\n" + nearOut.out + "\n==> empty.d88 <==\n" + emptyOut.out +
                "\n==> damaged.d88 <==\n" + bad.out + "\n==> good.d88 <==\n" + good.out,
            run.out);

  RunOptions pipe;
  pipe.stdinFromPipe = true;
  Bytes bytes = ReadFile(dir_ / "good.d88");
  pipe.stdinData.assign(bytes.begin(), bytes.end());
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-"}, pipe);
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(good.out, run.out);
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"good.d88", "-"}, pipe);
  EXPECT_EQ("==> good.d88 <==\n" + good.out + "\n==> standard input <==\n" + good.out, run.out);
}

// One container after another with --hash: the second's loaded disk
// starts from zeros (its hole is not the first's bytes) and its check
// from no record listed (its near ID is its own, not the first's), as
// when it is alone.
TEST_F(InfoTest, HashesOfTheNextContainerStartAfresh) {
  if (!ZELVORIN_DIGESTS) GTEST_SKIP() << "built without zlib and Nettle";
  Image first = StandardDisk();
  first.tracks[12].sectors.push_back(At(first, 10, 5));
  Image second = StandardDisk();
  second.tracks[14].sectors.push_back(At(second, 10, 5));
  At(second, 10, 5).r = 99;
  WriteFile(dir_ / "a.d88", Build(first));
  WriteFile(dir_ / "b.d88", Build(second));
  RunResult a = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "a.d88"});
  RunResult b = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "b.d88"});
  ASSERT_NE(std::string::npos, b.out.find("near: 5/0/5/1 in track 14 (another track)\n"));
  RunResult both = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--hash", "a.d88", "b.d88"});
  EXPECT_EQ(2, both.exitStatus);
  EXPECT_EQ("==> a.d88 <==\n" + a.out + "\n==> b.d88 <==\n" + b.out, both.out);
}

TEST_F(InfoTest, ChecksTheChosenImage) {
  Image first = StandardDisk("FIRST");
  first.tracks[0].sectors.clear();
  Bytes chain = Build({first, StandardDisk("SECOND")});
  WriteFile(dir_ / "chain.d88", chain);
  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"--image=1", "chain.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_NE(std::string::npos, run.out.find(std::string("extraction check of image 1 ") +
                                            "(sectors 1-16, N 1):\n  load: 1280 of 1280"));
  EXPECT_EQ("result: image 1 holds every sector zelvorin reads\n",
            run.out.substr(run.out.rfind("result:")));
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-i", "0", "chain.d88"});
  EXPECT_EQ(2, run.exitStatus);
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-i", "2", "chain.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ(
      "extraction check of image 2: the container holds 2 images (0-1)\n"
      "result: image 2 is not there: the container holds 2 images (0-1)\n",
      run.out.substr(run.out.find("extraction check")));
  // In Japanese the result alone is translated: the heading is listing
  // data in every language, that of an image not there as the others.
  if (ZELVORIN_CATALOGS) {
    RunOptions japanese;
    japanese.environment = {{"LANGUAGE", "ja"}, {"LANG", "C.UTF-8"}};
    RunResult inJapanese =
        RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-i", "2", "chain.d88"}, japanese);
    EXPECT_EQ(2, inJapanese.exitStatus);
    EXPECT_EQ(run.out.substr(0, run.out.find("result: ")),
              inJapanese.out.substr(0, inJapanese.out.find("結果: ")));
    EXPECT_EQ("結果: イメージ 2 はありません。このコンテナのイメージは 2 個 (0-1 番) です\n",
              inJapanese.out.substr(inJapanese.out.find("結果: ")));
  }
  // The number as given, past the 1,000,000 every larger one counts as.
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-i", "1000001", "chain.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("result: image 1000001 is not there: the container holds 2 images (0-1)\n",
            run.out.substr(run.out.rfind("result:")));
}

// An image size of 2^31 or more is shown as the unsigned value it is.
TEST_F(InfoTest, ImageSizesFromTwoToTheThirtyFirst) {
  struct Case {
    int64_t size;
    const char* shown;
  } cases[] = {
      {0x7FFFFFFF, ", media 2D (0x00), not write-protected, 2147483647 bytes, 80 usable tracks\n"},
      {0x80000000,
       ", media 2D (0x00), not write-protected, 2147483648 bytes (2^31 or more: the chain ends here), "
       "0 usable tracks\n"},
      {0xFFFFFFFF,
       ", media 2D (0x00), not write-protected, 4294967295 bytes (2^31 or more: the chain ends here), "
       "0 usable tracks\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.size);
    Image image = StandardDisk("BIG");
    image.imageSize = t.size;
    RunResult run = RunOn(Build(image));
    EXPECT_EQ(std::string("image 0: \"BIG\"") + t.shown, run.out.substr(0, run.out.find('\n') + 1));
  }
}

// An image that lies past 2 GiB in a sparse file: the first image's size
// field puts the second at 2^31 - 256, so its tracks lie past 2^31.
TEST_F(InfoTest, AnImagePastTwoGibibytes) {
  Image huge;
  huge.name = "HUGE";
  huge.imageSize = 0x7FFFFF00;
  const std::string path = dir_ / "big.d88";
  Bytes first = Build(huge), second = Build(StandardDisk("PAST 2 GIB"));
  ASSERT_TRUE(WriteAt(path, 0, first.data(), first.size()));
  ASSERT_TRUE(WriteAt(path, 0x7FFFFF00, second.data(), second.size()));
  RunResult run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-i", "1", "big.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  std::string check = kAllComplete;
  for (const char* zero : {"of image 0 (", "result: image 0 "}) {
    std::string from = zero, to = from;
    to.replace(to.find('0'), 1, "1");
    check.replace(check.find(from), from.size(), to);
  }
  EXPECT_EQ("image 0: \"HUGE\", media 2D (0x00), not write-protected, 2147483392 bytes, 0 usable "
            "tracks\n"
            "image 1: \"PAST 2 GIB\", media 2D (0x00), not write-protected, " +
                std::to_string(second.size()) + " bytes, 80 usable tracks\n" +
                StandardTrackLines(0, 80) + check,
            run.out);
}

}  // namespace
