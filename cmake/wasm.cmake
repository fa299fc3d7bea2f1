# Toolchain for WebAssembly with Debian's emscripten: the model and ivsweep,
# run by node (ivsweep.js).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emscripten runs JavaScript passes with node and finds their
# modules (acorn) only through NODE_PATH; set it for every compile and link,
# so a plain `cmake --build` works too, not only the preset's.
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# Every error of the model is an exception that the front end catches;
# emscripten ignores them unless asked. WebAssembly's own exception handling
# (node 17 and later) costs nothing until one is thrown, unlike the emulation
# of -fexceptions, which routes calls through JavaScript.
#
# WebAssembly rounds to nearest only, which is the one mode the model uses:
# -frounding-math (model/CMakeLists.txt) changes nothing here, so its warning
# is noise.
set(CMAKE_CXX_FLAGS_INIT
    "-fwasm-exceptions -include ${CMAKE_CURRENT_LIST_DIR}/wasm-compat.h -Wno-unsupported-floating-point-opt")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions")
