/*
 * Checks that OutputIndex and OutputName undo each other for every place, and that near misses
 * such as ZD1280 and ZV005 get -1.
 */
#include "common/run_outputs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(RunOutputsTest, EveryOutputHasItsPlace) {
  const struct {
    const char* name;
    int index;
  } kCases[] = {
      {"ZD000", 0},        {"ZD1279", 1279},    {"ZD1280", -1},     {"ZD00", -1},
      {"ZD0000", -1},      {"VOICE.BIN", 1280}, {"DRIVER3.BIN", 1283}, {"ZV000", 1284},
      {"ZV004", 1288},     {"ZV005", -1},       {"zv000", -1},      {"", -1},
      {"DRIVER1.BINX", -1},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.index, OutputIndex(t.name, std::strlen(t.name)));
  }
  EXPECT_EQ(-1, OutputIndex("ZV000\0", 6));  // a NUL inside the length
  // 1,280 slots, 4 fixed extracts and 5 short records; a change to one of these counts can move
  // the places tested above.
  EXPECT_EQ(1289, kMaxRunOutputs);
  for (int i = 0; i < kMaxRunOutputs; ++i) {
    char name[kMaxOutputNameBytes + 1];
    OutputName(i, name);
    EXPECT_EQ(i, OutputIndex(name, std::strlen(name))) << name;
    EXPECT_TRUE(IsOutputName(name)) << name;
  }
}

}  // namespace
