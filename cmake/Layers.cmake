# One static library per platform service family and per subsystem, each seeing only the
# headers of the libraries it declares.
#
#   retablo_library(NAME [DEPENDS lib...] [LIBS external...] [EXCLUDE file...] [SOURCES file...]
#                   [APART file...])
#
# called in the folder whose sources (*.cpp, recursively, but those excluded) make library
# retablo_NAME. The
# folder's headers are reachable to the library and to those that depend on it, by their
# usual paths ("platform/render/Camera.h"), through a tree of their own in the build folder
# (include/NAME/platform/render -> the source folder). The source tree's root is on no
# library's include path, so a header of a library not declared does not compile.
#
# Classes and scenes register from static initialisers, so every library is linked whole.
#
# With RETABLO_UNITY, a library's sources are compiled eight to a unit; those named APART
# keep a unit of their own, for file-scope names that another source of the library also
# defines.

function(retablo_library name)
  cmake_parse_arguments(arg "" "" "DEPENDS;LIBS;SOURCES;EXCLUDE;APART" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(RETABLO_FUZZ OR RETABLO_UNITY)
    foreach(src ${sources})
      file(STRINGS ${src} coroutine REGEX "co_await|co_yield|co_return" LIMIT_COUNT 1)
      if(NOT coroutine)
        continue()
      endif()
      # GCC takes a coroutine's frame, compiled with other sources, for a type of a header
      # that holds the source's own file-scope types (-Wsubobject-linkage).
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      if(RETABLO_FUZZ)
        # clang 14 cannot assemble coroutines built with both coverage and UBSan ("Cannot
        # represent a difference across sections"): sources that hold one go without
        # coverage. No fuzz target is about them.
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link
                                    SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  add_library(retablo_${name} STATIC ${sources} ${arg_SOURCES})
  if(RETABLO_UNITY)
    set_target_properties(retablo_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    list(TRANSFORM arg_APART PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_source_files_properties(${arg_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(RETABLO_PCH)
    target_precompile_headers(retablo_${name} PRIVATE ${RETABLO_PCH_HEADERS})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(tree ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${tree}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${tree}/${folder} SYMBOLIC)
  target_include_directories(retablo_${name} PUBLIC ${tree})
  # Paths in messages read from the source folder, whichever tree a header came through.
  target_compile_options(retablo_${name} PUBLIC -fmacro-prefix-map=${tree}/=)
  foreach(dep ${arg_DEPENDS})
    target_link_libraries(retablo_${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,retablo_${dep}>")
  endforeach()
  target_link_libraries(retablo_${name} PUBLIC ${arg_LIBS})
  set_property(GLOBAL APPEND PROPERTY RETABLO_LIBRARIES retablo_${name})
endfunction()

# Every folder below DIR with a CMakeLists.txt of its own; one without is an error, so that
# no folder's sources are left out of the build unnoticed.
function(retablo_add_folders dir)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  foreach(folder ${folders})
    if(NOT IS_DIRECTORY ${dir}/${folder})
      continue()
    endif()
    if(NOT EXISTS ${dir}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "${dir}/${folder} has no CMakeLists.txt: a folder makes its library "
                          "with retablo_library (cmake/Layers.cmake)")
    endif()
    add_subdirectory(${dir}/${folder})
  endforeach()
endfunction()
