# The built program's command line, with a display named that does not
# exist: --help, --version and a wrong argument must answer without opening
# it (opening it would fail with exit code 1 and a message about the display).
cmake_minimum_required(VERSION 3.25)
macro(run_trez)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DISPLAY=:98765 --unset=WAYLAND_DISPLAY ${EXE} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
endmacro()
macro(expect what want_rc want_out want_err)
  if(NOT rc STREQUAL "${want_rc}" OR NOT out STREQUAL "${want_out}" OR NOT err STREQUAL "${want_err}")
    message(FATAL_ERROR "${what}\nexit: ${rc}\nstdout: ${out}\nstderr: ${err}")
  endif()
endmacro()

run_trez(--help)
if(NOT out MATCHES "^Usage: trezvanik ")
  message(FATAL_ERROR "--help: no usage on stdout: ${out}")
endif()
set(usage "${out}")
expect("--help: exit 0, the usage on stdout, nothing on stderr" 0 "${usage}" "")

run_trez(--version)
expect("--version: the version on stdout" 0 "trezvanik ${VERSION}\n" "")

foreach(arg --bogus -display)
  run_trez(${arg})
  expect("${arg}: exit 2, one line and the usage on stderr, nothing on stdout"
    2 "" "trezvanik: unrecognized option '${arg}'\n${usage}")
endforeach()

# Standard output that cannot be written is an error, not a success.
if(EXISTS /dev/full)
  execute_process(COMMAND ${EXE} --help OUTPUT_FILE /dev/full ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(out "")
  expect("--help into a full disk: exit 1 and a message" 1 "" "trezvanik: cannot write to standard output\n")
endif()
