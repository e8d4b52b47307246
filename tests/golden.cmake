# Golden frames (golden_test.cpp, a plain test): the widget scenes and the gallery page come
# from the gallery's library, the examples' main screens from their own sources (through the
# gallery's table of screens). References are read from the source tree (tests/golden/ and the
# gallery's pictures in docs/); a frame that differs is written beside the build's copy of
# the test, in tests/golden/ of the build directory.
quib_add_test(golden_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/golden_test.cpp
  LIBS quib_gallery_screens ${QUIB_SHIPPED_FONT_LIBS})
if(TARGET golden_test)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/golden)
  target_compile_definitions(golden_test PRIVATE
    QUIB_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden"
    QUIB_GALLERY_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs"
    QUIB_GOLDEN_ERR_DIR="${CMAKE_CURRENT_BINARY_DIR}/golden")
endif()
