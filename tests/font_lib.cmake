# The kit's font library (font/), where it is built. Its test links the library in place of
# the host stubs; the source is not named *_test.cpp, or the plain-test glob would link both.
if(NOT TARGET quib_font)
  return()
endif()
find_package(PNG REQUIRED)
quib_add_test(font_lib_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/font_lib.cpp
  LIBS quib_font PNG::PNG NO_HOST_STUB)
if(TARGET font_lib_test)
  target_compile_definitions(font_lib_test PRIVATE
    QUIB_SHIPPED_FONT_DIR="${PROJECT_SOURCE_DIR}/font/default")
endif()
# The same where the library finds no shipped font (none lies around the program's directory):
# a tier change that no file serves then keeps the tier. Its cases carry a prefix.
if(NOT QUIB_TESTS_ONLY OR font_lib_noship_test IN_LIST QUIB_TESTS_ONLY)
  add_executable(font_lib_noship_test ${CMAKE_CURRENT_SOURCE_DIR}/font_lib.cpp)
  target_link_libraries(font_lib_noship_test PRIVATE quib_test_main quib_font PNG::PNG)
  target_compile_options(font_lib_noship_test PRIVATE ${QUIB_WARNINGS})
  target_compile_definitions(font_lib_noship_test PRIVATE
    QUIB_SHIPPED_FONT_DIR="${PROJECT_SOURCE_DIR}/font/default")
  set_target_properties(font_lib_noship_test PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/noship/no/font)
  gtest_discover_tests(font_lib_noship_test TEST_PREFIX "noship/" DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endif()
# Golden frames of the shipped font through the kit (font_golden.cpp), compared with
# tests/golden/ like the widget frames; make golden rewrites them with the rest.
quib_add_test(font_golden_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/font_golden.cpp
  LIBS quib_font NO_HOST_STUB)
if(TARGET font_golden_test)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/golden)
  target_compile_definitions(font_golden_test PRIVATE
    QUIB_SHIPPED_FONT_DIR="${PROJECT_SOURCE_DIR}/font/default"
    QUIB_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden"
    QUIB_GOLDEN_ERR_DIR="${CMAKE_CURRENT_BINARY_DIR}/golden"
    QUIB_CJK_FONT_DIR="${PROJECT_BINARY_DIR}/share/quib/fonts/cjk")
  if(TARGET quib_cjk_font)
    add_dependencies(font_golden_test quib_cjk_font)
  endif()
endif()
# Where the baker is built too, the library loads what it bakes from Debian's DejaVu Sans.
if(TARGET font_lib_test AND TARGET quib-fontbake)
  add_dependencies(font_lib_test quib-fontbake)
  quib_program_path(baker quib-fontbake)
  target_compile_definitions(font_lib_test PRIVATE QUIB_FONTBAKE_PATH="${baker}"
    QUIB_TEST_FONT="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
endif()

# Loading from bytes under libFuzzer, where the compiler is Clang: a short run is a test case.
# The library's sources are compiled into the harness, so the fuzzer sees their coverage.
# (ThreadSanitizer cannot share a program with AddressSanitizer, which the harness carries.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT QUIB_TESTS_ONLY AND NOT CMAKE_CROSSCOMPILING
   AND NOT QUIB_SANITIZE STREQUAL "thread")
  add_executable(font_lib_fuzz font_lib_fuzz.cpp ${PROJECT_SOURCE_DIR}/font/quib_font.cpp
    ${PROJECT_SOURCE_DIR}/font/quib_font_classes.cpp
    ${PROJECT_SOURCE_DIR}/font/quib_font_file.cpp ${PROJECT_SOURCE_DIR}/font/quib_font_shipped.cpp)
  target_include_directories(font_lib_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/font
    ${PROJECT_SOURCE_DIR}/ui)
  target_link_libraries(font_lib_fuzz PRIVATE PNG::PNG)
  target_compile_options(font_lib_fuzz PRIVATE ${QUIB_WARNINGS} -fno-exceptions
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(font_lib_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  add_test(NAME font_lib_fuzz COMMAND font_lib_fuzz -runs=20000 -seed=1 -max_len=8192)
  set_tests_properties(font_lib_fuzz PROPERTIES TIMEOUT 120)
endif()
