# The WK3/WK4 reader, on the worksheet readers' fuzz source.
if(TARGET zkwk3_core)
  tess_fuzzer(NAME fuzz_zkwk3 SOURCES ${TESS_FUZZ_DIR}/sheet_fuzz.cpp LIBS zkwk3_core SEEDS wk3_wk4
              DEFINES SHEET_READER=zkwk3 SHEET_READER_HEADER="zkwk3.h" SHEET_READER_EXT=".wk3")
endif()
