# Adds a folder by its path from the source root, built under the same path
# in the build tree whichever folder names it. A folder without a
# CMakeLists.txt stops the configure, as add_subdirectory does.
function(bramblecot_subdirectory dir)
  add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
endfunction()

# A target in a folder that turns on AUTOMOC inherits it, but many declare
# no QObject of their own: for those the moc step only scans, writes an
# empty file that is compiled all the same (with the precompiled Qt headers:
# seconds of a core for nothing), and holds the target's compiling back
# until every library it links is built. Keep it where a source, or the
# header of the same name beside it, asks for moc.
function(_bramblecot_moc_only_if_needed target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "[$<>]")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    cmake_path(REMOVE_EXTENSION source LAST_ONLY OUTPUT_VARIABLE stem)
    foreach(file ${source} ${stem}.hpp ${stem}.h)
      if(EXISTS ${file})
        file(STRINGS ${file} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc\"|moc_")
        if(meta)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Called once every target exists.
function(bramblecot_moc_only_where_needed)
  _bramblecot_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      _bramblecot_moc_only_if_needed(${t})
    endif()
  endforeach()
endfunction()

# bramblecot_test(NAME SOURCES a.cpp ... LIBS x y ... [QT] [SHARDS n])
# One GoogleTest program, registered with CTest as one test. Tests marked QT
# run on the offscreen platform. With SHARDS, a program whose few tests take
# long is registered as n tests NAME.1 .. NAME.n instead, each running every
# n-th of its tests (GoogleTest's sharding), so CTest runs them side by side.
function(bramblecot_test name)
  cmake_parse_arguments(T "QT" "SHARDS" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(BRAMBLECOT_FUZZ)
    # The fuzz build makes only the fuzz targets; the test program is still
    # declared, so the folders may go on setting its properties.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # A test program's files share one batch up to twice the usual size: most
  # of a test file's compile time is the test and JSON headers it reads.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD_BATCH_SIZE 16)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(tests ${name})
  set(environment "")
  if(T_QT)
    # Offscreen, and with no session bus but one the test starts itself: the
    # desktop's own settings (its portal's dark style, reduced motion) never
    # reach a test run on a desktop.
    list(APPEND environment "QT_QPA_PLATFORM=offscreen" "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus")
  endif()
  if(T_SHARDS)
    set(tests "")
    foreach(shard RANGE 1 ${T_SHARDS})
      math(EXPR index "${shard} - 1")
      set(shardEnvironment ${environment} GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${index})
      add_test(NAME ${name}.${shard} COMMAND ${name})
      set_tests_properties(${name}.${shard} PROPERTIES ENVIRONMENT "${shardEnvironment}")
      list(APPEND tests ${name}.${shard})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    if(environment)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT 300)
  if(name IN_LIST BRAMBLECOT_THREADED_TESTS)
    set_tests_properties(${tests} PROPERTIES LABELS threads)
    set_property(GLOBAL APPEND PROPERTY BRAMBLECOT_THREADED_TARGETS ${name})
  endif()
endfunction()

