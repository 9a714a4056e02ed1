# The application loop's events from a real X server (Xvfb) while the frame timer ticks.
# Label "display", as the other real-window tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZV_APP_X11 REQUIRED IMPORTED_TARGET x11)
add_executable(app_events_test ${CMAKE_CURRENT_SOURCE_DIR}/window/app_events_test.cpp)
target_link_libraries(app_events_test PRIVATE zv_engine PkgConfig::ZV_APP_X11)
target_include_directories(app_events_test PRIVATE ${PROJECT_SOURCE_DIR})

find_program(ZV_XVFB_RUN xvfb-run)
if(ZV_XVFB_RUN)
  add_test(NAME display.app_events
           COMMAND ${ZV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:app_events_test>)
  # The X11 and session-bus libraries keep allocations for the life of the process.
  set_tests_properties(display.app_events PROPERTIES LABELS display TIMEOUT 120
                       ENVIRONMENT "SDL_VIDEODRIVER=x11;ASAN_OPTIONS=detect_leaks=0")
endif()
