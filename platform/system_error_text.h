// The system's own words for an errno value, which platform.cpp's
// ErrorText gives, translated where it is told to: one implementation per
// system (platform_posix.cpp, platform_windows.cpp).
#ifndef ZELVORIN_PLATFORM_SYSTEM_ERROR_TEXT_H_
#define ZELVORIN_PLATFORM_SYSTEM_ERROR_TEXT_H_

namespace platform {

const char* SystemErrorText(int error);

}  // namespace platform

#endif  // ZELVORIN_PLATFORM_SYSTEM_ERROR_TEXT_H_
