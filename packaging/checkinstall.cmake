# Installs the build into a scratch prefix and checks that every file a
# desktop installation needs is there, the icons at their nominal sizes.
#   cmake -DBUILD_DIR=... -DEXPECTED="a|b|..." -DSIZES="16;32;..." [-DPROGRAM=bin/x -DMODULES="a.so|..."]
#         -P checkinstall.cmake
string(RANDOM LENGTH 8 _tag)
set(_prefix "${BUILD_DIR}/packaging/checkinstall-${_tag}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${_prefix}"
                RESULT_VARIABLE _result OUTPUT_QUIET)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${_result}")
endif()

string(REPLACE "|" ";" _expected "${EXPECTED}")
set(_missing "")
foreach(_file ${_expected})
  if(NOT EXISTS "${_prefix}/${_file}")
    list(APPEND _missing "${_file}")
  endif()
endforeach()

# A PNG's width and height are the big-endian words at bytes 16 and 20.
set(_wrong "")
foreach(_size ${SIZES})
  file(GLOB _icon "${_prefix}/*/icons/hicolor/${_size}x${_size}/apps/*.png")
  if(_icon)
    file(READ "${_icon}" _header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${_header}" 0 8 _wh)
    string(SUBSTRING "${_header}" 8 8 _hh)
    math(EXPR _w "0x${_wh}")
    math(EXPR _h "0x${_hh}")
    if(NOT _w EQUAL _size OR NOT _h EQUAL _size)
      list(APPEND _wrong "${_size}x${_size} is ${_w}x${_h}")
    endif()
  endif()
endforeach()
# The installed program finds its modules through its run path ($ORIGIN/...).
set(_unfound "")
if(PROGRAM AND MODULES)
  execute_process(COMMAND readelf -d "${_prefix}/${PROGRAM}" OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _result)
  string(REGEX MATCH "R(UN)?PATH[^[]*\\[\\$ORIGIN/([^]:]*)" _match "${_dynamic}")
  get_filename_component(_bindir "${_prefix}/${PROGRAM}" DIRECTORY)
  string(REPLACE "|" ";" _modules "${MODULES}")
  foreach(_module ${_modules})
    if(NOT _result EQUAL 0 OR NOT _match OR NOT EXISTS "${_bindir}/${CMAKE_MATCH_2}/${_module}")
      list(APPEND _unfound "${_module}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${_prefix}")

if(_missing OR _wrong OR _unfound)
  message(FATAL_ERROR "not installed: ${_missing}\nwrong icon sizes: ${_wrong}\n"
                      "not on the program's run path: ${_unfound}")
endif()
