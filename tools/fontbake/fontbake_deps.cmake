# FreeType, HarfBuzz and libpng, as the baker and its test use them: sets
# QUIB_FONTBAKE_DEPS_FOUND and QUIB_FONTBAKE_DEPS (the targets to link). Found per directory,
# as imported targets are.
find_package(Freetype QUIET)
find_package(PNG QUIET)
if(NOT TARGET harfbuzz::harfbuzz)
  find_package(harfbuzz CONFIG QUIET)
endif()
if(TARGET Freetype::Freetype AND TARGET PNG::PNG AND TARGET harfbuzz::harfbuzz)
  set(QUIB_FONTBAKE_DEPS_FOUND TRUE)
  set(QUIB_FONTBAKE_DEPS Freetype::Freetype harfbuzz::harfbuzz PNG::PNG)
else()
  set(QUIB_FONTBAKE_DEPS_FOUND FALSE)
  set(QUIB_FONTBAKE_DEPS)
endif()
