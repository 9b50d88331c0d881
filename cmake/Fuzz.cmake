# The fuzz build: every file compiled for libFuzzer's coverage and under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets linked
# with libFuzzer's driver. Needs clang; gcc has no libFuzzer.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "BRAMBLECOT_FUZZ needs clang for C and C++ (for example clang-16 and clang++-16)")
endif()
if(BRAMBLECOT_SANITIZE)
  message(FATAL_ERROR "BRAMBLECOT_FUZZ brings its own sanitizers; leave BRAMBLECOT_SANITIZE off")
endif()
add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets "")
