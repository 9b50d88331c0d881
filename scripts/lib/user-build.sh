# shellcheck shell=bash
# The build a user makes, in one place: scripts/demo, scripts/demo-app and
# scripts/demo-update configure it (and scripts/screens runs in it), and
# scripts/test builds its one whole tree with the very same compiler and
# settings, adding only the sanitizers, the libFuzzer targets and warnings
# as errors, so that what CI proves is what the first command builds.
# clang 16 (scripts/packages installs it): it compiles the tree in well
# under half the time gcc takes, which is what lets the one run prove it
# whole and under the sanitizers within its time. Unoptimised with line
# tables, a Debug build, so Qt's headers keep their checks; each target's
# sources compiled a few at a time as one unit, which roughly halves a build
# from scratch. Measured figures come from an optimised build of their own
# (bench/).
# Sourced; sets user_build_settings, the arguments for `cmake -S . -B DIR`.
# shellcheck disable=SC2034 # read by the scripts that source this one
user_build_settings=(-G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Debug
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DBRAMBLECOT_UNITY=ON)
