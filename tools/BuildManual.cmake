# Typesets the manual: cmake -DGROFF=... -DSOURCE=x.ms -DOUTPUT=x.pdf -DEPOCH=N -DVERSION=V
#   -P BuildManual.cmake
# The source's @VERSION@ becomes V; then groff with tables and the ms macros, A4, the PDF
# device, dated EPOCH. Any diagnostic from groff fails the build; the PDF replaces the old one
# only when it is complete.
cmake_minimum_required(VERSION 3.25)
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
# In a fresh parallel build nothing else may have made the resource folder yet.
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
file(READ ${SOURCE} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(WRITE ${OUTPUT}.ms "${text}")
execute_process(
  COMMAND ${GROFF} -t -ms -Tpdf -dpaper=a4 -P-pa4 -ww ${OUTPUT}.ms
  OUTPUT_FILE ${OUTPUT}.tmp
  ERROR_VARIABLE diagnostics
  RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.ms)
if(NOT status EQUAL 0 OR NOT diagnostics STREQUAL "")
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "groff failed on ${SOURCE} (${status}):\n${diagnostics}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
