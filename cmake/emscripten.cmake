# The browser build with Debian's Emscripten, through the wrappers beside
# this file (they pick Debian's python3 and Node modules whatever PATH says).
set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/emscripten/emcc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/emscripten/em++)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/emscripten/emar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/emscripten/emranlib CACHE FILEPATH "")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# What the 3.1.6 standard library lacks (see the header).
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/emscripten/compat.h")
