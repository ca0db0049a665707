# Shared helpers for the project's CMake files.

# project_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library per folder. The repository root is the include root for everything:
# #include "platform/foundation/value.h", "core/cloud_link.h", "camera-sdk/p2p/...".
function(project_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDE_DIRS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(A_INCLUDE_DIRS)
    target_include_directories(${name} PUBLIC ${A_INCLUDE_DIRS})
  endif()
endfunction()

# project_test(<name> SOURCES ... LIBS ...)
# One gtest binary per library. It is registered with CTest three times, by suite name:
#   suites ending in "Integration" -> label integration (real loopback sockets, real files)
#   suites ending in "Slow"        -> label slow (real time; kept few)
#   every other suite              -> label unit
# Every test runs with SMARTHOME_LOOPBACK_ONLY=1: the socket layers then refuse any destination
# outside 127.0.0.0/8.
function(project_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} testkit_main GTest::gtest GTest::gmock Threads::Threads)
  set(env "SMARTHOME_LOOPBACK_ONLY=1")
  add_test(NAME ${name}.unit COMMAND ${name} --gtest_filter=-*Integration.*:*Slow.*)
  add_test(NAME ${name}.integration COMMAND ${name} --gtest_filter=*Integration.*)
  add_test(NAME ${name}.slow COMMAND ${name} --gtest_filter=*Slow.*)
  set_tests_properties(${name}.unit PROPERTIES LABELS unit ENVIRONMENT "${env}" TIMEOUT 300)
  set_tests_properties(${name}.integration PROPERTIES LABELS integration ENVIRONMENT "${env}" TIMEOUT 300)
  set_tests_properties(${name}.slow PROPERTIES LABELS slow ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# project_bench(<name> SOURCES ... LIBS ...)
function(project_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# project_fuzz(<name> SOURCES ... LIBS ...): built only with -DFUZZ=ON and clang.
function(project_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY SMARTHOME_FUZZ_TARGETS ${name})
endfunction()

# add_owned_subdirectories(): adds every direct sub-folder that has a CMakeLists.txt. Folders that
# several areas share (testkit, bench, fuzz, camera-sdk) use it, so each area owns its sub-folder.
# With SMARTHOME_ONLY set, a sub-folder joins only when its own path is listed too
# (e.g. "camera-sdk;camera-sdk/p2p;testkit;testkit/p2p").
macro(add_owned_subdirectories)
  file(GLOB _subs RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _subs)
  file(RELATIVE_PATH _here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_f ${_subs})
    get_filename_component(_d ${_f} DIRECTORY)
    list(FIND SMARTHOME_ONLY ${_here}/${_d} _i)
    if(NOT SMARTHOME_ONLY OR _i GREATER -1)
      add_subdirectory(${_d})
    endif()
  endforeach()
endmacro()
