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
