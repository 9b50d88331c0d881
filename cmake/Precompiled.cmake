# A precompiled header for the Qt layers. Parsing Qt's headers is most of
# the compile time of a Qt file of ours, so they are parsed once, on a small
# host target, and every widget library and program of ours reuses the result.
# Test programs go without: loading a header set that big costs them about
# what it saves, and GoogleTest's macros stay out of everything else.
# BRAMBLECOT_PCH=OFF builds without it, to catch a missing #include.

option(BRAMBLECOT_PCH "Use a precompiled header for the Qt layers" ON)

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

function(_bramblecot_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _bramblecot_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once every target exists.
function(bramblecot_precompile_headers)
  if(NOT BRAMBLECOT_PCH OR NOT BRAMBLECOT_QT OR BRAMBLECOT_FUZZ)
    return()
  endif()
  _bramblecot_targets(${CMAKE_SOURCE_DIR} targets)

  set(host bramblecot_pch_qt)
  set(host_source ${CMAKE_BINARY_DIR}/pch_host.cpp)
  file(CONFIGURE OUTPUT ${host_source} CONTENT "// The precompiled header's host.\n")
  add_library(${host} OBJECT ${host_source})
  target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
  target_precompile_headers(${host} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/qt.hpp)

  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR t STREQUAL host)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    if(NOT sources MATCHES "\\.cpp(;|$)" OR sources MATCHES "\\.c(;|$)")
      continue()
    endif()
    # Qt's widget headers are in the set: a target of Qt Core or Gui alone
    # could not read them.
    _bramblecot_links(${t} "^Qt6::Widgets$" qt)
    _bramblecot_links(${t} "^GTest::" test)
    if(qt AND NOT test)
      target_precompile_headers(${t} REUSE_FROM ${host})
    endif()
  endforeach()
endfunction()
