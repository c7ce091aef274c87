# A man page as plain text for Windows: groff's ASCII rendering without bold, underline or
# colour escapes, blank runs of the page layout kept, lines ended with CR LF.
#   cmake -DGROFF=groff -DPAGE=page.1 -DTEXT=page.txt -P man_to_text.cmake
execute_process(COMMAND ${GROFF} -mandoc -Tascii -P-cbou ${PAGE}
  OUTPUT_VARIABLE rendered RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR NOT rendered)
  message(FATAL_ERROR "groff could not render ${PAGE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" rendered "${rendered}")
file(WRITE ${TEXT} "${rendered}")
