# Project-wide compiler flags: warnings everywhere, the hardening Debian builds its packages
# with, optional -Werror and sanitizers.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
# The sanitizers check the same calls themselves, and fortified calls slip past AddressSanitizer.
if(NOT QV_SANITIZE AND NOT QV_TSAN AND NOT QV_FUZZ)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro)
endif()
# GCC 12 at -O3 (Release) takes "text" + std::string for an overlapping copy inside the string's
# own insert; the warning is false there and nowhere else in this code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>")
endif()
if(QV_WERROR)
  add_compile_options(-Werror)
endif()
if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # GCC's flow analysis sees through the sanitizer's instrumentation poorly and reports
  # uninitialised reads inside the standard library (std::regex, std::function) that are not there.
  add_compile_options(-Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QV_TSAN)
  if(QV_SANITIZE)
    message(FATAL_ERROR "QV_TSAN and QV_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
