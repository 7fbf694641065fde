# AddressSanitizer and UndefinedBehaviorSanitizer for every target (libraries, programs, tests), so
# a use after free, an overflow or undefined behaviour fails the test that reaches it. `make test`
# turns this on; the tests' environment then points LeakSanitizer at tests/sanitizers/lsan.supp.
option(KESTRUNE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# ThreadSanitizer cannot be combined with AddressSanitizer: a build of its own (`make tsan`), for
# the tests of state that threads share. Qt's own libraries are not instrumented, so only tests
# that stay in the program's code are meaningful there.
option(KESTRUNE_TSAN "Build with ThreadSanitizer" OFF)

if(KESTRUNE_SANITIZE AND KESTRUNE_TSAN)
  message(FATAL_ERROR "KESTRUNE_SANITIZE and KESTRUNE_TSAN exclude each other: use two build folders")
endif()

if(KESTRUNE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # A race report ends the test with a failure.
  set(KESTRUNE_SANITIZER_ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:exitcode=66")
  message(STATUS "Sanitizers: thread")
elseif(KESTRUNE_SANITIZE)
  # A report must fail the test: no recovery after the first UB finding.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Without intercept_tls_get_addr: LeakSanitizer's own record of dynamic TLS guesses a block's
  # bounds from the bytes before it when the block happens to start 16 bytes into a page, and then
  # crashes scanning that range after a passing test, as the heap's layout falls. The blocks are
  # heap memory reachable from each thread's TLS, which is scanned all the same.
  set(KESTRUNE_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0")
  message(STATUS "Sanitizers: address, undefined")
else()
  set(KESTRUNE_SANITIZER_ENVIRONMENT "")
endif()
# `make run` starts the program of this build with the same options.
list(JOIN KESTRUNE_SANITIZER_ENVIRONMENT " " _kestrune_run_environment)
file(WRITE ${PROJECT_BINARY_DIR}/sanitizer-environment "${_kestrune_run_environment}\n")
