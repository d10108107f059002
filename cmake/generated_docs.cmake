# Makes the man pages (compressed, as Debian ships them) and the shell completions from the program's
# own declarations, so that they cannot disagree with its parser.
# Usage: cmake -DPROGRAM=... -DMAN_PAGES=... -DOUTPUT=... -P generated_docs.cmake
# Runs a command; OUTPUT_FILE among the arguments sends its output to a file.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

# A subcommand removed since the last build must lose its page.
file(REMOVE_RECURSE ${OUTPUT}/man1)
file(MAKE_DIRECTORY ${OUTPUT}/man1 ${OUTPUT}/completions)
run(${MAN_PAGES} ${OUTPUT}/man1)
file(GLOB pages ${OUTPUT}/man1/*.1)
run(gzip -9nf ${pages})

foreach(shell_file bash:quorvel-tools zsh:_quorvel-tools fish:quorvel-tools.fish)
  string(REPLACE ":" ";" shell_file ${shell_file})
  list(GET shell_file 0 shell)
  list(GET shell_file 1 file)
  run(${PROGRAM} completion ${shell} OUTPUT_FILE ${OUTPUT}/completions/${file})
endforeach()
