# The man page as plain text for the Windows ZIP: mandoc's ASCII rendering
# without the overstrikes it marks bold and underlined text with, and with
# CR LF line endings.
# cmake -DMANDOC=... -DPAGE=Tovamar.1 -DTEXT=Tovamar.txt -P ManPageText.cmake
execute_process(COMMAND ${MANDOC} -T ascii ${PAGE} OUTPUT_VARIABLE RENDERED RESULT_VARIABLE STATUS)
if(NOT STATUS EQUAL 0)
  message(FATAL_ERROR "mandoc could not render ${PAGE}")
endif()
# A character, a backspace and a character: "X" struck over "X" is bold, "_"
# struck over "X" underlined; the last one is what shows.
string(ASCII 8 BACKSPACE)
string(REGEX REPLACE ".${BACKSPACE}" "" RENDERED "${RENDERED}")
string(REPLACE "\n" "\r\n" RENDERED "${RENDERED}")
file(WRITE ${TEXT} "${RENDERED}")
