# Tests of the path, string, clipboard, colour-table and shell routines (included from
# CMakeLists.txt after util_test is defined).
target_sources(util_test PRIVATE StringUtilTest.cpp ClipboardUtilTest.cpp NamedColorsTest.cpp ShellUtilTest.cpp)
target_link_libraries(util_test PRIVATE kvtest_support)

# Libraries that stand where the shell's libraries would be, and a program that reports what
# the version routines say in a process of its own (the shell's libraries are found by name on
# LD_LIBRARY_PATH, which a process reads when it starts).
add_library(kvutil_version_none SHARED version_library.cpp)
add_library(kvutil_version_reports SHARED version_library.cpp)
add_library(kvutil_version_fails SHARED version_library.cpp)
target_compile_definitions(kvutil_version_reports PRIVATE KV_VERSION_REPORTS)
target_compile_definitions(kvutil_version_fails PRIVATE KV_VERSION_FAILS)
foreach(library IN ITEMS kvutil_version_none kvutil_version_reports kvutil_version_fails)
  target_link_libraries(${library} PRIVATE kvplatform)
endforeach()
kv_add_resources(TARGET kvutil_version_reports VERSION 6.1.2.3 PRODUCT_VERSION 9.8.7.6)
add_executable(kvutil_version_probe version_probe.cpp)
target_link_libraries(kvutil_version_probe PRIVATE kvutil)
kv_add_resources(TARGET kvutil_version_probe VERSION 3.1.4.15)
add_dependencies(util_test kvutil_version_none kvutil_version_reports kvutil_version_fails kvutil_version_probe)
target_compile_definitions(util_test PRIVATE
  KV_VERSION_LIBRARY_NONE="$<TARGET_FILE:kvutil_version_none>"
  KV_VERSION_LIBRARY_REPORTS="$<TARGET_FILE:kvutil_version_reports>"
  KV_VERSION_LIBRARY_FAILS="$<TARGET_FILE:kvutil_version_fails>"
  KV_VERSION_PROBE="$<TARGET_FILE:kvutil_version_probe>")
