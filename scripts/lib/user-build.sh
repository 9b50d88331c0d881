# shellcheck shell=bash
# The build a user makes, in one place: scripts/demo, scripts/demo-app and
# scripts/demo-update configure it (and scripts/screens runs in it), and
# scripts/test builds the same, every warning an error, so that what CI
# proves is what the first command builds. gcc, Debian's own compiler, as
# `cmake -S . -B build` picks it; optimised as Debian builds its packages
# (-O2: gcc 12 at -O3 warns of values "maybe used uninitialized" that are
# not, in Qt's and the standard library's headers); each target's sources
# compiled a few at a time as one unit, which roughly halves a build from
# scratch.
# Sourced; sets user_build_settings, the arguments for `cmake -S . -B DIR`.
# shellcheck disable=SC2034 # read by the scripts that source this one
user_build_settings=(-G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DBRAMBLECOT_UNITY=ON)
