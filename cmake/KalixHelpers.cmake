# kalix_library(name DIR) : a static library from every .cpp in a folder.
function(kalix_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# kalix_test(name) : one GoogleTest program from every .cpp in the current folder.
function(kalix_test name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KALIX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()

# kalix_gui_tests(name [XVFB filter] [CHILD suite]) : one ctest entry per
# test of a front-end test program, on the offscreen platform. The tests
# the filter names need a real X server and run together under xvfb-run as
# <name>_xvfb; the child suite runs only inside its parent tests.
function(kalix_gui_tests name)
  cmake_parse_arguments(_g "" "XVFB;CHILD" "" ${ARGN})
  set(_env "KALIX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  set(_skip)
  if(_g_CHILD)
    list(APPEND _skip "${_g_CHILD}.*")
  endif()
  if(_g_XVFB)
    list(APPEND _skip "${_g_XVFB}")
    find_program(XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${name}_xvfb COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${name}> --gtest_filter=${_g_XVFB})
    set_tests_properties(${name}_xvfb PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 300)
  endif()
  set(_filter "*")
  if(_skip)
    list(JOIN _skip ":" _filter)
    set(_filter "-${_filter}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${_filter}"
    PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 120
    ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
endfunction()

# kalix_dep_lib(VAR lib) : sets VAR to the system library `lib`, linked from
# its static archive into programs whose KALIX_STATIC_DEPS property is on
# (their start then binds no symbols of it) and shared everywhere else.
function(kalix_dep_lib var lib)
  string(TOUPPER "${lib}" _up)
  string(MAKE_C_IDENTIFIER "${_up}" _up)
  find_library(KALIX_${_up}_SHARED_LIB NAMES ${lib} REQUIRED)
  find_library(KALIX_${_up}_STATIC_LIB NAMES lib${lib}.a)
  if(KALIX_${_up}_STATIC_LIB)
    set(${var} "$<IF:$<BOOL:$<TARGET_PROPERTY:KALIX_STATIC_DEPS>>,${KALIX_${_up}_STATIC_LIB},${KALIX_${_up}_SHARED_LIB}>" PARENT_SCOPE)
  else()
    set(${var} "${KALIX_${_up}_SHARED_LIB}" PARENT_SCOPE)
  endif()
endfunction()
