# Sources are picked up per folder, so adding a file needs no CMake edit.

set(KX2_FOLDERS core math script framework io graphics sprite sprite/styleformat
                modifier sound particles)

# kx2_sources(<var> <dir>...): the .cpp files directly inside the folders.
function(kx2_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# kx2_test_folder(<name> <dir> <libs>...): one GoogleTest binary for a folder.
function(kx2_test_folder name dir)
  kx2_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  # A binary may name a launcher that discovers and runs its tests.
  if(DEFINED ${name}_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${${name}_LAUNCHER})
  endif()
  target_compile_definitions(${name} PRIVATE
    KX2_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
    KX2_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Mesa's software rasterizer draws on the test's own thread: its workers,
  # one per core in every test process, crowd a parallel run, and one still
  # ending at exit can trip the leak checker. Listing the tests starts a
  # sanitized binary (and an X server, with a launcher): on a loaded machine
  # that takes longer than the 5 s CMake allows by default.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;LP_NUM_THREADS=0")
endfunction()

# kx2_add_subfolders(): every folder beside the calling CMakeLists.txt that has
# one of its own. A macro, so the folders are added in the caller's scope.
macro(kx2_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endmacro()
