# The internet library's tests talk to a loopback server built with cpp-httplib, which
# Debian ships as a library next to its header.
if(TARGET tests_internet)
  find_library(ZV_CPP_HTTPLIB NAMES cpp-httplib REQUIRED)
  target_link_libraries(tests_internet PRIVATE ${ZV_CPP_HTTPLIB})
endif()
# The game's update check is tested against the same kind of loopback service.
if(TARGET tests_game)
  find_library(ZV_CPP_HTTPLIB NAMES cpp-httplib REQUIRED)
  target_link_libraries(tests_game PRIVATE ${ZV_CPP_HTTPLIB})
endif()
