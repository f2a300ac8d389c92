# Read after project() by the build scripts/dead-functions.py configures (CMAKE_PROJECT_INCLUDE).
# Once every folder is read, each target compiles its sources in the batches the script chose
# (the build folder's dead-functions-batches.cmake names each source's batch; one compiler run
# reads the headers once for a batch; a source named in none compiles on its own), through the
# script's compile step, which compiles a batch that fails file by file. The targets of src/ also
# keep their inline functions and line tables: their objects are the ones listed.
include_guard(GLOBAL)

function(dead_functions_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dead_functions_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(dead_functions_setup)
  set(batches_file ${CMAKE_BINARY_DIR}/dead-functions-batches.cmake)
  if(EXISTS ${batches_file})
    include(${batches_file})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${batches_file})
  endif()
  dead_functions_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
    set(compile ${DEAD_FUNCTIONS_COMPILE})
    if(launcher)
      list(APPEND compile ${launcher})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP CXX_COMPILER_LAUNCHER "${compile}")
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(source_dir MATCHES "^${CMAKE_SOURCE_DIR}/src(/|$)")
      target_compile_options(${target} PRIVATE -g1 -fkeep-inline-functions)
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      if(DEFINED "DEAD_FUNCTIONS_BATCH_${path}")
        set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                                    PROPERTIES UNITY_GROUP "${DEAD_FUNCTIONS_BATCH_${path}}")
      endif()
    endforeach()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dead_functions_setup)
