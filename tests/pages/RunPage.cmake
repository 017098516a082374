# Runs one page script: quorvex-host --plugin PLUGIN --check-refs SCRIPT WORKDIR, in a fresh
# WORKDIR (the script's args[0]), with the shared checks of PRELUDE (when given) put before
# the script. Fails unless the exit status is EXPECT_EXIT and, when EXPECT_STDERR is given,
# the error output matches it.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
set(page "${SCRIPT}")
if(PRELUDE)
  file(READ "${PRELUDE}" prelude_text)
  file(READ "${SCRIPT}" script_text)
  set(page "${WORKDIR}.js")
  file(WRITE "${page}" "${prelude_text}${script_text}")
endif()
execute_process(
  COMMAND "${HOST}" --plugin "${PLUGIN}" --check-refs "${page}" "${WORKDIR}"
  WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(out)
  message("${out}")
endif()
if(err)
  message("${err}")
endif()
if(NOT "${status}" STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "quorvex-host exited with ${status}, expected ${EXPECT_EXIT}")
endif()
if(EXPECT_STDERR AND NOT err MATCHES "${EXPECT_STDERR}")
  message(FATAL_ERROR "the error output does not match: ${EXPECT_STDERR}")
endif()
