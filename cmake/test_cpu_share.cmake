# dormil_test_cpu_share(TEST PERCENT): how much of the machine CTest counts a test that drives
# Wine on a display of its own (a GUI scenario) as using. PERCENT is the CPU it keeps busy while
# it runs, in percent of one core: its CPU seconds over its wall seconds, run alone on an idle
# machine. Such a test mostly waits on Wine and counts 2 CTest jobs; one that keeps more than
# 60 % of a core busy counts 3. A test that only computes counts 1. tools/test.sh runs CTest with
# four jobs per core plus one: on two cores, four scenarios that mostly wait, or three of which
# two compute, with one computing test beside them.
#
# A scenario costs CPU for as long as it runs (its polling loops, Wine's processes), and it runs
# longer on a busier machine: counting every scenario by its measured share, so that up to nine
# that wait ran at once, kept both cores busy but made each scenario slower and the whole run
# longer (732 s of CPU for the CTest session instead of 534 s, 393 s instead of 373 s).
set(DORMIL_CTEST_HEAVY_SHARE 60)
function(dormil_test_cpu_share name percent)
  if(percent GREATER DORMIL_CTEST_HEAVY_SHARE)
    set_tests_properties(${name} PROPERTIES PROCESSORS 3)
  else()
    set_tests_properties(${name} PROPERTIES PROCESSORS 2)
  endif()
endfunction()
