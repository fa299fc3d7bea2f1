# Sourced by the build scripts: every compile goes through ccache when it is
# installed (scripts/setup.sh installs it), so a second build of the same
# sources, in this clone or in another one on the same machine, takes
# seconds. Configure with "${ccache_options[@]}".
#
# The cache lives outside the clone (CCACHE_DIR, default ~/.cache/ccache).
# CCACHE_BASEDIR is the clone's folder, so paths inside it are hashed as
# relative ones and a clone elsewhere hits the same entries; with debug
# information (the sanitizer and fuzzing builds) the working folder is left
# out of the hash too, for the same reason. A cold or missing cache only
# costs time.
ccache_options=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  # Every build of .ci/run together is about 1 GB of objects.
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
  ccache_options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # emcc runs its clang through this wrapper (CMake's launcher would wrap the
  # emcc script itself, which ccache does not know).
  export EM_COMPILER_WRAPPER=${EM_COMPILER_WRAPPER:-ccache}
fi
