# Fixes to JUCE 7.0.5 that the plug-in modules need, applied without touching the installed JUCE:
# each patched file is copied into the build folder, patched there with a committed patch file,
# and that folder is searched before JUCE's own for the targets that need it.
#
#   kivane_use_patched_juce(target): the target compiles against the patched headers.
#
# The VST3 wrapper is no header: JUCE's VST3 client source includes it by a relative path, and it
# includes the client's utility headers so. The client source is copied beside the patched wrapper,
# with the utility headers that the wrapper looks for there, and the VST3 client (JUCE's interface
# target, which only the VST3 module links) compiles the copy of its source instead of JUCE's.

set(KIVANE_JUCE_OVERLAY_DIR "${CMAKE_BINARY_DIR}/juce-patched")

# JUCE module file (relative to the modules folder) -> the patches that fix it, applied in order.
set(kivane_juce_patches
    "juce_audio_processors/format_types/juce_VST3Common.h|${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-channel-mapping.patch"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-editor-size.patch|${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-ardour-state-recall.patch"
    "juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp|${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-x11-embedded-focus.patch|${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-x11-queued-events.patch")

find_program(KIVANE_PATCH_PROGRAM patch REQUIRED)

foreach(entry IN LISTS kivane_juce_patches)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 patched)
    list(SUBLIST entry 1 -1 patch_files)

    set(original "${JUCE_MODULES_DIR}/${patched}")
    set(staging "${CMAKE_BINARY_DIR}/juce-patching")
    file(REMOVE_RECURSE "${staging}")
    get_filename_component(patched_dir "${patched}" DIRECTORY)
    file(MAKE_DIRECTORY "${staging}/${patched_dir}")
    file(COPY_FILE "${original}" "${staging}/${patched}")

    foreach(patch_file IN LISTS patch_files)
        execute_process(
            COMMAND "${KIVANE_PATCH_PROGRAM}" --batch --forward --silent -p1 -d "${staging}" -i "${patch_file}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)

        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "The patch ${patch_file} does not apply to ${original}:\n${patch_output}")
        endif()
    endforeach()

    # Copied only when it changed, so that a new configure rebuilds nothing.
    file(MAKE_DIRECTORY "${KIVANE_JUCE_OVERLAY_DIR}/${patched_dir}")
    file(COPY_FILE "${staging}/${patched}" "${KIVANE_JUCE_OVERLAY_DIR}/${patched}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${staging}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" ${patch_files})
endforeach()

set(kivane_juce_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(kivane_juce_client_copy "${KIVANE_JUCE_OVERLAY_DIR}/juce_audio_plugin_client")
file(COPY_FILE "${kivane_juce_client}/juce_audio_plugin_client_VST3.cpp"
    "${kivane_juce_client_copy}/juce_audio_plugin_client_VST3.cpp" ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${kivane_juce_client}/juce_audio_plugin_client_VST3.cpp")

# Makes a JUCE module target compile the given copy of one of its sources in place of JUCE's.
function(kivane_compile_copy_of target original copy)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${original}" index)

    if(index EQUAL -1)
        message(FATAL_ERROR "JUCE's ${target} does not compile ${original}")
    endif()

    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${copy}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# Each utility header comes as a line that includes JUCE's own, so that JUCE's headers, which
# include one another, are each read from one place.
file(GLOB kivane_juce_client_headers "${kivane_juce_client}/utility/*.h")

foreach(header IN LISTS kivane_juce_client_headers)
    get_filename_component(name "${header}" NAME)
    file(CONFIGURE OUTPUT "${kivane_juce_client_copy}/utility/${name}" CONTENT "#include \"${header}\"\n")
endforeach()

kivane_compile_copy_of(juce_audio_plugin_client_VST3 "${kivane_juce_client}/juce_audio_plugin_client_VST3.cpp"
    "${kivane_juce_client_copy}/juce_audio_plugin_client_VST3.cpp")

# The X11 window system is no header either: JUCE's gui_basics source includes it by a relative
# path. That source is copied beside the patched file, with each of its other includes naming
# JUCE's own file, and the module (for every target that links it: the plug-in modules' shared
# code, the tests' own build of the module, the tools) compiles the copy instead of JUCE's.
set(kivane_juce_gui_basics "${JUCE_MODULES_DIR}/juce_gui_basics")
set(kivane_juce_gui_basics_copy "${KIVANE_JUCE_OVERLAY_DIR}/juce_gui_basics")
file(READ "${kivane_juce_gui_basics}/juce_gui_basics.cpp" kivane_unity)
string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${kivane_juce_gui_basics}/\\1\"" kivane_unity "${kivane_unity}")
string(REPLACE "#include \"${kivane_juce_gui_basics}/native/x11/juce_linux_XWindowSystem.cpp\""
    "#include \"native/x11/juce_linux_XWindowSystem.cpp\"" kivane_unity "${kivane_unity}")
file(WRITE "${CMAKE_BINARY_DIR}/juce-patching-gui-basics.cpp" "${kivane_unity}")
file(COPY_FILE "${CMAKE_BINARY_DIR}/juce-patching-gui-basics.cpp" "${kivane_juce_gui_basics_copy}/juce_gui_basics.cpp"
    ONLY_IF_DIFFERENT)
file(REMOVE "${CMAKE_BINARY_DIR}/juce-patching-gui-basics.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${kivane_juce_gui_basics}/juce_gui_basics.cpp")

kivane_compile_copy_of(juce_gui_basics "${kivane_juce_gui_basics}/juce_gui_basics.cpp"
    "${kivane_juce_gui_basics_copy}/juce_gui_basics.cpp")

function(kivane_use_patched_juce target)
    target_include_directories(${target} BEFORE PRIVATE "${KIVANE_JUCE_OVERLAY_DIR}")
endfunction()
