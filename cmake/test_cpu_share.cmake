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
