# Writes a man page (section 1) from a program's --help: run with -DPROGRAM=path -DNAME=qovac
# -DSUMMARY="one line" -DVERSION=1.0.0 -DSEE_ALSO="a b" -DOUTPUT=path. The help text is the one source, so
# the page never disagrees with the program.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# roff reads a backslash as an escape and a line starting with a dot or an apostrophe as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)
set(see_also "")
foreach(other IN LISTS SEE_ALSO)
  if(see_also)
    string(APPEND see_also ",\n")
  endif()
  string(APPEND see_also ".BR ${other} (1)")
endforeach()

file(WRITE ${OUTPUT} ".TH ${title} 1 \"\" \"qova ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
${see_also}
")
