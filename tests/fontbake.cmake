# The font baker's tests run quib-fontbake as a program on DejaVu Sans and check its files with
# FreeType, HarfBuzz and libpng of their own. The source is not named *_test.cpp: the plain-test
# glob would build it without those, and where they are missing the baker is not built at all.
if(TARGET quib-fontbake)
  include(${PROJECT_SOURCE_DIR}/tools/fontbake/fontbake_deps.cmake)
  quib_add_test(fontbake_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fontbake.cpp
    LIBS ${QUIB_FONTBAKE_DEPS})
  if(TARGET fontbake_test)
    add_dependencies(fontbake_test quib-fontbake)
    quib_program_path(baker quib-fontbake)
    target_include_directories(fontbake_test PRIVATE ${PROJECT_SOURCE_DIR}/font)
    target_compile_definitions(fontbake_test PRIVATE QUIB_FONTBAKE_PATH="${baker}"
      QUIB_TEST_FONT="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    # The CJK font the build bakes, checked against its list and its source font; where the
    # build does not bake it, those tests skip.
    if(TARGET quib_cjk_font)
      add_dependencies(fontbake_test quib_cjk_font)
      target_compile_definitions(fontbake_test PRIVATE QUIB_CJK_FONT_BAKED=1
        QUIB_CJK_FONT_DIR="${PROJECT_BINARY_DIR}/share/quib/fonts/cjk"
        QUIB_CJK_FONT_SOURCE="/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
        QUIB_CJK_CHARS="${PROJECT_SOURCE_DIR}/tools/fontbake/cjk_common.chars")
    endif()
  endif()
endif()
