#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# VANTALO_BUILD_DIR, CMAKE_BUILD_TYPE, VANTALO_CMAKE_ARGS (extra configure options)
# and VANTALO_CTEST_ARGS (the test selection; by default all but the test that installs
# the Debian package system-wide) adjust a run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${VANTALO_BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Debug} -DVANTALO_WERROR=ON ${VANTALO_CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# shellcheck disable=SC2086
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" ${VANTALO_CTEST_ARGS:--LE system-install}
# The readers of outside input under libFuzzer, each for a bounded time, when
# VANTALO_FUZZ_SECONDS or VANTALO_FUZZ_RUNS asks for it (scripts/fuzz.sh runs
# them on its own too).
VANTALO_FUZZ_SECONDS=${VANTALO_FUZZ_SECONDS:-0} bash scripts/fuzz.sh
