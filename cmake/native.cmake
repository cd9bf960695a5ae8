# Native (Linux) build: the core's unit tests, the integration tests that
# drive the Windows build under Wine, the native command-line tool,
# benchmarks and fuzz targets.

find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

# ThreadSanitizer build (-DSMT_TSAN=ON, in a build folder of its own): only
# the recording and session stress tests, over a core built with
# -fsanitize=thread.
option(SMT_TSAN "Build only the ThreadSanitizer stress test" OFF)
if(SMT_TSAN)
  # The queue writer's release fence is real and TSan cannot model fences; its
  # warning about that stays a warning under SMT_WERROR.
  target_compile_options(smt_core PRIVATE -fsanitize=thread -Wno-error=tsan)
  target_compile_options(smt_fake PRIVATE -fsanitize=thread)
  add_executable(smt_tsan_tests tests/unit/recording_stress_test.cpp tests/unit/engine_stress_test.cpp)
  target_compile_options(smt_tsan_tests PRIVATE -fsanitize=thread)
  target_link_options(smt_tsan_tests PRIVATE -fsanitize=thread)
  target_link_libraries(smt_tsan_tests PRIVATE smt_fake smt_core GTest::gtest_main)
  add_test(NAME recording_stress_tsan COMMAND smt_tsan_tests)
  set_tests_properties(recording_stress_tsan PROPERTIES TIMEOUT 120
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
  return()
endif()

file(GLOB SMT_UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(smt_unit_tests ${SMT_UNIT_TEST_SOURCES})
target_link_libraries(smt_unit_tests PRIVATE smt_fake smt_core GTest::gtest_main GTest::gmock)
gtest_discover_tests(smt_unit_tests DISCOVERY_TIMEOUT 60)

# The native qvx also renders audio (libfluidsynth) and draws sessions
# (cairo): tools/qvx/media/, also used by its tests and benchmarks.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SMT_MEDIA_LIBS REQUIRED IMPORTED_TARGET fluidsynth cairo fontconfig)
file(GLOB SMT_QVX_MEDIA_SOURCES CONFIGURE_DEPENDS tools/qvx/media/*.cpp)
add_library(qvx_media STATIC ${SMT_QVX_MEDIA_SOURCES})
target_include_directories(qvx_media PUBLIC tools/qvx tools/qvx/media)
target_link_libraries(qvx_media PUBLIC smt_fake smt_core PkgConfig::SMT_MEDIA_LIBS)

file(GLOB SMT_QVX_SOURCES CONFIGURE_DEPENDS tools/qvx/*.cpp)
if(SMT_QVX_SOURCES)
  add_executable(qvx ${SMT_QVX_SOURCES})
  target_compile_definitions(qvx PRIVATE QVX_MEDIA=1)
  target_link_libraries(qvx PRIVATE qvx_media smt_fake smt_core)
endif()

# The media commands of qvx, run as commands and their files read back by
# independent readers (Python's wave module, ImageMagick).
file(GLOB SMT_MEDIA_TEST_SOURCES CONFIGURE_DEPENDS tests/tools/*_test.cpp)
if(SMT_MEDIA_TEST_SOURCES AND TARGET qvx)
  add_executable(smt_media_tests ${SMT_MEDIA_TEST_SOURCES})
  target_link_libraries(smt_media_tests PRIVATE qvx_media smt_fake smt_core GTest::gtest_main)
  target_compile_definitions(smt_media_tests PRIVATE
    SMT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SMT_QVX_PATH="$<TARGET_FILE:qvx>")
  add_dependencies(smt_media_tests qvx)
  gtest_discover_tests(smt_media_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()

# Integration tests: native programs that run the Windows build (qelhost.exe
# and the plug-in) under Wine. SMT_WIN32_BUILD names that build's folder.
set(SMT_WIN32_BUILD "${CMAKE_SOURCE_DIR}/build/win32-release" CACHE PATH "Folder of the win32-release build")
file(GLOB SMT_INTEGRATION_SOURCES CONFIGURE_DEPENDS tests/integration/*.cpp)
if(SMT_INTEGRATION_SOURCES)
  add_executable(smt_integration_tests ${SMT_INTEGRATION_SOURCES})
  target_include_directories(smt_integration_tests PRIVATE src tests/integration tools/qelhost)
  target_link_libraries(smt_integration_tests PRIVATE smt_core GTest::gtest_main)
  target_compile_definitions(smt_integration_tests PRIVATE
    SMT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SMT_WIN32_BUILD="${SMT_WIN32_BUILD}")
  gtest_discover_tests(smt_integration_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS wine TIMEOUT 300)
endif()

if(SMT_BENCH)
  find_package(benchmark REQUIRED)
  file(GLOB SMT_BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp)
  if(SMT_BENCH_SOURCES)
    add_executable(smt_bench ${SMT_BENCH_SOURCES})
    target_link_libraries(smt_bench PRIVATE qvx_media smt_fake smt_core benchmark::benchmark benchmark::benchmark_main)
  endif()
endif()

# Fuzz targets: one per fuzz/*.cpp, built only with clang (-DSMT_FUZZ=ON).
option(SMT_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(SMT_FUZZ)
  target_compile_options(smt_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  file(GLOB SMT_FUZZ_SOURCES CONFIGURE_DEPENDS fuzz/*.cpp)
  foreach(src ${SMT_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE smt_core)
  endforeach()
endif()
