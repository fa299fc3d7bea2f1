# Cross build for ARM64 Linux with Debian's g++-aarch64-linux-gnu; programs
# and tests run under qemu-user. scripts/setup-cross.sh installs what it needs:
# the compiler, qemu, MPFR and GMP for arm64 through multiarch, and the Qt Core
# and Test libraries for arm64 unpacked into SOLARCELL_AARCH64_QT_ROOT.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: libraries in /usr/lib/aarch64-linux-gnu, headers in /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(SOLARCELL_AARCH64_QT_ROOT "/opt/solarcell-cross/aarch64" CACHE PATH
    "Where scripts/setup-cross.sh unpacked Qt Core and Test for arm64")
set(_qt_lib "${SOLARCELL_AARCH64_QT_ROOT}/usr/lib/aarch64-linux-gnu")
set(_qt_deps "${SOLARCELL_AARCH64_QT_ROOT}/lib/aarch64-linux-gnu")
if(EXISTS "${_qt_lib}/cmake/Qt6")
  # The linker follows Qt's own dependencies there too.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_qt_lib}:${_qt_deps}")
  set(Qt6_DIR "${_qt_lib}/cmake/Qt6" CACHE PATH "" FORCE)
  list(APPEND CMAKE_PREFIX_PATH "${SOLARCELL_AARCH64_QT_ROOT}/usr")
  # moc and the other build tools are the machine's own Qt.
  set(QT_HOST_PATH "/usr" CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake" CACHE PATH "")
endif()

# The emulator takes the arm64 loader from -L, MPFR and GMP from the
# multiarch folder, and Qt from its unpacked folder. The C library must come
# from the same glibc build as the loader, so the cross toolchain's own
# folder comes first: otherwise the loader finds, through the machine's
# /etc/ld.so.cache, the multiarch libc6:arm64 that MPFR pulls in (another
# Debian revision), and the two disagree on glibc's private data. A
# single-threaded program happens to run that way, but pthread_create loops
# forever in the stack cache, so every QtTest (watchdog thread) hung.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-aarch64 -L /usr/aarch64-linux-gnu
    -E "LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:${_qt_lib}:${_qt_deps}:/usr/lib/aarch64-linux-gnu")
