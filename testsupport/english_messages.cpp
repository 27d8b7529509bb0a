// The tests of the libraries compare the messages' English words, whatever
// language the environment of the test run asks for: the test program
// speaks English (LC_ALL=C) from before its first message. The programs
// that the tests start get the language each case gives them
// (testsupport/process.h).
#include "testsupport/system.h"

namespace {

const bool kEnglish = (testsupport::SetVariable("LC_ALL", "C"), true);

}  // namespace
