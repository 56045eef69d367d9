# Writes the .qrc of the resource bundle and runs rcc on it (binary mode).
# Called at build time by resources.cmake with RES_DIR, ART_DIR, QM, QRC, OUT
# and RCC set.

function(_xml_escape in out)
  string(REPLACE "&" "&amp;" s "${in}")
  string(REPLACE "<" "&lt;" s "${s}")
  string(REPLACE ">" "&gt;" s "${s}")
  string(REPLACE "\"" "&quot;" s "${s}")
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

set(_aliases "")
set(_entries "")

macro(_add alias path)
  list(FIND _aliases "${alias}" _idx)
  if(_idx EQUAL -1)
    list(APPEND _aliases "${alias}")
    _xml_escape("${alias}" _a)
    _xml_escape("${path}" _p)
    string(APPEND _entries "    <file alias=\"${_a}\">${_p}</file>\n")
  endif()
endmacro()

# Files kept in the source tree come first, so they win over drawn ones.
file(GLOB_RECURSE _src LIST_DIRECTORIES false RELATIVE ${RES_DIR} ${RES_DIR}/*)
list(SORT _src)
foreach(rel IN LISTS _src)
  if(rel MATCHES "^i18n/" OR rel STREQUAL "README.md" OR rel MATCHES "(^|/)\\.")
    continue()
  endif()
  set(alias "${rel}")
  if(alias MATCHES "^images/")
    string(SUBSTRING "${alias}" 7 -1 alias)
  endif()
  _add("${alias}" "${RES_DIR}/${rel}")
endforeach()

if(EXISTS ${ART_DIR})
  file(GLOB_RECURSE _art LIST_DIRECTORIES false RELATIVE ${ART_DIR} ${ART_DIR}/*)
  list(SORT _art)
  foreach(rel IN LISTS _art)
    _add("${rel}" "${ART_DIR}/${rel}")
  endforeach()
endif()

if(EXISTS ${QM})
  _add("qm/zh_CN.qm" "${QM}")
endif()

file(WRITE ${QRC} "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n${_entries}  </qresource>\n</RCC>\n")
get_filename_component(_outdir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${_outdir})
execute_process(COMMAND ${RCC} --binary -o ${OUT}.tmp ${QRC} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "rcc failed on ${QRC}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
