# The real-window tests: a small program opens the 800x600 window (or desktop full screen)
# on Xvfb, draws, flips, reads back what was presented and takes screenshots of the screen. Label "display"; every other test
# stays headless.
# The level run borrows the engine tests' small world built in code.
# Screenshots of the whole X screen come straight from the X server.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZV_X11 REQUIRED IMPORTED_TARGET x11)
add_executable(window_test ${CMAKE_CURRENT_SOURCE_DIR}/window/window_test.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/window/x_screen.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/engine/core/support/test_world.cpp)
target_link_libraries(window_test PRIVATE zv_engine PkgConfig::ZV_X11)
target_include_directories(window_test PRIVATE ${PROJECT_SOURCE_DIR})

# The whole game in a window that another client destroys while it runs.
add_executable(game_window_test ${CMAKE_CURRENT_SOURCE_DIR}/window/game_window_test.cpp)
target_link_libraries(game_window_test PRIVATE zv_game)
target_include_directories(game_window_test PRIVATE ${PROJECT_SOURCE_DIR})
add_executable(options_window_test ${CMAKE_CURRENT_SOURCE_DIR}/window/options_window_test.cpp)
target_link_libraries(options_window_test PRIVATE zv_game)
target_include_directories(options_window_test PRIVATE ${PROJECT_SOURCE_DIR})

find_program(ZV_XVFB_RUN xvfb-run)
if(ZV_XVFB_RUN)
  set(ZV_WINDOW_SHOTS ${CMAKE_CURRENT_BINARY_DIR}/window_screens)
  file(MAKE_DIRECTORY ${ZV_WINDOW_SHOTS})
  # The X11, GL and session-bus libraries keep allocations for the life of the process (some
  # from drivers unloaded before exit, with no stack to suppress by); our own leaks are
  # caught by the headless tests.
  set(ZV_LSAN "ASAN_OPTIONS=detect_leaks=0")
  add_test(NAME display.real_window
           COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:window_test> window ${ZV_WINDOW_SHOTS})
  set_tests_properties(display.real_window PROPERTIES LABELS display TIMEOUT 120
                       ENVIRONMENT "SDL_VIDEODRIVER=x11;${ZV_LSAN}")
  add_test(NAME display.real_level
           COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:window_test> level ${ZV_WINDOW_SHOTS})
  set_tests_properties(display.real_level PROPERTIES LABELS display TIMEOUT 120
                       ENVIRONMENT "SDL_VIDEODRIVER=x11;${ZV_LSAN}")
  add_test(NAME display.real_frames
           COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:window_test> frames ${ZV_WINDOW_SHOTS})
  set_tests_properties(display.real_frames PROPERTIES LABELS display TIMEOUT 120
                       ENVIRONMENT "SDL_VIDEODRIVER=x11;${ZV_LSAN}")
  add_test(NAME display.lost_window
           COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:game_window_test> ${ZV_BIN_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/lost_window_work)
  set_tests_properties(display.lost_window PROPERTIES LABELS display TIMEOUT 120
                       ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data;${ZV_LSAN}")
  # A key of the options panel reassigned with a key press from the X server (XTEST).
  find_program(ZV_XDOTOOL xdotool)
  if(ZV_XDOTOOL)
    add_test(NAME display.options_keys
             COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:options_window_test> ${ZV_BIN_DIR}
                     ${CMAKE_CURRENT_BINARY_DIR}/options_window_work)
    set_tests_properties(display.options_keys PROPERTIES LABELS display TIMEOUT 120
                         ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data;${ZV_LSAN}")
  endif()
  # Xvfb runs no window manager: the full-screen window must cover the screen by itself.
  # A 4:3 screen is filled whole; a wide one is filled in height with bars at the sides.
  foreach(screen 1024x768 1920x1080)
    add_test(NAME display.real_fullscreen_${screen}
             COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 ${screen}x24" $<TARGET_FILE:window_test> fullscreen ${ZV_WINDOW_SHOTS})
    set_tests_properties(display.real_fullscreen_${screen} PROPERTIES LABELS display TIMEOUT 120
                         ENVIRONMENT "SDL_VIDEODRIVER=x11;${ZV_LSAN}")
  endforeach()
endif()

# Save and load through the real panels in a window, with the mouse and keys going through
# the window system's event queue.
add_executable(save_load_window_test ${CMAKE_CURRENT_SOURCE_DIR}/window/save_load_window_test.cpp)
target_link_libraries(save_load_window_test PRIVATE zv_game)
target_include_directories(save_load_window_test PRIVATE ${PROJECT_SOURCE_DIR})
if(ZV_XVFB_RUN)
  add_test(NAME display.save_load_panels
           COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:save_load_window_test> ${ZV_BIN_DIR}
                   ${ZV_WINDOW_SHOTS})
  set_tests_properties(display.save_load_panels PROPERTIES LABELS display TIMEOUT 180
                       ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data;${ZV_LSAN}")
endif()

# The whole game in a real window, driven by real X input events (xdotool): cursor, clicks,
# typing, and the grabbed pointer of full screen.
add_executable(game_input_test ${CMAKE_CURRENT_SOURCE_DIR}/window/game_input_test.cpp)
target_link_libraries(game_input_test PRIVATE zv_game)
target_include_directories(game_input_test PRIVATE ${PROJECT_SOURCE_DIR})
find_program(ZV_XDOTOOL xdotool)
if(ZV_XVFB_RUN AND ZV_XDOTOOL)
  foreach(mode window fullscreen)
    add_test(NAME display.game_${mode}_input
             COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:game_input_test> ${mode}
                     ${ZV_BIN_DIR})
    set_tests_properties(display.game_${mode}_input PROPERTIES LABELS display TIMEOUT 120
                         ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;SDL_RENDER_DRIVER=software;${ZV_LSAN};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data")
  endforeach()
endif()
