# Run by simulator.top_list_entry: a game played for a while and ended, with a name that
# carries markup and the list's own separator, into a read-only install: the page is written
# into the player's own folder with the shipped pictures beside it.
file(REMOVE_RECURSE ${WORK})
set(name "<script>|Ivan")  # within the 21 characters a name keeps
execute_process(COMMAND ${SIMULATOR} --program-dir ${PROGRAM_DIR} --level-set Zarvelune.LV --seed 5
                        --ticks 4000 --player ${name} --finish --work-dir ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the simulator failed (${rc}): ${out} ${err}")
endif()
if(NOT out MATCHES "toplist=1")
  message(FATAL_ERROR "the game did not enter the local top list: ${out}")
endif()
set(page ${WORK}/user/TopList/TopList.htm)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "no page at ${page}: ${out}")
endif()
if(NOT out MATCHES "opened [^\n]*TopList.htm")
  message(FATAL_ERROR "the page was not opened: ${out}")
endif()
file(READ ${page} html)
string(FIND "${html}" "&lt;script&gt;|Ivan" escaped)
string(FIND "${html}" "<script>" raw)
if(escaped EQUAL -1 OR NOT raw EQUAL -1)
  message(FATAL_ERROR "the name is not shown escaped and whole: ${html}")
endif()
# Every picture the page names is beside it, with "/" between folder and file, and the
# page carries the shipped Russian header.
string(REGEX MATCHALL "<IMG SRC=\"[^\"]*\"" sources "${html}")
list(LENGTH sources count)
if(count LESS 2)
  message(FATAL_ERROR "the page names no pictures: ${html}")
endif()
foreach(src IN LISTS sources)
  string(REGEX REPLACE "^<IMG SRC=\"([^\"]*)\"$" "\\1" file "${src}")
  if(NOT EXISTS ${WORK}/user/TopList/${file} OR file MATCHES "\\\\")
    message(FATAL_ERROR "the page's picture ${file} is not beside it")
  endif()
endforeach()
string(FIND "${html}" "Зал славы</TITLE>" title)
if(title EQUAL -1)
  message(FATAL_ERROR "the page has not the game's own header: ${html}")
endif()
