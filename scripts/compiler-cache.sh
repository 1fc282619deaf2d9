#!/usr/bin/env bash
# Sourced by the build scripts: `cache_launcher` holds the CMake option that compiles through
# ccache when it is installed (never required). The cache stays where ccache keeps it, outside
# the checkout, and paths are taken relative to the checkout, so a fresh clone reuses what an
# earlier build on the same machine compiled.
cache_launcher=()
if command -v ccache >/dev/null; then
  cache_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi
