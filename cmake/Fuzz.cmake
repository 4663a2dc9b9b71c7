# Fuzz drivers: one source defining LLVMFuzzerTestOneInput per parser.
#
# kx2_fuzz_driver(<target> <driver source>
#                 [SOURCES <more sources>...] [MAIN <replay main source>] [LIBS <libraries>...]
#                 [SEEDS <folders or files>...] [SEED_TARGETS <targets>...] [KEPT <folders>...])
#
# With KX2_LIBFUZZER the driver links libFuzzer. Otherwise it links the replay
# main, and CTest replays SEEDS with fixed mutations and KEPT (reproducers of
# faults found, and the corpus fuzzing grew and kept in <source folder>/grown/<name>)
# as they are. Either way the driver is listed in <binary folder>/fuzz-drivers.txt,
# one "<target> <program> <grown folder> <seeds>..." line each, for
# fuzz/run-fuzzers.sh, and the target kx2_fuzz_drivers builds it and the
# SEED_TARGETS that write its seeds, and nothing else.
set_property(GLOBAL PROPERTY KX2_FUZZ_DRIVERS "")

function(kx2_fuzz_driver target driver)
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS;SEEDS;SEED_TARGETS;KEPT" ${ARGN})
  if(KX2_LIBFUZZER)
    add_executable(${target} ${driver} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${driver} ${ARG_SOURCES} ${ARG_MAIN})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})

  get_filename_component(stem ${driver} NAME_WE)
  string(REGEX REPLACE "Fuzz$" "" stem ${stem})
  string(TOLOWER ${stem} name)
  set(grown ${CMAKE_CURRENT_SOURCE_DIR}/grown/${name})
  set(kept ${ARG_KEPT})
  if(EXISTS ${grown})
    list(APPEND kept ${grown})
  endif()
  if(KX2_BUILD_TESTS AND NOT KX2_LIBFUZZER)
    if(kept)
      set(kept --once ${kept})
    endif()
    add_test(NAME ${target} COMMAND ${target} ${ARG_SEEDS} ${kept})
  endif()
  string(JOIN " " seeds ${ARG_SEEDS} ${ARG_KEPT})
  set_property(GLOBAL APPEND PROPERTY KX2_FUZZ_DRIVERS "${target} $<TARGET_FILE:${target}> ${grown} ${seeds}")
  set_property(GLOBAL APPEND PROPERTY KX2_FUZZ_TARGETS ${target} ${ARG_SEED_TARGETS})
endfunction()

# Writes the list once every driver is known: call at the end of the top level.
function(kx2_write_fuzz_drivers)
  get_property(lines GLOBAL PROPERTY KX2_FUZZ_DRIVERS)
  string(JOIN "\n" content ${lines})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-drivers.txt CONTENT "${content}\n")
  get_property(targets GLOBAL PROPERTY KX2_FUZZ_TARGETS)
  add_custom_target(kx2_fuzz_drivers)
  if(targets)
    add_dependencies(kx2_fuzz_drivers ${targets})
  endif()
endfunction()
