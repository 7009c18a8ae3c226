# The Windows download: a zip with trezvanik.exe, the licence, the README
# and the pages of docs/ with the pictures they show, laid out as their
# links expect.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME trezvanik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_SYSTEM_NAME win64)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
