/*
 * Converts between the option words "d88" and "raw" and ContainerForm, and warns when a raw image
 * runs on past the disk's end.
 */
#include "common/container_form.h"

#include <cstdio>
#include <cstring>

#include "common/container_input.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "diskimage/raw_layout.h"
#include "platform/platform.h"

// The match is exact, so "D88" is refused; *form keeps its value on failure.
bool ParseContainerForm(const char* text, ContainerForm* form, char* reason, int size,
                        const char* option) {
  if (std::strcmp(text, "d88") == 0) {
    *form = ContainerForm::kD88;
  } else if (std::strcmp(text, "raw") == 0) {
    *form = ContainerForm::kRaw;
  } else {
    if (option != nullptr) {
      // TRANSLATORS: the second %s is an option, "--from".
      TextWriter(reason, size).Add(Tr("invalid format '%s' for %s (d88 or raw)"), text, option);
    } else {
      TextWriter(reason, size).Add(Tr("invalid format '%s' (d88 or raw)"), text);
    }
    return false;
  }
  return true;
}

// Tests for kRaw alone, as FormOption does: a new form would be named "d88" until both are
// extended.
const char* FormName(ContainerForm form) { return form == ContainerForm::kRaw ? "raw" : "d88"; }

// The leading space lets the result follow a program's name directly, with nothing to trim for the
// default form.
const char* FormOption(ContainerForm form) { return form == ContainerForm::kRaw ? " -f raw" : ""; }

void WarnOfRawTail(const char* program, const char* path, const DiskImage& image,
                   const char* keptIn) {
  const int64_t size = image.GetRawSize();
  // An image of exactly the disk's size gets no warning; one of 327,700 bytes is reported with 20
  // past the end.
  if (size <= raw::kDiskSize) return;
  // Copied to long long because the messages print with %lld, and int64_t is plain long on some
  // platforms.
  long long whole = size, past = size - raw::kDiskSize;
  if (keptIn == nullptr) {
    platform::PrintError(
        Tr("%s: warning: %s is %lld bytes: the %lld past the %d of a raw 2D disk are not "
           "read\n"),
        program, ShownInput(path).text(), whole, past, raw::kDiskSize);
  } else {
    // TRANSLATORS: the last %s is the file written, which holds those bytes as they were.
    platform::PrintError(
        Tr("%s: warning: %s is %lld bytes: the %lld past the %d of a raw 2D disk are not "
           "read; %s keeps them unchanged\n"),
        program, ShownInput(path).text(), whole, past, raw::kDiskSize, keptIn);
  }
}
