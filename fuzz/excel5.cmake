# The Excel 5 reader: each input is the workbook's Book stream (written into a compound file by
# the target) or a whole compound file such as the corpus workbooks.
if(TARGET zkxl5_core)
  tess_fuzzer(NAME fuzz_zkxl5 SOURCES ${TESS_FUZZ_DIR}/sheet_fuzz.cpp LIBS zkxl5_core SEEDS excel5
              DEFINES SHEET_READER=zkxl5 SHEET_READER_HEADER="zkxl5.h" SHEET_READER_EXT=".xls"
                      SHEET_STREAM="Book" SHEET_PAGES_KEEP_GLOBALS)
  target_include_directories(fuzz_zkxl5 PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
