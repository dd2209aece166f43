#!/usr/bin/env bash
# Builds with warnings as errors and the address and undefined-behaviour
# sanitizers in build-sanitize, then runs every test there but the install tests
# (they install the built tree system-wide). The sized-delete check is off:
# Chromium inside Qt WebEngine trips it in its own teardown, outside our code.
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:new_delete_type_mismatch=0
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
VANTALO_BUILD_DIR=${VANTALO_BUILD_DIR:-build-sanitize} CMAKE_BUILD_TYPE=Debug \
  VANTALO_CMAKE_ARGS="-DVANTALO_WERROR=ON -DVANTALO_SANITIZE=ON -DVANTALO_BUILD_BENCH=OFF" \
  VANTALO_CTEST_ARGS="-LE install" bash scripts/test.sh
