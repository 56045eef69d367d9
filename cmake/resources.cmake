# Resource bundle "qrc/remote.rcc" beside the program and the Chinese
# translation inside it.
#
# Every file below src/resources/ goes into the bundle under its path relative
# to that folder, except that the "images/" level is dropped, so
# src/resources/images/MainWindow/logo.png is ":/MainWindow/logo.png" and
# src/resources/qss/x.qss is ":/qss/x.qss". The pictures drawn by
# tools/artwork are added under the same rule; a picture dropped into
# src/resources/images/ takes the place of a drawn one with the same path.
# All src/resources/i18n/zh_CN_*.ts files are merged by lrelease into
# ":/qm/zh_CN.qm".

set(TESMOND_RES_DIR ${CMAKE_SOURCE_DIR}/src/resources)
set(TESMOND_RES_BUILD ${CMAKE_BINARY_DIR}/resources)
get_target_property(_tesmond_bin_dir tesmond RUNTIME_OUTPUT_DIRECTORY)
if(NOT _tesmond_bin_dir)
  set(_tesmond_bin_dir ${CMAKE_BINARY_DIR})
endif()
set(TESMOND_RCC ${_tesmond_bin_dir}/qrc/remote.rcc)

# Pictures drawn at build time.
add_executable(tesmond-artwork ${CMAKE_SOURCE_DIR}/tools/artwork/artwork.cpp)
target_link_libraries(tesmond-artwork PRIVATE Qt5::Gui)
# Built without the sanitizers of a TESMOND_SANITIZE build: it runs during
# the build, where what Qt's offscreen platform keeps to the end (the leak
# the tests suppress) would fail the build, and it is no part of the program.
foreach(kind COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(_tesmond_options tesmond-artwork ${kind})
  if(_tesmond_options)
    list(FILTER _tesmond_options EXCLUDE REGEX "^-fsanitize")
    set_target_properties(tesmond-artwork PROPERTIES ${kind} "${_tesmond_options}")
  endif()
endforeach()
add_custom_command(
  OUTPUT ${TESMOND_RES_BUILD}/artwork.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TESMOND_RES_BUILD}/artwork
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tesmond-artwork>
          ${TESMOND_RES_BUILD}/artwork
  COMMAND ${CMAKE_COMMAND} -E touch ${TESMOND_RES_BUILD}/artwork.stamp
  DEPENDS tesmond-artwork
  COMMENT "Drawing the program's pictures"
  VERBATIM)

# Translation: every area's .ts file merged into one .qm.
file(GLOB TESMOND_TS_FILES CONFIGURE_DEPENDS ${TESMOND_RES_DIR}/i18n/zh_CN_*.ts)
list(SORT TESMOND_TS_FILES)
set(TESMOND_QM ${TESMOND_RES_BUILD}/qm/zh_CN.qm)
add_custom_command(
  OUTPUT ${TESMOND_QM}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TESMOND_RES_BUILD}/qm
  COMMAND Qt5::lrelease -silent ${TESMOND_TS_FILES} -qm ${TESMOND_QM}
  DEPENDS ${TESMOND_TS_FILES}
  COMMENT "Merging the Chinese translation"
  VERBATIM)

file(GLOB_RECURSE TESMOND_RES_FILES CONFIGURE_DEPENDS ${TESMOND_RES_DIR}/*)
list(FILTER TESMOND_RES_FILES EXCLUDE REGEX "/src/resources/(i18n/.*|README\\.md)$")

add_custom_command(
  OUTPUT ${TESMOND_RCC}
  COMMAND ${CMAKE_COMMAND} -DRES_DIR=${TESMOND_RES_DIR} -DART_DIR=${TESMOND_RES_BUILD}/artwork
          -DQM=${TESMOND_QM} -DQRC=${TESMOND_RES_BUILD}/remote.qrc -DOUT=${TESMOND_RCC}
          -DRCC=$<TARGET_FILE:Qt5::rcc> -P ${CMAKE_SOURCE_DIR}/cmake/makebundle.cmake
  DEPENDS ${TESMOND_RES_BUILD}/artwork.stamp ${TESMOND_QM} ${TESMOND_RES_FILES}
          ${CMAKE_SOURCE_DIR}/cmake/makebundle.cmake
  COMMENT "Building the resource bundle qrc/remote.rcc"
  VERBATIM)

add_custom_target(tesmond_resources ALL DEPENDS ${TESMOND_RCC})
add_dependencies(tesmond tesmond_resources)
