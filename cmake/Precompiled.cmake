# Precompiled headers. Parsing Qt's headers is most of the compile time of a
# Qt file of ours, and GoogleTest's and the JSON library's of a test file:
# each set is parsed once, on a small host target, and the targets that read
# it reuse the result. A header compiled for position-independent code (Qt
# asks for it) serves only targets compiled so, hence a host for each kind
# of target:
#   the widget libraries and programs  Qt's headers
#   test programs over Qt's widgets    Qt's headers and the tests'
#   test programs over Qt Core or Gui  the tests' headers, position-independent
#   test programs without Qt           the tests' headers
# The test programs' sets only with clang, which loads from a header set
# only what a file uses; gcc reads all of it into every file, which costs a
# test program about what it saves.
# BRAMBLECOT_PCH=OFF builds without them, to catch a missing #include.

option(BRAMBLECOT_PCH "Use a precompiled header for the Qt layers" ON)

include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)

# True in `out` when `target` links, directly or through our own targets,
# a library whose name matches `pattern`.
function(_bramblecot_links target pattern out)
  set(seen "")
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "${pattern}")
      set(found TRUE)
      break()
    endif()
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(l ${links})
      # $<LINK_ONLY:x> and the like: keep the name inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" l "${l}")
      if(NOT l MATCHES "[$<>]")
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A host target for the header set `header` (in cmake/pch), compiled as
# targets linking `libs` are.
function(_bramblecot_pch_host host header)
  set(source ${CMAKE_BINARY_DIR}/${host}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's host.\n")
  add_library(${host} OBJECT ${source})
  target_link_libraries(${host} PRIVATE ${ARGN})
  target_precompile_headers(${host} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/${header})
endfunction()

# Called once every target exists.
function(bramblecot_precompile_headers)
  if(NOT BRAMBLECOT_PCH OR NOT BRAMBLECOT_QT OR BRAMBLECOT_FUZZ)
    return()
  endif()
  _bramblecot_targets(${CMAKE_SOURCE_DIR} targets)

  _bramblecot_pch_host(bramblecot_pch_qt qt.hpp Qt6::Core Qt6::Gui Qt6::Widgets)
  set(tests_too FALSE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(tests_too TRUE)
    set(test_libs GTest::gtest nlohmann_json::nlohmann_json Threads::Threads)
    _bramblecot_pch_host(bramblecot_pch_qt_tests qt_tests.hpp Qt6::Core Qt6::Gui Qt6::Widgets ${test_libs})
    _bramblecot_pch_host(bramblecot_pch_core_tests tests.hpp Qt6::Core ${test_libs})
    _bramblecot_pch_host(bramblecot_pch_tests tests.hpp ${test_libs})
    # A header set and its readers agree on -pthread, which some libraries
    # a test links ask for: every test program is compiled with it.
    foreach(host bramblecot_pch_qt_tests bramblecot_pch_core_tests bramblecot_pch_tests)
      target_compile_options(${host} PRIVATE -pthread)
    endforeach()
  endif()

  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    if(NOT sources MATCHES "\\.cpp(;|$)" OR sources MATCHES "\\.c(;|$)")
      continue()
    endif()
    # Qt's widget headers are in the Qt sets: a target of Qt Core or Gui
    # alone could not read them.
    _bramblecot_links(${t} "^Qt6::Widgets$" widgets)
    _bramblecot_links(${t} "^Qt6::" qt)
    _bramblecot_links(${t} "^GTest::" test)
    # GLib's headers name a member `signals`, which Qt's set has made a
    # macro by then: the tests that read them take the set without Qt.
    _bramblecot_links(${t} "^PkgConfig::(GIO|GLIB|LIBSECRET)$" glib)
    if(test AND NOT tests_too)
      continue()
    elseif(test AND widgets AND NOT glib)
      set(host bramblecot_pch_qt_tests)
    elseif(test AND qt)
      set(host bramblecot_pch_core_tests)
    elseif(test)
      set(host bramblecot_pch_tests)
    elseif(widgets)
      set(host bramblecot_pch_qt)
    else()
      continue()
    endif()
    if(test)
      target_compile_options(${t} PRIVATE -pthread)
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host})
  endforeach()
endfunction()
