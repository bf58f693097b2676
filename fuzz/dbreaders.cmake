# The Works database readers.
if(TARGET zkwdb_core)
  tess_fuzzer(NAME fuzz_zkwdb SOURCES ${TESS_FUZZ_DIR}/db_fuzz.cpp LIBS zkwdb_core
              tess_test_support SEEDS works_db)
  tess_fuzzer(NAME fuzz_zkwdb3 SOURCES ${TESS_FUZZ_DIR}/db_fuzz.cpp LIBS zkwdb3_core
              tess_test_support SEEDS works3_db DEFINES TESS_FUZZ_WORKS3=1)
endif()
