# The HTTP client's tests run against a loopback server built with cpp-httplib, which Debian
# ships as a library next to its header.
find_library(ZV_CPP_HTTPLIB NAMES cpp-httplib REQUIRED)
if(TARGET tests_platform)
  target_link_libraries(tests_platform PRIVATE ${ZV_CPP_HTTPLIB})
endif()
