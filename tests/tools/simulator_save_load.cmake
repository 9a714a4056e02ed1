# Runs the simulator twice: "--save 2@TICK" and then "--load 2" in the same work folder; the
# second run must start where the first one saved (level, score, lives, rank, medals, prizes).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${SIMULATOR}" --work-dir "${WORK}" --seed 3 --ticks 22000 --save 2@20000
                OUTPUT_VARIABLE saving ERROR_VARIABLE saving_err RESULT_VARIABLE saving_rc)
if(NOT saving_rc EQUAL 0)
  message(FATAL_ERROR "the saving run failed (${saving_rc}): ${saving}${saving_err}")
endif()
string(REGEX MATCH "\\| saved@[0-9]+ (level=[0-9]+ score=[0-9]+ lives=[0-9]+ rank=[0-9]+ difficulty=[0-9]+ medals=[^ ]+ prizes=[^ ]+)"
       found "${saving}")
if(NOT found)
  message(FATAL_ERROR "the saving run saved nothing: ${saving}")
endif()
set(saved "${CMAKE_MATCH_1}")
execute_process(COMMAND "${SIMULATOR}" --work-dir "${WORK}" --seed 3 --ticks 500 --load 2
                OUTPUT_VARIABLE loading ERROR_VARIABLE loading_err RESULT_VARIABLE loading_rc)
if(NOT loading_rc EQUAL 0)
  message(FATAL_ERROR "the loading run failed (${loading_rc}): ${loading}${loading_err}")
endif()
string(FIND "${loading}" "| start ${saved}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the loaded game does not start where it was saved (${saved}): ${loading}")
endif()
execute_process(COMMAND "${SIMULATOR}" --work-dir "${WORK}" --ticks 10 --load 5
                OUTPUT_VARIABLE empty ERROR_VARIABLE empty_err RESULT_VARIABLE empty_rc)
if(empty_rc EQUAL 0)
  message(FATAL_ERROR "an empty slot should not start a game: ${empty}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "saved and loaded: ${saved}")
