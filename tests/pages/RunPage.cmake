# Runs one page script: quorvex-host --plugin PLUGIN [--origin ORIGIN] --check-refs SCRIPT WORKDIR, in a fresh
# WORKDIR (the script's args[0]), with the shared scripts of the folder PRELUDE (when given)
# put before the script. Fails unless the exit status is EXPECT_EXIT and, when EXPECT_STDERR is given,
# the error output matches it.
#
# SETTINGS (written by quorvex_add_page_test) may name files of the test certificate
# authority for a key store (PAGE_KEYSTORE, as folder/file) and define page_env, which sets
# the test's variables. With a key store the authority is generated when missing, the files
# are copied into WORKDIR/keystore, and the host runs with QUORVEX_KEYSTORE there,
# QUORVEX_SYSTEM_ROOTS=0 and QUORVEX_DIALOG_LOG=WORKDIR/dialogs.log; WORKDIR/keystore.txt
# lists each file and the SHA-1 (hex) of its certificate NAME.der, one "folder/file hash"
# a line. The test's own variables come last and win.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
if(SETTINGS)
  include("${SETTINGS}")
endif()
if(PAGE_KEYSTORE)
  # Returns at once when the authority is there; waits for a concurrent run.
  execute_process(COMMAND "${PAGE_PKI_SCRIPT}" "${PAGE_PKI}" RESULT_VARIABLE pki_status)
  if(NOT pki_status EQUAL 0)
    message(FATAL_ERROR "the test certificate authority could not be made in ${PAGE_PKI}")
  endif()
  set(listing "")
  foreach(entry IN LISTS PAGE_KEYSTORE)
    get_filename_component(entry_folder "${entry}" DIRECTORY)
    get_filename_component(entry_file "${entry}" NAME)
    get_filename_component(entry_stem "${entry}" NAME_WLE)
    if(NOT EXISTS "${PAGE_PKI}/${entry_file}")
      message(FATAL_ERROR "no ${entry_file} in the test certificate authority")
    endif()
    file(COPY "${PAGE_PKI}/${entry_file}" DESTINATION "${WORKDIR}/keystore/${entry_folder}")
    set(hash "")
    if(EXISTS "${PAGE_PKI}/${entry_stem}.der")
      file(SHA1 "${PAGE_PKI}/${entry_stem}.der" hash)
    endif()
    string(APPEND listing "${entry} ${hash}\n")
  endforeach()
  file(WRITE "${WORKDIR}/keystore.txt" "${listing}")
  set(ENV{QUORVEX_KEYSTORE} "${WORKDIR}/keystore")
  set(ENV{QUORVEX_SYSTEM_ROOTS} 0)
  set(ENV{QUORVEX_DIALOG_LOG} "${WORKDIR}/dialogs.log")
endif()
# Dialogs are drawn only on the display a test itself started (tests/gtk/xvfb_session.py, X or
# Wayland): a developer's own display must not get windows that wait for a click.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
if(DEFINED ENV{QUORVEX_TEST_DISPLAY})
  set(ENV{DISPLAY} "$ENV{QUORVEX_TEST_DISPLAY}")
endif()
if(DEFINED ENV{QUORVEX_TEST_WAYLAND_DISPLAY})
  set(ENV{WAYLAND_DISPLAY} "$ENV{QUORVEX_TEST_WAYLAND_DISPLAY}")
endif()
if(COMMAND page_env)
  page_env()
endif()
set(page "${SCRIPT}")
if(PRELUDE)
  # Every shared script of the PRELUDE folder, in name order, then the page's own.
  file(GLOB prelude_files "${PRELUDE}/*.js")
  list(SORT prelude_files)
  set(page "${WORKDIR}.js")
  file(WRITE "${page}" "")
  foreach(part IN LISTS prelude_files ITEMS "${SCRIPT}")
    file(READ "${part}" text)
    file(APPEND "${page}" "${text}")
  endforeach()
endif()
if(PREPARE)
  execute_process(COMMAND sh "${PREPARE}" "${WORKDIR}" RESULT_VARIABLE prepare_status)
  if(NOT prepare_status EQUAL 0)
    message(FATAL_ERROR "${PREPARE} failed")
  endif()
endif()
set(origin_args)
if(ORIGIN)
  set(origin_args --origin "${ORIGIN}")
endif()
execute_process(
  COMMAND "${HOST}" --plugin "${PLUGIN}" ${origin_args} --check-refs "${page}" "${WORKDIR}"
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
