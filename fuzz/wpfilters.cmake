# The text filters: one target each from the same driver.
set(wp_fuzz_filters
    "fuzz_zka|zka_core|zka.h|zka|text"
    "fuzz_zkam|zkam_core|zkam.h|zkam|amipro"
    "fuzz_zkwps|zkwps_core|zkwps.h|zkwps|workswp"
    "fuzz_zkqw|zkqw_core|zkqw.h|zkqw|text"
    "fuzz_zkqaw|zkqaw_core|zkqaw.h|zkqaw|text"
    "fuzz_zkwp|zkwp_core|zkwp.h|zkwp|wp5"
    "fuzz_zkwp6|zkwp6_core|zkwp6.h|zkwp6|wp6"
    "fuzz_zkwd|zkwd_core|zkwd.h|zkwd|word")
foreach(row ${wp_fuzz_filters})
  string(REPLACE "|" ";" f "${row}")
  list(GET f 0 name)
  list(GET f 1 core)
  list(GET f 2 header)
  list(GET f 3 ns)
  list(GET f 4 seeds)
  if(TARGET ${core})
    tess_fuzzer(NAME ${name} SOURCES ${TESS_FUZZ_DIR}/wpfilter_fuzz.cpp LIBS ${core}
                SEEDS ${seeds} DEFINES FILTER_HEADER="${header}" FILTER_NS=${ns})
  endif()
endforeach()
