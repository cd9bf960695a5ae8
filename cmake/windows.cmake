# The 32-bit Windows deliverables: the plug-in DLL, the reference host, the
# command-line tool, and the core's unit tests as one Windows test program.

file(GLOB SMT_WIN32_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
list(FILTER SMT_WIN32_PLATFORM_SOURCES EXCLUDE REGEX "/replace_file\\.cpp$")  # in the core
file(GLOB SMT_WIN32_UI_SOURCES CONFIGURE_DEPENDS src/ui/win32/*.cpp)
file(GLOB SMT_DLL_RESOURCES CONFIGURE_DEPENDS src/dll/*.rc)

add_library(smt_win32 STATIC ${SMT_WIN32_PLATFORM_SOURCES} ${SMT_WIN32_UI_SOURCES})
target_link_libraries(smt_win32 PUBLIC smt_core winmm comdlg32 gdi32 user32 kernel32)

add_library(Studio_Midi_Tessarin SHARED src/dll/exports.cpp ${SMT_DLL_RESOURCES}
            ${CMAKE_SOURCE_DIR}/src/dll/Studio_Midi_Tessarin.def)
set_target_properties(Studio_Midi_Tessarin PROPERTIES PREFIX "" OUTPUT_NAME "Studio_Midi_Tessarin")
target_link_libraries(Studio_Midi_Tessarin PRIVATE smt_win32)
target_link_options(Studio_Midi_Tessarin PRIVATE -Wl,--enable-stdcall-fixup)
# The release notes the "Info" menu opens lie beside the plug-in.
add_custom_command(TARGET Studio_Midi_Tessarin POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/src/dll/Studio_Midi_Tessarin_Info.rtf
          $<TARGET_FILE_DIR:Studio_Midi_Tessarin>/Studio_Midi_Tessarin_Info.rtf)

file(GLOB SMT_QELHOST_SOURCES CONFIGURE_DEPENDS tools/qelhost/*.cpp)
if(SMT_QELHOST_SOURCES)
  add_executable(qelhost ${SMT_QELHOST_SOURCES})
  target_include_directories(qelhost PRIVATE src tools/qelhost)
  target_link_libraries(qelhost PRIVATE user32 gdi32 kernel32)
  # The PNG writer of Debian's stb headers (libstb-dev), copied alone into the
  # build so that no other Linux header reaches the cross-compiler.
  find_file(SMT_STB_IMAGE_WRITE stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT SMT_STB_IMAGE_WRITE)
    message(FATAL_ERROR "stb_image_write.h not found: install libstb-dev")
  endif()
  configure_file(${SMT_STB_IMAGE_WRITE} ${CMAKE_BINARY_DIR}/stb/stb_image_write.h COPYONLY)
  target_include_directories(qelhost PRIVATE ${CMAKE_BINARY_DIR}/stb)
  # The plug-in is built beside it.
  add_dependencies(qelhost Studio_Midi_Tessarin)
endif()

file(GLOB SMT_QVX_SOURCES CONFIGURE_DEPENDS tools/qvx/*.cpp)
if(SMT_QVX_SOURCES)
  add_executable(qvx ${SMT_QVX_SOURCES})
  target_link_libraries(qvx PRIVATE smt_fake smt_core)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/skin/CMakeLists.txt)
  add_subdirectory(skin)
  # The plug-in's cursors and face plate come from the skin generator.
  add_dependencies(Studio_Midi_Tessarin smt_skin_art)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/dll/resources.rc PROPERTIES
    INCLUDE_DIRECTORIES ${SMT_SKIN_ART}/plugin OBJECT_DEPENDS "${SMT_PLUGIN_ART}")
  # The skin library travels with the plug-in.
  add_dependencies(Studio_Midi_Tessarin Studio_Midi_Tessarin_Graphics)
endif()

# GoogleTest from Debian's source package, cross-built.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
file(GLOB SMT_UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(smt_unit_tests_win32 ${SMT_UNIT_TEST_SOURCES})
target_link_libraries(smt_unit_tests_win32 PRIVATE smt_fake smt_core gtest_main gmock)
# One Wine process for the whole program: each start costs up to seconds.
add_test(NAME unit_tests_win32 COMMAND smt_unit_tests_win32 --gtest_brief=1)

file(GLOB SMT_WIN32_TEST_SOURCES CONFIGURE_DEPENDS tests/win32/*.cpp)
if(SMT_WIN32_TEST_SOURCES)
  add_executable(smt_win32_tests ${SMT_WIN32_TEST_SOURCES})
  target_link_libraries(smt_win32_tests PRIVATE smt_win32 smt_fake gtest_main gmock)
  add_test(NAME win32_tests COMMAND smt_win32_tests --gtest_brief=1)
endif()

# The plug-in is a PE for i386 exporting the four entry points by their plain
# names, and imports nothing but system DLLs.
add_test(NAME dll_exports_and_imports
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-dll.sh $<TARGET_FILE:Studio_Midi_Tessarin>)

# The skin library holds resources only.
if(TARGET Studio_Midi_Tessarin_Graphics)
  add_test(NAME skin_library_resources_only
           COMMAND ${CMAKE_SOURCE_DIR}/skin/check-skin-dll.sh $<TARGET_FILE:Studio_Midi_Tessarin_Graphics>)
endif()

# Paint costs of the skin under Wine (a tool, not a test: it prints figures).
if(TARGET Studio_Midi_Tessarin_Graphics)
  add_executable(smt_skin_paint_bench bench/win32/skin_paint_bench.cpp)
  target_link_libraries(smt_skin_paint_bench PRIVATE smt_win32)
  add_dependencies(smt_skin_paint_bench Studio_Midi_Tessarin_Graphics)
  add_executable(smt_panel_lights_bench bench/win32/panel_lights_bench.cpp)
  target_link_libraries(smt_panel_lights_bench PRIVATE smt_win32)
  add_dependencies(smt_panel_lights_bench Studio_Midi_Tessarin_Graphics)
endif()

# The skin's own Wine tests load the skin library, the plug-in's resources
# and a partial skin (one bitmap, for the per-bitmap fallback to the
# default library) from the test program's folder.
if(TARGET smt_skin_art AND TARGET smt_win32_tests)
  set(SMT_PARTIAL_SKIN_RC ${CMAKE_BINARY_DIR}/smt_partial_skin.rc)
  file(WRITE ${SMT_PARTIAL_SKIN_RC} "TitleBar_Beg BITMAP \"${SMT_SKIN_ART}/skin/TitleBar_Close.bmp\"\n")
  add_library(smt_partial_skin SHARED ${SMT_PARTIAL_SKIN_RC})
  set_source_files_properties(${SMT_PARTIAL_SKIN_RC} PROPERTIES OBJECT_DEPENDS ${SMT_SKIN_ART}/skin/TitleBar_Close.bmp)
  # Kept out of the build folder's top, which ./run.sh ships.
  set_target_properties(smt_partial_skin PROPERTIES PREFIX "" LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_skins)
  target_link_options(smt_partial_skin PRIVATE -nostdlib -Wl,-e,0 -Wl,--exclude-all-symbols)
  add_dependencies(smt_partial_skin smt_skin_art)
  add_dependencies(smt_win32_tests Studio_Midi_Tessarin Studio_Midi_Tessarin_Graphics smt_partial_skin)
endif()
