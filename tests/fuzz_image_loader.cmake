# libFuzzer target for the picture loader (clang, -DZV_FUZZ=ON): `image_loader_fuzz corpus/`.
if(ZV_FUZZ AND NOT TARGET image_loader_fuzz)
  add_executable(image_loader_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/image_loader_fuzz.cpp)
  target_compile_options(image_loader_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(image_loader_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(image_loader_fuzz PRIVATE zv_engine)
endif()
