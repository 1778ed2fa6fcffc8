# The fuzzing build: every library gets libFuzzer's coverage hooks and ASan + UBSan, so a fault
# deep inside a reader stops the run; only the targets themselves link libFuzzer's driver.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang (fuzz/build.sh sets CC=clang CXX=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
