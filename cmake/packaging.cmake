# The portable package of a Windows tree: `cmake --build <tree> --target package` makes
# dormil-<version>-win32.zip or dormil-<version>-win64.zip in the tree, holding dormil.exe, the
# README and the licence in one folder. The version is project(Dormil VERSION ...), which the
# version resource also takes.
install(TARGETS dormil RUNTIME DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(dormil_package_arch win64)
else()
  set(dormil_package_arch win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME dormil)
set(CPACK_PACKAGE_VENDOR "the Dormil developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "dormil-${PROJECT_VERSION}-${dormil_package_arch}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
