# The skinned message box in a real window under Xvfb: shown over the running game, clicked
# by the X server (xdotool) and answered. Label "display", as the other real-window tests.
add_executable(dialog_window_test ${CMAKE_CURRENT_SOURCE_DIR}/window/dialog_window_test.cpp)
target_link_libraries(dialog_window_test PRIVATE zv_game)
target_include_directories(dialog_window_test PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(dialog_window_test zv_content)

find_program(ZV_XVFB_RUN xvfb-run)
if(ZV_XVFB_RUN)
  set(ZV_DIALOG_SHOTS ${CMAKE_CURRENT_BINARY_DIR}/window_screens)
  file(MAKE_DIRECTORY ${ZV_DIALOG_SHOTS})
  add_test(NAME display.message_box_over_the_game
           COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:dialog_window_test>
                   ${ZV_BIN_DIR}/Resource/Zarvelune3.bif ${ZV_DIALOG_SHOTS})
  # X11 and session-bus libraries keep allocations for the life of the process.
  set_tests_properties(display.message_box_over_the_game PROPERTIES LABELS display TIMEOUT 120
                       ENVIRONMENT "SDL_VIDEODRIVER=x11;ASAN_OPTIONS=detect_leaks=0")
endif()
