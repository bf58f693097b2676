# The platform's sound decoder.
if(TARGET tess_sounddecode)
  tess_fuzzer(NAME fuzz_sound SOURCES ${TESS_FUZZ_DIR}/sound_fuzz.cpp
              LIBS tess_sounddecode tessplat SEEDS wav)
endif()
