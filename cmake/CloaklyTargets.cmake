# cloakly_library(NAME SOURCES ... [LINK ...])
# One static library per folder; every library links the shared flags.
function(cloakly_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC cloakly_flags ${ARG_LINK})
endfunction()

# cloakly_test(NAME SOURCES ... [LINK ...] [GUI])
# One GoogleTest executable per folder, run headless by CTest with a timeout per test.
function(cloakly_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE cloakly_flags cloakly_test_support ${ARG_LINK})
  if(ARG_GUI)
    target_compile_definitions(${name} PRIVATE CLOAKLY_TEST_GUI=1)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60)
endfunction()
