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

# WebAssembly rounds to nearest only, which is the one mode the model uses:
# -frounding-math (model/CMakeLists.txt) changes nothing here, so its warning
# is noise.
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/wasm-compat.h -Wno-unsupported-floating-point-opt")
