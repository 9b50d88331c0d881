# The reach check: what the product's programs run, as their linker sees
# it. The unused-function check (UnusedFunctions.cmake) goes by names and
# counts a test's call as a use, so it passes a dead function that bears
# the name of a live one, and product code that only a test reaches. This
# one asks the programs themselves: each function and each object is
# compiled into a section of its own and every program is linked without
# the sections nothing in it reaches, so a function defined out of line in
# the product's objects that no product program holds runs for no user.
# Functions defined in a class or a header (inline, emitted only where
# used) and templates are left to the unused-function check.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)

# For every target declared after this file is included.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(LINKER:--gc-sections)
# For code the tree optimises (blur.cpp, the code the fuzz targets read): an
# optimiser may inline a function defined out of line into its callers in
# the same file, which leaves the function's own copy unreached. These have
# only functions marked inline (in a class, a header, or so written)
# inlined, so that every call of one defined out of line stays a call.
set(BRAMBLECOT_INLINE_ONLY_MARKED
  "$<$<CXX_COMPILER_ID:Clang>:-finline-hint-functions>"
  "$<$<CXX_COMPILER_ID:GNU>:-fno-inline-functions>"
  "$<$<CXX_COMPILER_ID:GNU>:-fno-inline-small-functions>")

# bramblecot_unreached_functions_test(FOLDERS dir... [LEAVE_OUT regex]
#   [LIBRARY target HEADER file] [LET file] [PROBE tree])
# Adds the test unreached_functions. The product is what the targets with a
# source under FOLDERS (relative to the source tree), outside their tests/,
# testing/ and fuzz/ folders, compile, but for those whose names match
# LEAVE_OUT (tools for looking, programs that drive tests); its programs
# are the executables among them. LIBRARY is a static library whose users
# are programs outside the tree: each C function HEADER declares stands
# for a call from one of them. LET lists functions let be, each with its
# reason (reach-check.sh says how). PROBE adds the test unreached_functions_probe
# too, which builds the tree PROBE (ReachCheckProbe.cmake) with this tree's
# compilers and options. Called once every target exists.
function(bramblecot_unreached_functions_test)
  cmake_parse_arguments(R "" "LEAVE_OUT;LIBRARY;HEADER;LET;PROBE" "FOLDERS" ${ARGN})
  if(NOT R_LET)
    set(R_LET /dev/null)
  endif()
  set(work ${CMAKE_BINARY_DIR}/unreached_functions)
  list(JOIN R_FOLDERS "|" folders)
  _bramblecot_targets(${CMAKE_SOURCE_DIR} targets)
  set(content "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR (R_LEAVE_OUT AND t MATCHES "${R_LEAVE_OUT}"))
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(ours OFF)
    set(listed "")
    foreach(source ${sources})
      if(source MATCHES "[$<>]")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
      string(APPEND listed "source ${source}\n")
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
      if(source MATCHES "^(${folders})/" AND NOT source MATCHES "(^|/)(tests|testing|fuzz)/")
        set(ours ON)
      endif()
    endforeach()
    if(NOT ours)
      continue()
    endif()
    string(APPEND content "target ${t}\n${listed}object $<JOIN:$<TARGET_OBJECTS:${t}>,\nobject >\n")
    if(type STREQUAL "EXECUTABLE")
      string(APPEND content "program $<TARGET_FILE:${t}>\n")
    endif()
  endforeach()

  # The outside users of LIBRARY, as one program that calls every function
  # of its header.
  if(R_LIBRARY)
    file(STRINGS ${R_HEADER} declared REGEX "^[a-z_0-9]+[ *]+[a-z_0-9]+\\(")
    set(calls "")
    foreach(line ${declared})
      string(REGEX MATCH "([a-z_0-9]+)\\(" name "${line}")
      list(APPEND calls "LINKER:--undefined=${CMAKE_MATCH_1}")
    endforeach()
    set(users ${R_LIBRARY}_users)
    file(CONFIGURE OUTPUT ${work}/${users}.c
      CONTENT "// The programs outside the tree that link ${R_LIBRARY}; the linker is told\n// each of its functions is called.\nint main(void) { return 0; }\n")
    add_executable(${users} ${work}/${users}.c)
    target_link_libraries(${users} PRIVATE ${R_LIBRARY})
    target_link_options(${users} PRIVATE ${calls})
    set_target_properties(${users} PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${work})
    string(APPEND content "target ${users}\nprogram $<TARGET_FILE:${users}>\n")
  endif()

  file(GENERATE OUTPUT ${work}/built.txt CONTENT "${content}")
  # binutils' (CMake finds LLVM's for clang).
  find_program(BRAMBLECOT_READELF readelf REQUIRED)
  find_program(BRAMBLECOT_NM nm REQUIRED)
  find_program(BRAMBLECOT_CXXFILT c++filt REQUIRED)
  add_test(NAME unreached_functions
    COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/reach-check.sh ${BRAMBLECOT_READELF} ${BRAMBLECOT_NM}
      ${BRAMBLECOT_CXXFILT} ${CMAKE_SOURCE_DIR} ${work}/built.txt ${R_LET} ${work})

  if(R_PROBE)
    # The tree's own compile and link options, generator expressions and
    # all, for the probe's tree to take up.
    get_directory_property(compile_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
    get_directory_property(link_options DIRECTORY ${CMAKE_SOURCE_DIR} LINK_OPTIONS)
    file(CONFIGURE OUTPUT ${work}/probe-options.cmake
      CONTENT "add_compile_options([==[@compile_options@]==])\nadd_link_options([==[@link_options@]==])\n" @ONLY)
    add_test(NAME unreached_functions_probe
      COMMAND ${CMAKE_COMMAND} -DTREE=${R_PROBE} -DWORK=${CMAKE_BINARY_DIR}/unreached_functions_probe
        -DOPTIONS=${work}/probe-options.cmake -DGENERATOR=${CMAKE_GENERATOR}
        -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
        "-DDEBUG_FLAGS=${CMAKE_CXX_FLAGS_DEBUG}" -DUNITY=${CMAKE_UNITY_BUILD}
        -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ReachCheckProbe.cmake)
    set_tests_properties(unreached_functions_probe PROPERTIES TIMEOUT 300)
  endif()
endfunction()
