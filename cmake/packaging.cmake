# The packages of a Windows tree: `cmake --build <tree> --target package` makes, in the tree,
#   dormil-<version>-win64.zip / -win32.zip  the portable package: dormil.exe, the user README
#                                            (packaging/README.txt) and the licence in one folder
#   dormil-<version>-win64.msi / -win32.msi  the per-user installer (packaging/dormil.wxs), built
#                                            with wixl from the same files after the zip
# The version is project(Dormil VERSION ...), which the version resource also takes. Without
# wixl on the build machine only the zip is made.
install(TARGETS dormil RUNTIME DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/README.txt" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(dormil_package_arch win64)
  set(dormil_msi_arch x64)
else()
  set(dormil_package_arch win32)
  set(dormil_msi_arch x86)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME dormil)
set(CPACK_PACKAGE_VENDOR "Dormil")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "dormil-${PROJECT_VERSION}-${dormil_package_arch}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

find_program(DORMIL_WIXL wixl)
if(DORMIL_WIXL)
  # Read by packaging/make_msi.cmake, which CPack runs once the zip is made.
  set(CPACK_DORMIL_WIXL "${DORMIL_WIXL}")
  set(CPACK_DORMIL_MSI_ARCH "${dormil_msi_arch}")
  set(CPACK_DORMIL_WXS "${PROJECT_SOURCE_DIR}/packaging/dormil.wxs")
  set(CPACK_DORMIL_ICON "${PROJECT_SOURCE_DIR}/src/shell/res/mainicon.ico")
  # The custom action that ends a running copy (src/shell/installer_action.cpp): in the MSI
  # only, not in the zip.
  set(CPACK_DORMIL_ACTION_DLL "${CMAKE_BINARY_DIR}/src/shell/dormil_installer_action.dll")
  set(CPACK_DORMIL_MSI "${CMAKE_BINARY_DIR}/dormil-${PROJECT_VERSION}-${dormil_package_arch}.msi")
  set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/make_msi.cmake")
else()
  message(STATUS "wixl not found: the package step makes the zip only, no MSI")
endif()
include(CPack)
