# The hosts' file type detection, over every sample file as a seed.
if(TARGET tess_hostcore)
  tess_fuzzer(NAME fuzz_detect SOURCES ${TESS_FUZZ_DIR}/detect_fuzz.cpp LIBS tess_hostcore
              SEEDS .)
endif()
