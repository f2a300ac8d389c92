# Helpers shared by every folder.

# Warnings for our own code; third-party headers come in as system includes.
add_library(kiplo_warnings INTERFACE)
target_compile_options(kiplo_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(KIPLO_WERROR)
  target_compile_options(kiplo_warnings INTERFACE -Werror)
endif()

# kiplo_library(<name> [DEPS targets...] [QT])
# One static library per subsystem folder: every .cpp below the calling folder except main.cpp.
# QT turns on moc for QObject classes.
function(kiplo_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # A folder whose code has not landed yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE kiplo_warnings)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# kiplo_test(<name> [DEPS targets...])
# One GoogleTest executable per test folder, run by CTest; shares the test main.
function(kiplo_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kiplo_test_support kiplo_warnings)
  if(TARGET kiplo_bundle)
    add_dependencies(${name} kiplo_bundle)
  endif()
  # Exported symbols name the frames of a crash report.
  set_target_properties(${name} PROPERTIES AUTOMOC ON ENABLE_EXPORTS ON)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIPLO_BUNDLE=${PROJECT_BINARY_DIR}/bundle;KIPLO_QUIET=1"
    TIMEOUT ${KIPLO_TEST_TIMEOUT})
endfunction()
