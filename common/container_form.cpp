#include "common/container_form.h"

#include <cstdio>
#include <cstring>

#include "common/container_input.h"
#include "diskimage/raw_layout.h"
#include "platform/platform.h"

bool ParseContainerForm(const char* text, ContainerForm* form, char* reason, int size,
                        const char* option) {
  if (std::strcmp(text, "d88") == 0) {
    *form = ContainerForm::kD88;
  } else if (std::strcmp(text, "raw") == 0) {
    *form = ContainerForm::kRaw;
  } else {
    std::snprintf(reason, size, "invalid format '%s'%s%s (d88 or raw)", text,
                  option != nullptr ? " for " : "", option != nullptr ? option : "");
    return false;
  }
  return true;
}

const char* FormName(ContainerForm form) { return form == ContainerForm::kRaw ? "raw" : "d88"; }

const char* FormOption(ContainerForm form) { return form == ContainerForm::kRaw ? " -f raw" : ""; }

void WarnOfRawTail(const char* program, const char* path, const DiskImage& image,
                   const char* keptIn) {
  const int64_t size = image.GetRawSize();
  if (size <= raw::kDiskSize) return;
  char kept[64 + platform::kMaxPath] = "";
  if (keptIn != nullptr) std::snprintf(kept, sizeof kept, "; %s keeps them unchanged", keptIn);
  platform::PrintError(
      "%s: warning: %s is %lld bytes: the %lld past the %d of a raw 2D disk are "
      "not read%s\n",
      program, ShownInput(path).text(), static_cast<long long>(size),
      static_cast<long long>(size - raw::kDiskSize), raw::kDiskSize, kept);
}
