# Run by simulator.top_list_entry: a game played for a while and ended, with a name that
# carries markup and the list's own separator.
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
