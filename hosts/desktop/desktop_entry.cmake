# Writes the desktop entry with the MIME types of the formats this build shows, as the built
# tool lists them: cmake -DTOOL=... -DLIBS=a.so,b.so -DLIBDIR=... -DIN=....desktop.in
# -DOUT=....desktop -P desktop_entry.cmake
# LIBS: the installed libraries (comma-separated paths), linked into LIBDIR for the tool to see.
file(REMOVE_RECURSE ${LIBDIR})
file(MAKE_DIRECTORY ${LIBDIR})
string(REPLACE "," ";" libs "${LIBS}")
foreach(lib ${libs})
  get_filename_component(name ${lib} NAME)
  file(CREATE_LINK ${lib} ${LIBDIR}/${name} SYMBOLIC)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TESS_LIBDIR=${LIBDIR} ${TOOL} formats --json
                OUTPUT_VARIABLE formats RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} formats --json failed (${status})")
endif()
set(types "")
string(JSON count LENGTH "${formats}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON shown GET "${formats}" ${i} shown)
  string(JSON mime GET "${formats}" ${i} mime_type)
  # Any file opens in hexadecimal: that is no reason to offer the viewer for every file.
  if(shown AND NOT mime STREQUAL "application/octet-stream")
    list(APPEND types "${mime}")
  endif()
endforeach()
list(REMOVE_DUPLICATES types)
list(JOIN types ";" TESS_MIME_TYPES)
set(TESS_MIME_TYPES "${TESS_MIME_TYPES};")
configure_file(${IN} ${OUT} @ONLY)
