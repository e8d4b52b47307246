# Scaled image drawing (image/quib_image_draw.cpp) against a per-pixel reference of its rule.
# The source is not named *_test.cpp: it links the image library (or, without one, its drawing
# source), whose scaler the kit's list views then bind.
if(TARGET quib_image)
  quib_add_test(image_draw_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_draw.cpp
    LIBS quib_image)
else()
  quib_add_test(image_draw_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_draw.cpp
    ${PROJECT_SOURCE_DIR}/image/quib_image_draw.cpp)
endif()
if(TARGET image_draw_test)
  target_include_directories(image_draw_test PRIVATE ${PROJECT_SOURCE_DIR}/image)
endif()

# Scaled drawing under libFuzzer, where the compiler is Clang: random images, boxes, clips and
# opacities on a small surface, with every byte outside what may change checked. The drawing
# source is compiled into the harness so that the fuzzer sees its coverage; a short run is a
# test case.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT QUIB_TESTS_ONLY AND NOT CMAKE_CROSSCOMPILING
   AND NOT QUIB_SANITIZE STREQUAL "thread")
  add_executable(image_draw_fuzz image_draw_fuzz.cpp ${PROJECT_SOURCE_DIR}/image/quib_image_draw.cpp)
  target_include_directories(image_draw_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/image
    ${PROJECT_SOURCE_DIR}/ui)
  target_link_libraries(image_draw_fuzz PRIVATE quib_static quib_host_stub)
  target_compile_options(image_draw_fuzz PRIVATE ${QUIB_WARNINGS} -fno-exceptions
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(image_draw_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  add_test(NAME image_draw_fuzz COMMAND image_draw_fuzz -runs=20000 -seed=1 -max_len=4096)
  set_tests_properties(image_draw_fuzz PROPERTIES TIMEOUT 120)
endif()
