# Regenerates the pictures into OUTPUT_DIR and compares each with the
# committed file in COMMITTED_DIR, byte for byte.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
execute_process(COMMAND "${GENERATOR}" "${OUTPUT_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${result}")
endif()
set(differing "")
foreach(name IN LISTS FILES)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT_DIR}/${name}"
                          "${COMMITTED_DIR}/${name}" RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differing "${name}")
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "regenerated pictures differ from the committed ones: ${differing}\n"
                      "run the generator (dormil_icongen <dir>) and commit its output")
endif()
message(STATUS "all pictures reproduced: ${FILES}")
