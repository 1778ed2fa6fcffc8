# Project-wide compiler flags: warnings everywhere, the hardening Debian builds its packages
# with, optional -Werror and sanitizers.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
# The sanitizers check the same calls themselves, and fortified calls slip past AddressSanitizer.
if(NOT QV_SANITIZE AND NOT QV_FUZZ)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro)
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

