# Typesets the manual: cmake -DGROFF=... -DSOURCE=x.ms -DOUTPUT=x.pdf -DEPOCH=N -P BuildManual.cmake
# groff with tables and the ms macros, A4, the PDF device, dated EPOCH. Any diagnostic from
# groff fails the build; the PDF replaces the old one only when it is complete.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
# In a fresh parallel build nothing else may have made the resource folder yet.
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(
  COMMAND ${GROFF} -t -ms -Tpdf -dpaper=a4 -P-pa4 -ww ${SOURCE}
  OUTPUT_FILE ${OUTPUT}.tmp
  ERROR_VARIABLE diagnostics
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT diagnostics STREQUAL "")
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "groff failed on ${SOURCE} (${status}):\n${diagnostics}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
