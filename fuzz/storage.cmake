# The platform's structured storage (compound files read through libgsf).
tess_fuzzer(NAME fuzz_storage SOURCES ${TESS_FUZZ_DIR}/storage_fuzz.cpp LIBS tessplat
            SEEDS excel5 works3_db workswp word/word6)
