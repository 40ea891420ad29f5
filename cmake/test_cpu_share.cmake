# dormil_test_cpu_share(TEST PERCENT): how much of the machine CTest counts TEST as using.
# PERCENT is the CPU the test keeps busy while it runs, in percent of one core: its CPU seconds
# over its wall seconds, run alone on an idle machine (a test that only computes in one process:
# 100). Its PROCESSORS are that share in quarters of a core, 1 to 4. tools/test.sh runs CTest
# with four jobs per core plus one, so that the tests running at once ask about as much CPU as
# the machine has: many of the GUI scenarios, which mostly wait on Wine, or a few that compute.
set(DORMIL_CTEST_JOBS_PER_CORE 4)
function(dormil_test_cpu_share name percent)
  math(EXPR jobs "(${percent} * ${DORMIL_CTEST_JOBS_PER_CORE} + 50) / 100")
  if(jobs LESS 1)
    set(jobs 1)
  elseif(jobs GREATER DORMIL_CTEST_JOBS_PER_CORE)
    set(jobs ${DORMIL_CTEST_JOBS_PER_CORE})
  endif()
  set_tests_properties(${name} PROPERTIES PROCESSORS ${jobs})
endfunction()

# dormil_test_computes(TEST): a test that computes all the time in one process (a unit test
# program, a fuzz target, a linter) counts as a whole core, and starts before the GUI scenarios
# (a COST above theirs): each takes seconds, while at the end of the run, after the scenarios,
# they would keep one core busy each and leave the other idle.
set(DORMIL_CTEST_COMPUTE_COST 1000)
function(dormil_test_computes name)
  set_tests_properties(${name} PROPERTIES PROCESSORS ${DORMIL_CTEST_JOBS_PER_CORE}
                                          COST ${DORMIL_CTEST_COMPUTE_COST})
endfunction()
