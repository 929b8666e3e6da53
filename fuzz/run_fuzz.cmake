# Runs one fuzz target for a bounded time: the seed corpus is read, never written; new inputs
# and crash artifacts go to a work folder in the build tree that each run starts afresh, so
# repeated runs never fill the disk. Prints libFuzzer's final statistics (executions, peak
# memory) for the reliability report.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=1024 -max_len=8192 -timeout=10
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/
          ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
string(REGEX MATCHALL "stat::[a-z_]+: *[0-9]+" stats "${output}")
string(REPLACE ";" "\n" stats "${stats}")
message("${stats}")
if(NOT status EQUAL 0)
  message("${output}")
  message(FATAL_ERROR "${FUZZER} failed (${status}); the input is in ${WORK}/artifacts")
endif()
