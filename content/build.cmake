# Builds the default game content: the compiler reads the sources of this folder and writes
# the archives and loose files into the program folder's Resource folder. It runs again
# when a source or one of the tools changes.
file(GLOB_RECURSE ZV_CONTENT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*.txt ${CMAKE_CURRENT_SOURCE_DIR}/*.def
  ${CMAKE_CURRENT_SOURCE_DIR}/help/* ${CMAKE_CURRENT_SOURCE_DIR}/toplist/*)
list(FILTER ZV_CONTENT_SOURCES EXCLUDE REGEX ".*/CMakeLists\\.txt$")

set(ZV_RESOURCE_DIR ${ZV_BIN_DIR}/Resource)
set(ZV_CONTENT_OUTPUTS
  ${ZV_RESOURCE_DIR}/Zarvelune3.bif
  ${ZV_RESOURCE_DIR}/Zarvelune.cls
  ${ZV_RESOURCE_DIR}/Zarvelune.LV
  ${ZV_RESOURCE_DIR}/Zarvelune2.LV
  ${ZV_RESOURCE_DIR}/Sound/ListWave.lw
  ${ZV_BIN_DIR}/Index.htm
  ${ZV_BIN_DIR}/Help/Zarvelune3_419.TXT
  ${ZV_BIN_DIR}/Help/Zarvelune3_409.TXT
  ${ZV_BIN_DIR}/Help/Zarvelune3_407.TXT
  ${ZV_BIN_DIR}/Help/Zarvelune3_40C.TXT
  # The local top-list page's folder: its templates and pictures (content/toplist).
  ${ZV_BIN_DIR}/TopList/Data/header.htm
  ${ZV_BIN_DIR}/TopList/Data/footer.htm
  ${ZV_BIN_DIR}/TopList/Data/Easy.png
  ${ZV_BIN_DIR}/TopList/Data/Generalissimo.png
  ${ZV_BIN_DIR}/TopList/Data/Better_than_Best.png)
# The music files the class sources name, so that a missing one is made again.
file(GLOB ZV_CLASS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/classes/*.txt)
foreach(src IN LISTS ZV_CLASS_SOURCES)
  file(STRINGS ${src} music_lines REGEX "^music ")
  foreach(line IN LISTS music_lines)
    if(line MATCHES " file=([^ ]+)")
      list(APPEND ZV_CONTENT_OUTPUTS ${ZV_RESOURCE_DIR}/MIDI/${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()

# Fonts the display uses: Liberation (SIL Open Font License), from Debian's fonts-liberation.
set(ZV_FONT_DIR "")
set(ZV_FONT_LICENCE "")
foreach(pkg liberation liberation2)
  if(EXISTS /usr/share/fonts/truetype/${pkg}/LiberationSans-Regular.ttf)
    set(ZV_FONT_DIR /usr/share/fonts/truetype/${pkg})
    if(EXISTS /usr/share/doc/fonts-${pkg}/copyright)
      set(ZV_FONT_LICENCE /usr/share/doc/fonts-${pkg}/copyright)
    endif()
    break()
  endif()
endforeach()

add_custom_command(
  OUTPUT ${ZV_CONTENT_OUTPUTS}
  COMMAND zv_content_compiler --content ${CMAKE_CURRENT_SOURCE_DIR} --out ${ZV_BIN_DIR}
          --fonts "${ZV_FONT_DIR}" --font-licence "${ZV_FONT_LICENCE}"
  DEPENDS zv_content_compiler ${ZV_CONTENT_SOURCES}
  COMMENT "Building the default game content"
  VERBATIM)
add_custom_target(zv_content ALL DEPENDS ${ZV_CONTENT_OUTPUTS})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZV_CLASS_SOURCES})
