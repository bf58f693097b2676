# The Quattro Pro for Windows and Works spreadsheet readers, on the worksheet readers' target.
if(TARGET zkqpw_core)
  tess_fuzzer(NAME fuzz_zkqpw SOURCES ${TESS_FUZZ_DIR}/sheet_fuzz.cpp LIBS zkqpw_core SEEDS qpw
              DEFINES SHEET_READER=zkqpw SHEET_READER_HEADER="zkqpw.h" SHEET_READER_EXT=".wb2")
endif()
if(TARGET zkmw3_core)
  tess_fuzzer(NAME fuzz_zkmw3 SOURCES ${TESS_FUZZ_DIR}/sheet_fuzz.cpp LIBS zkmw3_core SEEDS works_ss
              DEFINES SHEET_READER=zkmw3 SHEET_READER_HEADER="zkmw3.h" SHEET_READER_EXT=".wks")
endif()
