# Metafile playback in the platform's drawing engine.
if(TARGET ZKWMFM)
  tess_fuzzer(NAME fuzz_wmf SOURCES ${TESS_FUZZ_DIR}/metafile_fuzz.cpp LIBS tessplat SEEDS wmf)
endif()