# bramblecot_fuzz(NAME SOURCES a.cpp ... LIBS x y ... SEEDS dir ...)
# One libFuzzer target, NAME, in the fuzz build (BRAMBLECOT_FUZZ, clang);
# SEEDS are folders of starting inputs next to the calling CMakeLists.txt.
# Every other build links the same entry point to a replayer and runs the
# seeds as the test fuzz_NAME_seeds, so the targets build and hold with gcc.
# With BRAMBLECOT_FUZZ_TARGETS a clang sanitizer build also links the entry
# point, compiled once for both, to libFuzzer's driver as fuzz/NAME.
function(bramblecot_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  set(seeds)
  foreach(dir ${F_SEEDS})
    list(APPEND seeds ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  if(BRAMBLECOT_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    _bramblecot_libfuzzer_target(fuzz_${name} ${name} "${seeds}")
  else()
    # One replayer, compiled once for every target.
    if(NOT TARGET fuzz_replay)
      add_library(fuzz_replay OBJECT ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp)
    endif()
    set(entry ${F_SOURCES})
    if(BRAMBLECOT_FUZZ_TARGETS)
      add_library(fuzz_${name}_entry OBJECT ${F_SOURCES})
      target_include_directories(fuzz_${name}_entry PRIVATE ${CMAKE_SOURCE_DIR})
      target_link_libraries(fuzz_${name}_entry PRIVATE ${F_LIBS})
      _bramblecot_fuzz_coverage_on(fuzz_${name}_entry)
      add_executable(fuzz_${name}_driven $<TARGET_OBJECTS:fuzz_${name}_entry>)
      target_link_libraries(fuzz_${name}_driven PRIVATE ${F_LIBS})
      _bramblecot_libfuzzer_target(fuzz_${name}_driven ${name} "${seeds}")
      set_property(GLOBAL APPEND PROPERTY BRAMBLECOT_FUZZ_LIBS ${F_LIBS})
      set(entry $<TARGET_OBJECTS:fuzz_${name}_entry>)
    endif()
    add_executable(fuzz_${name} ${entry} $<TARGET_OBJECTS:fuzz_replay>)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME fuzz_${name}_seeds COMMAND fuzz_${name} ${seeds})
    set_tests_properties(fuzz_${name}_seeds PROPERTIES TIMEOUT 300)
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
endfunction()

# The program scripts/fuzz runs for target `name`: fuzz/NAME in the build,
# listed with its seed folders in fuzz/targets.
function(_bramblecot_libfuzzer_target target name seeds)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  list(JOIN seeds " " seedList)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets "${name} ${seedList}\n")
endfunction()

# Compiled for libFuzzer's coverage, and optimised as the fuzz build is:
# unoptimised code under the sanitizers runs a few times slower, and a
# fuzz run's seconds buy that many fewer inputs. clang refuses a
# precompiled header compiled without the coverage. Only functions marked
# inline are inlined, so that the reach check sees every call of one
# defined out of line (BRAMBLECOT_INLINE_ONLY_MARKED).
function(_bramblecot_fuzz_coverage_on target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link -O1 ${BRAMBLECOT_INLINE_ONLY_MARKED})
  set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
endfunction()

# In a sanitizer build with the libFuzzer targets, the code they read
# through is compiled for libFuzzer's coverage, so a run learns from it,
# and optimised, so it runs as many inputs as the fuzz build's would: the
# libraries the targets name and what those link, up to the drawing code,
# which no target reads through and whose tests would only slow down (a
# target that reads a file of a drawing library compiles that file itself).
# Called once every target exists.
function(bramblecot_fuzz_coverage)
  if(NOT BRAMBLECOT_FUZZ_TARGETS)
    return()
  endif()
  get_property(queue GLOBAL PROPERTY BRAMBLECOT_FUZZ_LIBS)
  set(seen "")
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    _bramblecot_links(${t} "^Qt6::(Gui|Widgets)$" draws)
    if(draws)
      continue()
    endif()
    _bramblecot_fuzz_coverage_on(${t})
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
    # An archive of another target's objects: those are what to compile so.
    get_target_property(sources ${t} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
        list(APPEND queue ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endwhile()
endfunction()

# Without the gallery program, the folders' page libraries (NAME_gallery)
# are still declared but built only if something asks for them.
function(bramblecot_leave_out_gallery_pages)
  if(BRAMBLECOT_GALLERY OR NOT BRAMBLECOT_QT)
    return()
  endif()
  _bramblecot_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    if(t MATCHES "_gallery$")
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()

# The test unused_functions: no product function without a caller, by
# cppcheck over the whole source tree (cmake/UnusedFunctions.cmake). It is
# given the tree's own include folders, as the targets name them, so that
# it reads a file's own header where the file includes it by its folder's
# path ("tunnels/tunnel_switch.hpp") and sees the members the file defines;
# not the test folders', nor any outside the tree (Qt's would take minutes
# and find nothing of ours). Called once every target exists.
function(bramblecot_unused_functions_test)
  _bramblecot_targets(${CMAKE_SOURCE_DIR} targets)
  set(folders "")
  foreach(t ${targets})
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${t} ${property})
      if(NOT dirs)
        continue()
      endif()
      foreach(dir ${dirs})
        if(dir MATCHES "[$<>]")
          continue()
        endif()
        cmake_path(NORMAL_PATH dir)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${dir}" NORMALIZE inside)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${dir}" NORMALIZE built)
        if(NOT inside OR built)
          continue()
        endif()
        cmake_path(RELATIVE_PATH dir BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
        string(REGEX REPLACE "/$" "" relative "${relative}")
        if(relative STREQUAL "")
          set(relative .)
        endif()
        if(relative MATCHES "(^|/)(tests|testing)(/|$)|^cmake(/|$)")
          continue()
        endif()
        list(APPEND folders ${relative})
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  list(JOIN folders "," folderList)
  find_program(BRAMBLECOT_CPPCHECK cppcheck)
  add_test(NAME unused_functions
    COMMAND ${CMAKE_COMMAND} -DCPPCHECK=${BRAMBLECOT_CPPCHECK} -DSOURCE=${CMAKE_SOURCE_DIR}
      -DINCLUDES=${folderList} -DWORK=${CMAKE_BINARY_DIR}/unused_functions
      -P ${CMAKE_SOURCE_DIR}/cmake/UnusedFunctions.cmake)
  # And that it still sees the members a file defines, and lets a listed
  # name be only in its own file.
  add_test(NAME unused_functions_probe
    COMMAND ${CMAKE_COMMAND} -DCPPCHECK=${BRAMBLECOT_CPPCHECK} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/UnusedFunctions.cmake
      -DFIXTURE=${CMAKE_SOURCE_DIR}/cmake/tests/unused-functions
      -DSUPPRESSIONS=${CMAKE_SOURCE_DIR}/cmake/unused-functions.xml -DWORK=${CMAKE_BINARY_DIR}/unused_functions_probe
      -P ${CMAKE_SOURCE_DIR}/cmake/UnusedFunctionsProbe.cmake)
endfunction()
