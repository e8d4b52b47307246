# The image library (image/), where it is built. Its test links the library with libpng and
# libjpeg, with which it writes the pictures it loads; the source is not named *_test.cpp, or
# the plain-test glob would build it without them.
if(NOT TARGET quib_image)
  return()
endif()
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
quib_add_test(image_load_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_load.cpp
  LIBS quib_image PNG::PNG JPEG::JPEG)

# Loading from bytes under libFuzzer, where the compiler is Clang: a short run is a test case.
# The loader's source is compiled into the harness, so the fuzzer sees its coverage.
# (ThreadSanitizer cannot share a program with AddressSanitizer, which the harness carries.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT QUIB_TESTS_ONLY AND NOT CMAKE_CROSSCOMPILING
   AND NOT QUIB_SANITIZE STREQUAL "thread")
  add_executable(image_fuzz image_fuzz.cpp ${PROJECT_SOURCE_DIR}/image/quib_image_load.cpp)
  target_include_directories(image_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/image
    ${PROJECT_SOURCE_DIR}/ui)
  target_link_libraries(image_fuzz PRIVATE PNG::PNG JPEG::JPEG)
  target_compile_options(image_fuzz PRIVATE ${QUIB_WARNINGS} -fno-exceptions
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(image_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  add_test(NAME image_fuzz COMMAND image_fuzz -runs=20000 -seed=1 -max_len=16384)
  set_tests_properties(image_fuzz PROPERTIES TIMEOUT 120)
endif()
