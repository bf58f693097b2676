# The worksheet reader core and the Lotus reader.
if(TARGET zkwk_core)
  tess_fuzzer(NAME fuzz_zkwk SOURCES ${TESS_FUZZ_DIR}/sheet_fuzz.cpp LIBS zkwk_core SEEDS wks_wk1)
endif()
if(TARGET sheetcore)
  tess_fuzzer(NAME fuzz_sheetcore SOURCES ${TESS_FUZZ_DIR}/sheetcore_fuzz.cpp LIBS sheetcore)
endif()
