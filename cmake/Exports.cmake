# qf_export_headers(<target> [FLAT]): the headers listed among <target>'s sources become its include
# directory, and nothing else of the tree does. Each one is a symbolic link
#   ${CMAKE_BINARY_DIR}/exports/<target>/<folder>/<name>.h
# where <folder> is the header's folder below the source root, so "#include "core/save_data.h""
# reads as everywhere; with FLAT the links sit directly below exports/<target>/ for bare names.
# A library gives the directory PUBLIC (INTERFACE when it has no objects), an executable PRIVATE;
# so a target sees its own headers and those of what it links, never a folder it does not link.
# Call it after the last target_sources of the target. A header added later is picked up by listing
# it with the target's sources; the links are made again at every configure, and a header in the
# target's folders that no target lists stops the configure (qf_check_exported_headers).
function(qf_export_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FLAT" "" "")
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(type ${target} TYPE)
  set(root ${CMAKE_BINARY_DIR}/exports/${target})
  file(REMOVE_RECURSE ${root})  # links to headers no longer listed go
  file(MAKE_DIRECTORY ${root})
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(h|hpp)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE header)
    if(arg_FLAT)
      cmake_path(GET header FILENAME name)
    else()
      cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
      if(name MATCHES "^\\.\\./")
        message(FATAL_ERROR "${target}: ${header} lies outside the source tree")
      endif()
    endif()
    cmake_path(GET name PARENT_PATH folder)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CREATE_LINK ${header} ${root}/${name} SYMBOLIC)
    # The target's own folders are checked for headers left out; a header it borrows from another
    # folder (a fuzz target's) is that folder's library's to list.
    cmake_path(IS_PREFIX source_dir ${header} NORMALIZE own)
    if(own)
      cmake_path(GET header PARENT_PATH header_dir)
      set_property(GLOBAL APPEND PROPERTY QF_EXPORT_DIRS ${header_dir})
      set_property(GLOBAL APPEND PROPERTY QF_EXPORTED_HEADERS ${header})
    endif()
  endforeach()
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Every header in a folder that exports headers is listed by some target: an unlisted one would be
# found by no include. Runs once, when the whole tree is configured; a header added to such a folder
# configures the build again.
function(qf_check_exported_headers)
  get_property(dirs GLOBAL PROPERTY QF_EXPORT_DIRS)
  get_property(exported GLOBAL PROPERTY QF_EXPORTED_HEADERS)
  if(NOT dirs)
    return()
  endif()
  list(REMOVE_DUPLICATES dirs)
  set(missing "")
  foreach(dir IN LISTS dirs)
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.hpp)
    foreach(header IN LISTS headers)
      if(NOT header IN_LIST exported)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
        string(APPEND missing "\n  ${name}")
      endif()
    endforeach()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Headers listed among no library's sources, so no include finds them; list each "
                        "beside its folder's sources:${missing}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qf_check_exported_headers)
