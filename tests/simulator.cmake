# The end-to-end play-through runs the simulator in the tools tests.
if(TARGET tests_tools AND TARGET zv_simulator_lib)
  target_link_libraries(tests_tools PRIVATE zv_simulator_lib)
endif()

# The save and load round trip through the simulator's command line: one run saves a level
# start into a slot, the next run in the same work folder starts from it.
if(TARGET simulator)
  add_test(NAME simulator.save_load_round_trip
           COMMAND ${CMAKE_COMMAND} -DSIMULATOR=$<TARGET_FILE:simulator>
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/simulator_save_load
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/simulator_save_load.cmake)
  set_tests_properties(simulator.save_load_round_trip PROPERTIES LABELS tests_tools TIMEOUT 300)
endif()

# End to end: the autopilot plays every level set of the default content at every difficulty
# to the end. A lost game starts again at the level it was lost on, so the check is that
# every level can be cleared; and no ball may fly for more than a minute of game time (2727
# ticks of 22 ms) without touching a breakable brick, as one looping between unbreakable
# bricks would (the summary line tells the longest such stretch: "quiet=TICKS@LEVEL").
if(TARGET simulator AND TARGET zv_content)
  foreach(set Zarvelune Zarvelune2)
    foreach(difficulty 1 2 3)
      add_test(NAME simulator.playthrough.${set}.${difficulty}
               COMMAND simulator --program-dir ${ZV_BIN_DIR} --level-set ${set}.LV --difficulty ${difficulty}
                       --seed 3 --ticks 900000 --expect-all-levels --continues 30 --max-quiet 2727)
      set_tests_properties(simulator.playthrough.${set}.${difficulty} PROPERTIES LABELS tests_tools TIMEOUT 300
                           ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null")
    endforeach()
  endforeach()
endif()

# A finished game with a player's name enters the local top list through the real library
# module; the page shows the name escaped and whole.
if(TARGET simulator AND TARGET zv_content AND TARGET Telvanet3)
  set(ZV_TOPLIST_RUN ${CMAKE_CURRENT_BINARY_DIR}/simulator_toplist)
  add_test(NAME simulator.top_list_entry
           COMMAND ${CMAKE_COMMAND} -DSIMULATOR=$<TARGET_FILE:simulator> -DPROGRAM_DIR=${ZV_BIN_DIR}
                   -DWORK=${ZV_TOPLIST_RUN} -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/simulator_top_list_check.cmake)
  set_tests_properties(simulator.top_list_entry PROPERTIES LABELS tests_tools TIMEOUT 300
                       ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null")
endif()
