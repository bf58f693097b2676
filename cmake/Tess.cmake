# Helpers shared by every subsystem's build file.

# tess_deliverable(NAME <ZKA> SOURCES ... [LIBS ...] [NO_ZPCTL])
# A deliverable is a shared object named exactly <NAME>.so in the library directory; it carries
# the frame and links the platform (and, unless NO_ZPCTL, the control library with MsgBox).
function(tess_deliverable)
  cmake_parse_arguments(D "NO_ZPCTL" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${D_NAME} SHARED ${D_SOURCES})
  set_target_properties(${D_NAME} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${D_NAME}
                        BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${D_NAME} PRIVATE tess_frame tessplat ${D_LIBS})
  if(NOT D_NO_ZPCTL)
    target_link_libraries(${D_NAME} PRIVATE tess_frame_report ZPCTL)
  endif()
  # Every symbol a deliverable needs must be found at link time, except with clang's
  # sanitizers, whose runtime lives in the executable that loads the library.
  if(NOT (TESS_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${D_NAME} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY TESS_DELIVERABLES ${D_NAME})
endfunction()

# tess_test(NAME <name> SOURCES ... [LIBS ...])
# A GoogleTest executable registered with CTest; it runs after every deliverable is built and
# knows where they and the sample corpus are.
function(tess_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  # A listed source that does not exist is a mistake in the build file, not a test to drop.
  set(present "")
  foreach(src ${T_SOURCES})
    if(IS_ABSOLUTE ${src})
      set(full ${src})
    else()
      set(full ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${full})
      message(FATAL_ERROR "${T_NAME}: the test source ${src} does not exist")
    endif()
    list(APPEND present ${src})
  endforeach()
  add_executable(${T_NAME} ${present})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock tess_test_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE TESS_LIBDIR="${TESS_LIBDIR}"
                             TESS_CORPUS="${TESS_CORPUS}"
                             TESS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${T_NAME} PROPERTIES BUILD_RPATH "${TESS_LIBDIR}")
  add_dependencies(${T_NAME} tess_deliverables)
  include(GoogleTest)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TESS_LIBDIR=${TESS_LIBDIR}")
endfunction()

function(tess_finish_deliverables)
  get_property(all GLOBAL PROPERTY TESS_DELIVERABLES)
  add_custom_target(tess_deliverables ALL)
  if(all)
    add_dependencies(tess_deliverables ${all})
  endif()
  # An install puts every loadable library in one folder of its own, bin/../lib/tessaline,
  # where the hosts look for the viewers and the platform for its modules.
  set(libs ${all})
  foreach(t tessplat ZPCTL)
    if(TARGET ${t})
      list(APPEND libs ${t})
    endif()
  endforeach()
  # They find one another in their own folder ($ORIGIN), in the build tree as when installed, so
  # the build tree's path is built in as it will be installed: no padding for a later rewrite
  # (CMake pads with an empty entry, which the loader takes as the current directory).
  if(libs)
    set_target_properties(${libs} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${libs} LIBRARY DESTINATION lib/tessaline)
  endif()
  # The platform library links only system libraries, and its modules need nothing of ours but
  # the platform library, already loaded when they are: without a search path of their own the
  # loader finds what they link at once, without first trying their folder.
  foreach(t tessplat tessstorage tesssound tessdraw tesscodecs)
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "")
    endif()
  endforeach()
endfunction()
