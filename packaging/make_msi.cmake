# Run by CPack after it made the zip (CPACK_POST_BUILD_SCRIPTS, see cmake/packaging.cmake):
# builds the per-user MSI from the files the zip holds. wixl takes its sources by relative
# name, so they are gathered in one folder with the installer source first.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT EXISTS "${staged}/dormil.exe")
  # The zip's files sit in its top-level folder.
  file(GLOB staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/dormil-*")
endif()
if(NOT EXISTS "${staged}/dormil.exe")
  message(FATAL_ERROR "make_msi: no staged dormil.exe under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
set(work "${CPACK_TOPLEVEL_DIRECTORY}/msi")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
foreach(name dormil.exe README.txt LICENSE.txt)
  file(COPY_FILE "${staged}/${name}" "${work}/${name}")
endforeach()
file(COPY_FILE "${CPACK_DORMIL_ICON}" "${work}/dormil.ico")
file(COPY_FILE "${CPACK_DORMIL_ACTION_DLL}" "${work}/dormil_installer_action.dll")
file(COPY_FILE "${CPACK_DORMIL_WXS}" "${work}/dormil.wxs")
execute_process(
  COMMAND "${CPACK_DORMIL_WIXL}" -a "${CPACK_DORMIL_MSI_ARCH}" -D "Version=${CPACK_PACKAGE_VERSION}"
          -o "${CPACK_DORMIL_MSI}" dormil.wxs
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wixl failed (${result}):\n${output}")
endif()
message(STATUS "made ${CPACK_DORMIL_MSI}")
