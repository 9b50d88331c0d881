# Adds a folder when it already holds a CMakeLists.txt, so the tree builds at
# every step while subsystems are still arriving.
function(bramblecot_subdirectory dir)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  endif()
endfunction()

# bramblecot_test(NAME SOURCES a.cpp ... LIBS x y ... [QT])
# One GoogleTest program, registered with CTest as one test. Tests marked QT
# run on the offscreen platform.
function(bramblecot_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(BRAMBLECOT_FUZZ)
    # The fuzz build makes only the fuzz targets; the test program is still
    # declared, so the folders may go on setting its properties.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(T_QT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(name IN_LIST BRAMBLECOT_THREADED_TESTS)
    set_tests_properties(${name} PROPERTIES LABELS threads)
    set_property(GLOBAL APPEND PROPERTY BRAMBLECOT_THREADED_TARGETS ${name})
  endif()
endfunction()

# bramblecot_fuzz(NAME SOURCES a.cpp ... LIBS x y ... SEEDS dir ...)
# One libFuzzer target, NAME, in the fuzz build (BRAMBLECOT_FUZZ, clang);
# SEEDS are folders of starting inputs next to the calling CMakeLists.txt.
# Every other build links the same entry point to a replayer and runs the
# seeds as the test fuzz_NAME_seeds, so the targets build and hold with gcc.
function(bramblecot_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  set(seeds)
  foreach(dir ${F_SEEDS})
    list(APPEND seeds ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  if(BRAMBLECOT_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES
      OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(JOIN seeds " " seedList)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets "${name} ${seedList}\n")
  else()
    add_executable(fuzz_${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME fuzz_${name}_seeds COMMAND fuzz_${name} ${seeds})
    set_tests_properties(fuzz_${name}_seeds PROPERTIES TIMEOUT 300)
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
endfunction()
