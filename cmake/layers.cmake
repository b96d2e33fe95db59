# The game is built in layers, lowest first: each folder under src/ is one
# layer (its subfolders with it), built as one static library that links only
# the layers below it. Two checks hold the order:
# - tests/house/layers_test.cpp reads the manifest written here (layer index,
#   name and file, a line each) and fails on an #include that climbs it;
# - each layer's link check links the whole layer with nothing but the layers
#   below it, so a lower layer that names a higher symbol fails the build.
# A lower layer reaches a higher one only through the services table the game
# installs at start-up.
#
# Set CORVEL_LAYER_ROOT (the folder holding src/) and CORVEL_LAYER_MANIFEST
# before the first corvel_layer().

set(CORVEL_LAYERS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CORVEL_LAYER_INDEX 0)
set(CORVEL_LAYER_BELOW "")
file(WRITE ${CORVEL_LAYER_MANIFEST} "")

# corvel_layer(NAME [APART PATH...]): the layer of src/NAME/. A PATH under it
# named APART (a subfolder "sdl/" or a file) is listed in the manifest with the
# layer but built on its own (a backend that needs a library the rest must not
# link, files compiled with flags of their own).
function(corvel_layer name)
  cmake_parse_arguments(L "" "" "APART" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CORVEL_LAYER_ROOT}
    ${CORVEL_LAYER_ROOT}/src/${name}/*.h ${CORVEL_LAYER_ROOT}/src/${name}/*.cpp)
  list(SORT files)
  foreach(f ${files})
    file(APPEND ${CORVEL_LAYER_MANIFEST} "${CORVEL_LAYER_INDEX} ${name} ${f}\n")
  endforeach()
  foreach(apart ${L_APART})
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${apart}")
    list(FILTER files EXCLUDE REGEX "^src/${name}/${pattern}")
  endforeach()
  list(TRANSFORM files PREPEND ${CORVEL_LAYER_ROOT}/)
  add_library(corvel_${name} STATIC ${files})
  target_include_directories(corvel_${name} PUBLIC ${CORVEL_LAYER_ROOT}/src)
  if(CORVEL_LAYER_BELOW)
    target_link_libraries(corvel_${name} PUBLIC ${CORVEL_LAYER_BELOW})
  endif()
  # The link check: every object of the layer, and for what they name only
  # the layers below.
  add_executable(corvel_${name}_linkcheck ${CORVEL_LAYERS_DIR}/linkcheck.cpp)
  target_link_libraries(corvel_${name}_linkcheck PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,corvel_${name}>")
  set(CORVEL_LAYER_BELOW corvel_${name} PARENT_SCOPE)
  math(EXPR next "${CORVEL_LAYER_INDEX} + 1")
  set(CORVEL_LAYER_INDEX ${next} PARENT_SCOPE)
endfunction()

# corvel_top(NAME FILE...): files above every layer (the process entry).
function(corvel_top name)
  foreach(f ${ARGN})
    file(APPEND ${CORVEL_LAYER_MANIFEST} "${CORVEL_LAYER_INDEX} ${name} ${f}\n")
  endforeach()
endfunction()
