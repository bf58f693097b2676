# The Excel 2, 3 and 4 reader.
if(TARGET zkxl_core)
  tess_fuzzer(NAME fuzz_zkxl SOURCES ${TESS_FUZZ_DIR}/sheet_fuzz.cpp LIBS zkxl_core SEEDS excel234
              DEFINES SHEET_READER=zkxl SHEET_READER_HEADER="zkxl.h" SHEET_READER_EXT=".xls")
endif()
