# Shared build helpers. Each subsystem folder is one library; its sources are
# every .cpp/.h below it, so adding a file needs no CMake change.

set(ZENTORA_VERSION_STRING "${PROJECT_VERSION}")

function(zentora_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
endfunction()

# Every tst_*.cpp below tests/<folder> (subfolders mirror the source folders)
# becomes one test executable <folder>_tst_<name> linked against the given
# libraries; helpers shared by the tests of a folder live in its support/.
function(zentora_tests folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  file(GLOB _support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/support/*.h")
  set(_support_lib "")
  if(_support)
    # Compiled once per folder, shared by its tests.
    set(_support_lib "${folder}_testsupport")
    add_library(${_support_lib} STATIC ${_support})
    target_include_directories(${_support_lib} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}"
                               "${CMAKE_CURRENT_SOURCE_DIR}/support")
    target_link_libraries(${_support_lib} PUBLIC ${ARG_LINKS} Qt6::Test zentora_testsupport)
  endif()
  foreach(_test ${_tests})
    get_filename_component(_name "${_test}" NAME_WE)
    # The test's name keeps its subfolder ("ui/frame/tst_titlebar"); the target's does not.
    file(RELATIVE_PATH _rel "${CMAKE_CURRENT_SOURCE_DIR}" "${_test}")
    get_filename_component(_sub "${_rel}" DIRECTORY)
    set(_testname "${folder}/${_name}")
    if(_sub)
      set(_testname "${folder}/${_sub}/${_name}")
    endif()
    set(_target "${folder}_${_name}")
    add_executable(${_target} "${_test}")
    target_link_libraries(${_target} PRIVATE ${ARG_LINKS} ${_support_lib} Qt6::Test zentora_testsupport)
    target_include_directories(${_target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    add_test(NAME "${_testname}" COMMAND ${_target})
    set_tests_properties("${_testname}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZENTORA_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()

# A module the program loads with dlopen when first needed (src/host/modules.h):
# built into the module folder the executables' run path names, exporting only
# what it marks visible, and installed beside the program's libraries.
#   zentora_module(<target> <file name without lib/.so> SOURCES ... LINKS ...)
function(zentora_module target output_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY "${ZENTORA_MODULE_BUILD_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    AUTOMOC OFF)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  # Everything it uses is in it or in the libraries it names: the program exports
  # nothing. (A sanitizer's runtime lives in the executable, hence the exception.)
  if(NOT ZENTORA_BUILD_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION "${ZENTORA_MODULE_INSTALL_DIR}")
endfunction()
