# The picture decoders, the archive readers and the hex viewer's file work.
if(TARGET tess_graphcore)
  set(pictures "fuzz_pcx|0|pcx" "fuzz_bmp|1|bmp" "fuzz_tiff|2|tiff" "fuzz_gif|3|gif")
  foreach(row ${pictures})
    string(REPLACE "|" ";" f "${row}")
    list(GET f 0 name)
    list(GET f 1 index)
    list(GET f 2 seeds)
    tess_fuzzer(NAME ${name} SOURCES ${TESS_FUZZ_DIR}/picture_fuzz.cpp LIBS tess_graphcore
                SEEDS ${seeds} DEFINES PICTURE_FORMAT=${index})
  endforeach()
endif()
if(TARGET zkzp_core AND TARGET archview_core)
  tess_fuzzer(NAME fuzz_zip SOURCES ${TESS_FUZZ_DIR}/archive_fuzz.cpp LIBS zkzp_core archview_core
              SEEDS zip DEFINES ARCHIVE_HEADER="zkzp.h" ARCHIVE_NS=zkzp ARCHIVE_SUFFIX=".zip")
endif()
if(TARGET zklz_core AND TARGET archview_core)
  tess_fuzzer(NAME fuzz_lzh SOURCES ${TESS_FUZZ_DIR}/archive_fuzz.cpp LIBS zklz_core archview_core
              SEEDS lzh DEFINES ARCHIVE_HEADER="zklz.h" ARCHIVE_NS=zklz ARCHIVE_SUFFIX=".lzh")
endif()
if(TARGET hexview_core)
  tess_fuzzer(NAME fuzz_hex SOURCES ${TESS_FUZZ_DIR}/hex_fuzz.cpp LIBS hexview_core SEEDS text)
endif()
