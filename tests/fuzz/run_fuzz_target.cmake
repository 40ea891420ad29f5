# Runs one fuzz target as a test: a fixed number of inputs from seed 1, over
# its committed seeds. New inputs go to a scratch corpus (emptied first), so
# every run starts alike and the committed seeds stay as they are; a finding
# is kept under WORK/ as crash-*, leak-* or timeout-*.
#   cmake -DTARGET=<program> -DRUNS=<n> -DSEEDS=<dir> -DWORK=<dir> -P run_fuzz_target.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
execute_process(
  COMMAND "${TARGET}" -runs=${RUNS} -seed=1 -print_final_stats=1 -artifact_prefix=${WORK}/
          "${WORK}/corpus" "${SEEDS}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a fault (exit ${result}); the input is under ${WORK}")
endif()
